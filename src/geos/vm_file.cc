#include "geos/vm_file.h"

#include <algorithm>

namespace velor {

namespace {

constexpr std::uint16_t kVmFileSignature = 0xADEB;
constexpr std::uint16_t kVmHeaderSignature = 0x00FB;
// Signatures of the entries in use that hold the document's current blocks.
constexpr std::uint8_t kUsed = 0xFF;
constexpr std::uint8_t kDuplicate = 0xFD;

// Reads exactly `size` bytes at `offset`; kStructureDamaged when the
// source ends before.
int ReadExactly(DocumentSource& source, std::uint64_t offset, std::uint8_t* buffer,
                std::size_t size) {
  std::size_t got = 0;
  const int status = source.ReadAt(offset, buffer, size, got);
  if (status != kStatusOk) return status;
  return got == size ? kStatusOk : kStructureDamaged;
}

}  // namespace

int VmFile::Load(DocumentSource& source) {
  source_ = &source;
  fileSize_ = source.Size();
  memory_ = source.Bytes();
  byPosition_.clear();
  counted_.clear();
  slots_.clear();
  for (Buffer& buffer : buffers_) buffer.index = kNone;
  used_ = 0;
  budget_ = 0;
  std::uint8_t fileHeader[8];
  if (fileSize_ < kFileHeaderSize + sizeof fileHeader) return kStructureNotVm;
  int status = ReadExactly(source, kFileHeaderSize, fileHeader, sizeof fileHeader);
  if (status != kStatusOk) return status;
  if (LoadWord(fileHeader) != kVmFileSignature) return kStructureNotVm;
  const std::size_t headerSize = LoadWord(fileHeader + 2);
  const std::uint64_t headerAt = kFileHeaderSize + LoadDword(fileHeader + 4);
  if (headerSize < kFirstHandle || headerAt > fileSize_ || headerSize > fileSize_ - headerAt) {
    return kStructureDamaged;
  }
  // A document in memory keeps its VM header where it is.
  const std::uint8_t* header = nullptr;
  if (memory_ != nullptr) {
    header = memory_ + headerAt;
  } else {
    header_.resize(headerSize);
    status = ReadExactly(source, headerAt, header_.data(), headerSize);
    if (status != kStatusOk) return status;
    header = header_.data();
  }
  if (LoadWord(header) != kVmHeaderSignature) return kStructureDamaged;
  // The block table runs from the first handle up to the last handle.
  const std::size_t lastHandle = LoadWord(header + 8);
  if (lastHandle > headerSize || lastHandle < kFirstHandle) return kStructureDamaged;
  const std::size_t entries = (lastHandle - kFirstHandle) / kEntrySize;
  // The blocks in use, as keys of their position and then their place in
  // the table (which fits 16 bits), so that a plain sort keeps blocks of
  // equal position in table order. The VM header itself is the first
  // block; it has been read.
  order_.clear();
  std::uint64_t total = 0;
  for (std::size_t i = 1; i < entries; ++i) {
    const std::uint8_t* entry = header + kFirstHandle + i * kEntrySize;
    if (entry[2] != kUsed && entry[2] != kDuplicate) continue;
    const std::uint16_t size = LoadWord(entry + 6);
    if (size == 0) continue;
    order_.push_back((std::uint64_t{LoadDword(entry + 8)} << 16) | i);
    total += size;
  }
  std::sort(order_.begin(), order_.end());
  // Blocks do not overlap, so the bytes of all the blocks asked for fit in
  // the file.
  budget_ = static_cast<std::size_t>(std::min<std::uint64_t>(total, fileSize_));
  slots_.assign(entries, -1);
  byPosition_.resize(order_.size());
  counted_.assign(order_.size(), 0);
  for (std::size_t i = 0; i < order_.size(); ++i) {
    const std::size_t slot = static_cast<std::size_t>(order_[i] & 0xFFFF);
    const std::uint8_t* entry = header + kFirstHandle + slot * kEntrySize;
    VmBlock& block = byPosition_[i];
    block.handle = static_cast<std::uint16_t>(kFirstHandle + slot * kEntrySize);
    block.flags = entry[3];
    block.uid = LoadWord(entry + 4);
    block.size = LoadWord(entry + 6);
    block.position = LoadDword(entry + 8);
    slots_[slot] = static_cast<std::int32_t>(i);
  }
  return kStatusOk;
}

int VmFile::ReadBlock(std::size_t index, int slot, ByteView& bytes, bool heapOnly) {
  const VmBlock& block = byPosition_[index];
  const std::uint64_t at = kFileHeaderSize + block.position;
  if (counted_[index] == 0) {
    if (at > fileSize_ || block.size > fileSize_ - at) return kStructureDamaged;
    if (block.size > budget_ - used_) return kStructureDamaged;
    used_ += block.size;
    counted_[index] = 1;
  }
  if (memory_ != nullptr) {
    bytes.data = memory_ + at;
    bytes.size = block.size;
    return kStatusOk;
  }
  Buffer& buffer = buffers_[slot];
  if (buffer.index != index) {
    if (buffer.bytes == nullptr) buffer.bytes.reset(new std::uint8_t[0xFFFF]);
    buffer.index = kNone;
    // A large block that cannot be a heap is known by its first bytes:
    // most of a document's bytes (its text, or the zeros of a sparse file)
    // are then never read.
    std::size_t have = 0;
    if (heapOnly && block.size > kProbeAbove) {
      have = LMemHeap::kHeaderSize;
      const int status = ReadExactly(*source_, at, buffer.bytes.get(), have);
      if (status != kStatusOk) return status;
      if (!LMemHeap::HeaderFits(buffer.bytes.get(), block.size)) {
        bytes.data = buffer.bytes.get();
        bytes.size = 0;
        return kStatusOk;
      }
    }
    const int status =
        ReadExactly(*source_, at + have, buffer.bytes.get() + have, block.size - have);
    if (status != kStatusOk) return status;
    buffer.index = index;
  }
  bytes.data = buffer.bytes.get();
  bytes.size = block.size;
  return kStatusOk;
}

std::size_t VmFile::bufferBytes() const {
  std::size_t bytes = header_.capacity();
  for (const Buffer& buffer : buffers_) {
    if (buffer.bytes != nullptr) bytes += 0xFFFF;
  }
  return bytes;
}

}  // namespace velor
