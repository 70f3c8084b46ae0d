/*
 * Works out from its bytes what a disk image holds and lists the partitions of an MBR disk.
 * IdentifyContainer looks for a VHD footer in the last sector, then hands the disk inside it, or
 * the whole source when there is no footer of a known type, to IdentifyRaw, which tries a FAT boot
 * sector before a partition table. ReadPartitions walks the four table entries and the chains of
 * extended records, then marks the partitions that leave the disk or overlap. No state is kept
 * between calls.
 */
#include "disk/container.h"

#include <algorithm>

#include "disk/dynamic_vhd.h"
#include "disk/fat_volume.h"

namespace velor {

namespace {

constexpr std::uint64_t kSector = 512;

bool IsExtended(std::uint8_t type) { return type == 0x05 || type == 0x0F || type == 0x85; }

// A sector of four partition entries: the boot flags are 00 or 80 and the
// sector ends in 55 AA.
bool LooksLikeTable(const std::uint8_t* sector) {
  if (sector[510] != 0x55 || sector[511] != 0xAA) return false;
  bool any = false;
  for (int i = 0; i < 4; ++i) {
    const std::uint8_t* entry = sector + 446 + 16 * i;
    if (entry[0] != 0x00 && entry[0] != 0x80) return false;
    if (entry[4] != 0) {
      if (Le32(entry + 12) == 0) return false;
      any = true;
    }
  }
  // A table with four empty entries does not count, so a blank sector that merely ends in 55 AA is
  // not taken for a partitioned disk.
  return any;
}

int IdentifyRaw(ByteSource& source, ContainerKind& kind) {
  kind = ContainerKind::kNone;
  FatGeometry geometry;
  const int status = ReadFatGeometry(source, geometry);
  // A boot sector that makes sense but places its data past the source's end gives
  // kContainerDamaged; that is still a volume, so it is named as one.
  if (status == kStatusOk || status == kContainerDamaged) {
    kind = ContainerKind::kFatVolume;
    return kStatusOk;
  }
  if (status != kContainerNotRecognised) return status;
  if (source.Size() < kSector) return kStatusOk;
  std::uint8_t sector[kSector];
  const int read = ReadExact(source, 0, sector, sizeof sector);
  if (read != kStatusOk) return read;
  if (LooksLikeTable(sector)) kind = ContainerKind::kMbrDisk;
  return kStatusOk;
}

}  // namespace

bool Partition::IsFatType() const {
  switch (type & 0xEF) {  // 0x1x: the same type, hidden
    case 0x01:
    case 0x04:
    case 0x06:
    case 0x0B:
    case 0x0C:
    case 0x0E:
      return true;
    default:
      return false;
  }
}

int IdentifyContainer(ByteSource& source, ContainerInfo& info) {
  info = ContainerInfo{};
  const std::uint64_t size = source.Size();
  info.dataSize = size;
  if (size >= kSector) {
    std::uint8_t footer[kSector];
    const int status = ReadExact(source, size - kSector, footer, sizeof footer);
    if (status != kStatusOk) return status;
    if (std::memcmp(footer, "conectix", 8) == 0) {
      const std::uint32_t diskType = Be32(footer + 60);
      if (diskType == 2) {
        info.kind = ContainerKind::kFixedVhd;
        info.dataSize = size - kSector;
        SliceSource data(source, 0, info.dataSize);
        return IdentifyRaw(data, info.inner);
      }
      if (diskType == 3 || diskType == 4) {
        // What the disk holds, where its headers can be read; what is
        // wrong with them is told when the disk is opened to be read.
        info.kind = ContainerKind::kDynamicVhd;
        DynamicVhdSource disk(source);
        // When Open fails, dataSize stays the size of the whole file and inner stays kNone.
        if (disk.Open() != kStatusOk) return kStatusOk;
        info.dataSize = disk.Size();
        return IdentifyRaw(disk, info.inner);
      }
    }
  }
  return IdentifyRaw(source, info.kind);
}

int ReadPartitions(ByteSource& disk, std::vector<Partition>& partitions) {
  partitions.clear();
  const std::uint64_t diskSize = disk.Size();
  std::uint8_t sector[kSector];
  int status = ReadExact(disk, 0, sector, sizeof sector);
  if (status != kStatusOk) return status;
  if (!LooksLikeTable(sector)) return kContainerNotRecognised;
  // The chain below reads its records into `sector`, so the four primary entries are copied out
  // first.
  std::uint8_t primary[64];
  std::memcpy(primary, sector + 446, sizeof primary);
  int result = kStatusOk;
  int nextLogical = 5;
  for (int i = 0; i < 4; ++i) {
    const std::uint8_t* entry = primary + 16 * i;
    const std::uint8_t type = entry[4];
    const std::uint64_t start = Le32(entry + 8) * kSector;
    const std::uint64_t length = Le32(entry + 12) * kSector;
    if (type == 0 || length == 0) continue;
    if (!IsExtended(type)) {
      partitions.push_back({i + 1, type, false, start, length, 0});
      continue;
    }
    // The chain of extended boot records: each holds a logical partition
    // (relative to itself) and the next record (relative to the extended
    // partition's start). A record seen before, or one outside the extended
    // partition, ends the chain.
    std::vector<std::uint64_t> seen;
    std::uint64_t record = start;
    while (true) {
      // The limit counts records, with or without a partition in them, so it also bounds the
      // search through `seen`.
      if (std::find(seen.begin(), seen.end(), record) != seen.end() ||
          static_cast<int>(seen.size()) >= kMaxLogicalPartitions || record < start ||
          record + kSector > start + length || record + kSector > diskSize) {
        result = kContainerDamaged;
        break;
      }
      seen.push_back(record);
      status = ReadExact(disk, record, sector, sizeof sector);
      if (status != kStatusOk) return status;
      if (sector[510] != 0x55 || sector[511] != 0xAA) {
        result = kContainerDamaged;
        break;
      }
      const std::uint8_t* logical = sector + 446;
      const std::uint8_t* link = sector + 462;
      if (logical[4] != 0 && Le32(logical + 12) != 0) {
        const std::uint64_t begin = record + Le32(logical + 8) * kSector;
        const std::uint64_t end = begin + Le32(logical + 12) * kSector;
        // Slots go on counting across several extended entries, and a record without a partition
        // uses up no number.
        Partition partition{nextLogical++, logical[4], true, begin, end - begin, 0};
        // A logical partition must lie inside its extended partition.
        if (begin <= record || end > start + length) partition.status = kContainerDamaged;
        partitions.push_back(partition);
      }
      if (!IsExtended(link[4]) || Le32(link + 12) == 0) break;
      // With the extended partition at sector 100 and a link of 20 the next record is at sector
      // 120, and a logical start of 1 in it means sector 121. The arithmetic is 64-bit: a 32-bit
      // sector count times 512 stays below 2^41.
      record = start + Le32(link + 8) * kSector;
    }
  }
  // Damage to a single partition goes into its status and leaves the result alone. Offset 0 would
  // put the partition over the table itself.
  for (Partition& partition : partitions) {
    if (partition.offset == 0 || partition.offset + partition.size > diskSize) {
      partition.status = kContainerDamaged;
    }
  }
  // The ranges are half-open: sectors 10..110 and 110..150 only touch and pass, while 10..110 and
  // 50..150 overlap and mark both partitions.
  for (std::size_t i = 0; i < partitions.size(); ++i) {
    for (std::size_t j = i + 1; j < partitions.size(); ++j) {
      Partition& a = partitions[i];
      Partition& b = partitions[j];
      if (a.offset < b.offset + b.size && b.offset < a.offset + a.size) {
        a.status = kContainerDamaged;
        b.status = kContainerDamaged;
      }
    }
  }
  return result;
}

}  // namespace velor
