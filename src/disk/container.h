// What a file holds when it is a disk image, told by its content: a FAT
// volume (a floppy image, a partition), a hard disk with an MBR partition
// table, or a VHD (a raw disk with a 512-byte footer, or a dynamic one,
// read through src/disk/dynamic_vhd.h). The partition table
// reader lists the primary partitions and the logical ones of the extended
// partitions' chain, checking the chain for loops and the partitions for
// overlaps and for lying past the disk's end.
#ifndef VELOR_DISK_CONTAINER_H_
#define VELOR_DISK_CONTAINER_H_

#include <cstdint>
#include <vector>

#include "disk/byte_source.h"

namespace velor {

enum class ContainerKind {
  kNone,        // none of the below
  kFatVolume,   // a FAT boot sector at the start
  kMbrDisk,     // a partition table at the start
  kFixedVhd,    // a fixed VHD: the raw disk, then the footer
  kDynamicVhd,  // a dynamic VHD (its blocks placed by a table), or a differencing one
};

struct ContainerInfo {
  ContainerKind kind = ContainerKind::kNone;
  // The bytes of the disk or volume: the whole source, for a fixed VHD all
  // but its footer, for a dynamic one the size of its disk.
  std::uint64_t dataSize = 0;
  // For a VHD: what its disk holds (kFatVolume, kMbrDisk or kNone).
  ContainerKind inner = ContainerKind::kNone;
};

// Tells what `source` holds. A FAT boot sector at the start is a volume,
// not a partition table, even though both end in 55 AA.
int IdentifyContainer(ByteSource& source, ContainerInfo& info);

struct Partition {
  int slot = 0;           // 1..4: a primary entry; 5 and up: logical, in chain order
  std::uint8_t type = 0;  // the system identifier
  bool logical = false;
  std::uint64_t offset = 0;  // bytes from the start of the disk
  std::uint64_t size = 0;
  // 0, or kContainerDamaged when the partition lies past the disk's end or
  // overlaps another one.
  int status = 0;
  bool IsFatType() const;
};

// At most this many logical partitions are followed along an extended
// partition's chain.
inline constexpr int kMaxLogicalPartitions = 128;

// Lists the partitions of the MBR disk `disk` in table order: the primary
// entries, each extended entry replaced by its logical partitions. Empty
// entries and the extended entries themselves are left out. A chain that
// loops or leaves the disk ends the list there and gives kContainerDamaged
// with what was read so far in `partitions`.
int ReadPartitions(ByteSource& disk, std::vector<Partition>& partitions);

}  // namespace velor

#endif  // VELOR_DISK_CONTAINER_H_
