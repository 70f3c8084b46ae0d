#include "disk/dynamic_vhd.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace velor {

namespace {

constexpr std::size_t kSector = 512;
constexpr std::size_t kHeaderSize = 1024;
constexpr std::uint32_t kDynamicDisk = 3;
constexpr std::uint32_t kDifferencingDisk = 4;
constexpr std::uint32_t kMinBlock = 512;
constexpr std::uint32_t kMaxBlock = 256u << 20;

}  // namespace

int DynamicVhdSource::Open() {
  const std::uint64_t fileSize = file_.Size();
  if (fileSize < kSector + kHeaderSize) return kContainerDamaged;
  std::uint8_t footer[kSector];
  int status = ReadExact(file_, fileSize - kSector, footer, sizeof footer);
  if (status != kStatusOk) return status;
  if (std::memcmp(footer, "conectix", 8) != 0) return kContainerNotRecognised;
  const std::uint32_t diskType = Be32(footer + 60);
  if (diskType == kDifferencingDisk) return kContainerUnsupported;
  if (diskType != kDynamicDisk) return kContainerNotRecognised;
  const std::uint64_t headerAt = Be64(footer + 16);
  if (headerAt > fileSize - kSector || fileSize - kSector - headerAt < kHeaderSize) {
    return kContainerDamaged;
  }
  std::uint8_t header[kHeaderSize];
  status = ReadExact(file_, headerAt, header, sizeof header);
  if (status != kStatusOk) return status;
  if (std::memcmp(header, "cxsparse", 8) != 0) return kContainerDamaged;
  table_ = Be64(header + 16);
  entries_ = Be32(header + 28);
  blockSize_ = Be32(header + 32);
  size_ = Be64(footer + 48);
  if (blockSize_ < kMinBlock || blockSize_ > kMaxBlock || (blockSize_ & (blockSize_ - 1)) != 0) {
    return kContainerDamaged;
  }
  // The table must lie in the file, and place every block of the disk.
  if (table_ > fileSize || (fileSize - table_) / 4 < entries_) return kContainerDamaged;
  if (size_ > std::uint64_t{entries_} * blockSize_) return kContainerDamaged;
  // One bit per sector of a block, in whole sectors.
  const std::uint32_t bitmap = blockSize_ / kSector / 8;
  bitmapBytes_ = (bitmap + kSector - 1) / kSector * kSector;
  lastBlock_ = ~std::uint32_t{0};
  return CheckTable();
}

int DynamicVhdSource::CheckTable() {
  // Every block the table places lies whole in the file, and no two share
  // bytes: a small file whose table placed one block again and again would
  // otherwise show a disk of gigabytes to be read.
  const std::uint64_t fileSize = file_.Size();
  const std::uint64_t span = std::uint64_t{bitmapBytes_} + blockSize_;
  std::vector<std::uint32_t> placed;
  std::uint8_t piece[4096];
  for (std::uint32_t first = 0; first < entries_;) {
    const std::uint32_t count = std::min<std::uint32_t>(entries_ - first, sizeof piece / 4);
    const int status = ReadExact(file_, table_ + std::uint64_t{first} * 4, piece, count * 4);
    if (status != kStatusOk) return status;
    for (std::uint32_t i = 0; i < count; ++i) {
      const std::uint32_t sector = Be32(piece + 4 * i);
      if (sector == 0xFFFFFFFFu) continue;
      if (std::uint64_t{sector} * kSector > fileSize || fileSize - sector * kSector < span) {
        return kContainerDamaged;
      }
      // The blocks fit in the file without sharing bytes, so there are no
      // more of them than the file holds.
      if (placed.size() >= fileSize / span) return kContainerDamaged;
      placed.push_back(sector);
    }
    first += count;
  }
  std::sort(placed.begin(), placed.end());
  for (std::size_t i = 1; i < placed.size(); ++i) {
    if ((std::uint64_t{placed[i]} - placed[i - 1]) * kSector < span) return kContainerDamaged;
  }
  return kStatusOk;
}

int DynamicVhdSource::BlockData(std::uint32_t block, std::uint64_t& offset) {
  if (block == lastBlock_) {
    offset = lastData_;
    return kStatusOk;
  }
  std::uint8_t entry[4];
  const int status = ReadExact(file_, table_ + std::uint64_t{block} * 4, entry, sizeof entry);
  if (status != kStatusOk) return status;
  const std::uint32_t sector = Be32(entry);
  offset = sector == 0xFFFFFFFFu ? kUnallocated : std::uint64_t{sector} * kSector + bitmapBytes_;
  lastBlock_ = block;
  lastData_ = offset;
  return kStatusOk;
}

int DynamicVhdSource::ReadAt(std::uint64_t offset, void* buffer, std::size_t size,
                             std::size_t& got) {
  got = 0;
  auto* out = static_cast<std::uint8_t*>(buffer);
  while (got < size && offset < size_) {
    const auto block = static_cast<std::uint32_t>(offset / blockSize_);
    const std::uint64_t within = offset % blockSize_;
    std::uint64_t piece = blockSize_ - within;
    if (piece > size - got) piece = size - got;
    if (piece > size_ - offset) piece = size_ - offset;
    std::uint64_t data = 0;
    int status = BlockData(block, data);
    if (status != kStatusOk) return status;
    const auto length = static_cast<std::size_t>(piece);
    if (data == kUnallocated) {
      std::memset(out + got, 0, length);
    } else {
      // Bytes the table places past the file's end are damage.
      status = ReadExact(file_, data + within, out + got, length);
      if (status != kStatusOk) return status;
    }
    got += length;
    offset += piece;
  }
  return kStatusOk;
}

}  // namespace velor
