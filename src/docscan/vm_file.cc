/*
 * Reads the block table of a VM file and hands out views of single blocks on request. Load checks
 * both headers, lists the blocks in use by position and fixes a byte budget for them. Block then
 * fetches a block at its first request and answers later requests from the same place. Load must
 * succeed first, and the source must outlive the calls to Block, since only its address is kept.
 */
#include "docscan/vm_file.h"

#include <algorithm>

namespace velor {

namespace {

constexpr std::uint64_t kFileHeaderSize = 256;
constexpr std::uint16_t kVmFileSignature = 0xADEB;
constexpr std::uint16_t kVmHeaderSignature = 0x00FB;
constexpr std::size_t kFirstHandle = 0x20;
constexpr std::size_t kEntrySize = 12;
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
  // Cleared ahead of every check, so that after a failed Load no handle leads to a block of the
  // previous file.
  byPosition_.clear();
  slots_.clear();
  used_ = 0;
  budget_ = 0;
  std::uint8_t fileHeader[8];
  if (fileSize_ < kFileHeaderSize + sizeof fileHeader) return kStructureNotVm;
  int status = ReadExactly(source, kFileHeaderSize, fileHeader, sizeof fileHeader);
  if (status != kStatusOk) return status;
  if (LoadWord(fileHeader) != kVmFileSignature) return kStructureNotVm;
  const std::size_t headerSize = LoadWord(fileHeader + 2);
  const std::uint64_t headerAt = kFileHeaderSize + LoadDword(fileHeader + 4);
  // The start is compared before the subtraction, which would otherwise wrap around.
  if (headerSize < kFirstHandle || headerAt > fileSize_ || headerSize > fileSize_ - headerAt) {
    return kStructureDamaged;
  }
  header_.resize(headerSize);
  status = ReadExactly(source, headerAt, header_.data(), headerSize);
  if (status != kStatusOk) return status;
  if (LoadWord(header_.data()) != kVmHeaderSignature) return kStructureDamaged;
  // The block table runs from the first handle up to the last handle.
  const std::size_t lastHandle = LoadWord(header_.data() + 8);
  if (lastHandle > headerSize || lastHandle < kFirstHandle) return kStructureDamaged;
  // A partial entry at the end is dropped: a last handle of 0x50 gives 48 / 12 = 4 entries,
  // handles 0x20 to 0x44.
  const std::size_t entries = (lastHandle - kFirstHandle) / kEntrySize;
  slots_.resize(entries);
  std::uint64_t total = 0;
  for (std::size_t i = 0; i < entries; ++i) {
    const std::uint8_t* entry = header_.data() + kFirstHandle + i * kEntrySize;
    if (entry[2] != kUsed && entry[2] != kDuplicate) continue;
    VmBlock block;
    block.handle = static_cast<std::uint16_t>(kFirstHandle + i * kEntrySize);
    block.flags = entry[3];
    block.uid = LoadWord(entry + 4);
    block.size = LoadWord(entry + 6);
    block.position = LoadDword(entry + 8);
    // The VM header itself is the first block; it has been read.
    if (block.size == 0 || block.handle == kFirstHandle) continue;
    byPosition_.push_back(block);
    total += block.size;
  }
  std::stable_sort(byPosition_.begin(), byPosition_.end(),
                   [](const VmBlock& a, const VmBlock& b) { return a.position < b.position; });
  // Indexes are set only after the sort, which moves the blocks.
  for (std::size_t i = 0; i < byPosition_.size(); ++i) {
    slots_[(byPosition_[i].handle - kFirstHandle) / kEntrySize].index =
        static_cast<std::int32_t>(i);
  }
  // Blocks do not overlap, so the bytes of all the blocks read fit in the
  // file; reserving them now keeps the views handed out valid.
  budget_ = static_cast<std::size_t>(std::min<std::uint64_t>(total, fileSize_));
  // A buffer that is large enough is reused, so a later Load lets new blocks overwrite what older
  // views show.
  if (source.Bytes() == nullptr && budget_ > bufferCapacity_) {
    buffer_.reset(new std::uint8_t[budget_]);
    bufferCapacity_ = budget_;
  }
  return kStatusOk;
}

int VmFile::Block(std::uint16_t handle, ByteView& bytes) {
  // Handle 0x38 lies 24 bytes into the table and means slot 2; 0x30 lies 16 bytes in, between two
  // entries, and is refused.
  if (handle < kFirstHandle || (handle - kFirstHandle) % kEntrySize != 0) {
    return kStructureNoBlock;
  }
  const std::size_t slotIndex = (handle - kFirstHandle) / kEntrySize;
  if (slotIndex >= slots_.size() || slots_[slotIndex].index < 0) return kStructureNoBlock;
  Slot& slot = slots_[slotIndex];
  const VmBlock& block = byPosition_[static_cast<std::size_t>(slot.index)];
  if (!slot.read) {
    const std::uint64_t at = kFileHeaderSize + block.position;
    if (at > fileSize_ || block.size > fileSize_ - at) return kStructureDamaged;
    // Overlapping blocks can exhaust the budget: with 1000 bytes, a block of 600 leaves 400 and a
    // second of 600 is refused. As used_ never exceeds budget_, the difference cannot wrap.
    if (block.size > budget_ - used_) return kStructureDamaged;
    // The slot's offset counts from the start of the source's bytes here, but from the start of
    // buffer_ in the other branch.
    if (source_->Bytes() != nullptr) {
      slot.at = static_cast<std::size_t>(at);
    } else {
      const int status = ReadExactly(*source_, at, buffer_.get() + used_, block.size);
      if (status != kStatusOk) return status;
      slot.at = used_;
    }
    // Reached only after success: a failed read uses up no budget, and the next request tries
    // again.
    used_ += block.size;
    slot.read = true;
  }
  bytes.data = (source_->Bytes() != nullptr ? source_->Bytes() : buffer_.get()) + slot.at;
  bytes.size = block.size;
  return kStatusOk;
}

}  // namespace velor
