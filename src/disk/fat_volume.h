// A read-only reader of FAT12, FAT16 and FAT32 volumes over a ByteSource:
// the boot sector, directories with their VFAT long names, path look-up and
// files read through their cluster chains. Every chain is checked before it
// is followed (loops, chains that cross, clusters outside the FAT, sizes
// past the chain's end, directories that contain an ancestor), so that a
// damaged or hostile image gives a status and never a hang. Memory stays
// bounded: the used part of the FAT is held whole up to kMaxHeldFatBytes
// (every FAT12/16 volume, FAT32 volumes of up to a million clusters), a
// larger FAT32 volume's FAT is read on demand through a cache of 64 blocks
// of 4 KiB, and the table of how many chains reach each cluster (the cross
// check) is kept only up to kMaxCrossCheckClusters clusters.
#ifndef VELOR_DISK_FAT_VOLUME_H_
#define VELOR_DISK_FAT_VOLUME_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "disk/byte_source.h"

namespace velor {

enum class FatType { kFat12, kFat16, kFat32 };

// Where the parts of a volume lie, from its boot sector.
struct FatGeometry {
  FatType type = FatType::kFat12;
  std::uint32_t bytesPerSector = 0;
  std::uint32_t clusterSize = 0;
  std::uint64_t fatOffset = 0;     // the first FAT
  std::uint64_t fatBytes = 0;      // size of one FAT
  std::uint64_t rootOffset = 0;    // FAT12/16: the fixed root directory
  std::uint32_t rootEntries = 0;   // FAT12/16
  std::uint32_t rootCluster = 0;   // FAT32
  std::uint64_t dataOffset = 0;    // cluster 2
  std::uint32_t clusterCount = 0;  // clusters 2 .. clusterCount + 1
  std::uint64_t volumeBytes = 0;   // total sectors times the sector size
};

// Reads the boot sector at the start of `source` (a BIOS parameter block,
// or for the DOS 1 floppies of 160 to 360 KiB that have none the media byte
// at the start of the FAT). kContainerNotRecognised when it is no FAT boot
// sector, kContainerDamaged when its regions lie past the source's end.
int ReadFatGeometry(ByteSource& source, FatGeometry& geometry);

// One directory entry as DOS sees it, with its long name.
struct FatEntry {
  // The 8.3 name straight from the entry in the volume's OEM code page:
  // base name, a dot and the extension when there is one, trailing blanks
  // dropped ("README.TXT", "GEOWORKS"); a first byte 0x05 reads as 0xE5.
  std::string dosName;
  // The VFAT long name in UTF-8; empty when there is none or its checksum
  // does not match the short entry.
  std::string longName;
  std::uint8_t attributes = 0;  // 0x01 read-only ... 0x10 directory, 0x20 archive
  std::uint16_t date = 0;       // packed DOS date of the last write
  std::uint16_t time = 0;       // packed DOS time of the last write
  std::uint32_t size = 0;
  std::uint32_t firstCluster = 0;
  bool IsDirectory() const { return (attributes & 0x10) != 0; }
  bool IsVolumeLabel() const { return (attributes & 0x18) == 0x08; }
};

// A directory opened for listing: its first cluster (0: the fixed root of a
// FAT12/16 volume) and the first clusters of its ancestors, so that an
// entry leading back to any of them is refused.
struct FatDirectory {
  std::uint32_t cluster = 0;
  std::vector<std::uint32_t> ancestors;
};

// Directories deeper than this are refused as loops (a DOS path of 64
// characters cannot name more than 32 levels).
inline constexpr std::size_t kMaxFatDirectoryDepth = 64;
// A directory holds at most 65,536 entries of 32 bytes.
inline constexpr std::uint64_t kMaxFatDirectoryBytes = 65536 * 32;
// The cross check keeps one byte a cluster up to this many clusters (4 MiB);
// larger FAT32 volumes are checked for loops alone.
inline constexpr std::uint32_t kMaxCrossCheckClusters = 1u << 22;
// The used part of a FAT is held in memory up to this size.
inline constexpr std::uint64_t kMaxHeldFatBytes = std::uint64_t{4} << 20;

class FatVolume {
 public:
  // Opens the volume whose boot sector is at the start of `source`, which
  // must outlive the volume; kContainerTooDeep when the source lies
  // kMaxContainerDepth containers deep already.
  int Open(ByteSource& source);
  // Volumes of more clusters than this are checked for loops alone, without
  // the table of the cross check (kMaxCrossCheckClusters unless set; the
  // tests set 0 to check the loop search on its own).
  void SetCrossCheckLimit(std::uint32_t clusters) { crossCheckLimit_ = clusters; }
  const FatGeometry& Geometry() const { return geometry_; }
  ByteSource& Source() const { return *source_; }

  FatDirectory Root() const;
  // The root after checking its chain (FAT32, whose root is a chain).
  int OpenRoot(FatDirectory& root);
  // Opens the subdirectory `entry` of `parent` after checking its chain;
  // "." and ".." and entries that lead back to `parent` or an ancestor give
  // kFatDirectoryLoops.
  int OpenDirectory(const FatDirectory& parent, const FatEntry& entry, FatDirectory& directory);
  // Looks up a path of names separated by '\' or '/', each matched against
  // the 8.3 name or the long name, ASCII letters in either case. On success
  // `entry` is the named entry and `parent` the directory that holds it.
  int Lookup(std::string_view path, FatEntry& entry, FatDirectory& parent);

  // A walk of the tree claims the first cluster of each directory before it
  // lists it and of each file before it reads it: false when the cluster
  // was claimed before, so that a directory two entries lead to is walked
  // once and two entries that share a chain are named as crossed
  // (kFatChainCrosses) instead of being read twice. ForgetClaims starts a
  // new walk.
  bool ClaimChain(std::uint32_t cluster);
  void ForgetClaims();

  // Checks the chain from `first`: for a file, that it holds `size` bytes;
  // for a directory (`directory`), that it ends. `clusters` is how many
  // clusters the content takes.
  int CheckChain(std::uint32_t first, std::uint64_t size, bool directory, std::uint32_t& clusters);
  // The FAT entry of `cluster` (cluster must be a data cluster).
  int FatEntryOf(std::uint32_t cluster, std::uint32_t& value);
  bool IsEndOfChain(std::uint32_t value) const;
  bool IsDataCluster(std::uint32_t value) const {
    return value >= 2 && value < geometry_.clusterCount + 2;
  }
  std::uint64_t ClusterOffset(std::uint32_t cluster) const {
    return geometry_.dataOffset + std::uint64_t{cluster - 2} * geometry_.clusterSize;
  }

 private:
  int BuildReachTable();
  int ReadFatBlock(std::uint64_t block, const std::uint8_t*& bytes);

  ByteSource* source_ = nullptr;
  FatGeometry geometry_;
  std::vector<std::uint8_t> fat_;  // the used part of the first FAT, when held
  struct CacheSlot {
    std::uint64_t block = ~std::uint64_t{0};
    std::array<std::uint8_t, 4096> bytes{};
  };
  std::vector<CacheSlot> cache_;  // FAT32 volumes whose FAT is not held
  // How many FAT entries lead to each cluster, saturated at 2.
  std::vector<std::uint8_t> reach_;
  bool reachBuilt_ = false;
  std::uint32_t crossCheckLimit_ = kMaxCrossCheckClusters;
  // The directories a walk has claimed: a bit a cluster, for volumes of up
  // to kMaxCrossCheckClusters clusters; a sorted list beyond.
  std::vector<std::uint8_t> claimed_;
  std::vector<std::uint32_t> claimedList_;
};

// Lists a directory entry by entry; "." and ".." and volume labels are
// listed too, deleted entries and long-name parts are not.
class FatDirectoryReader {
 public:
  FatDirectoryReader(FatVolume& volume, const FatDirectory& directory);
  // kStatusOk with the next entry, kStatusEndOfFile after the last, or a
  // failure status.
  int Next(FatEntry& entry);

 private:
  int ReadSlot(std::uint8_t* slot);

  FatVolume& volume_;
  bool fixedRoot_;
  std::uint64_t index_ = 0;  // slot index within the directory
  std::uint32_t current_ = 0;
  bool done_ = false;
  std::vector<std::uint8_t> buffer_;  // the current cluster or root piece
  std::uint64_t bufferStart_ = ~std::uint64_t{0};
  // The long name gathered so far.
  std::array<std::uint16_t, 260> name_{};
  int nameParts_ = 0;
  int expected_ = 0;
  std::uint8_t checksum_ = 0;
};

// A file of a volume as a byte source (a container inside a container):
// sequential reads follow the chain once, a read before the current
// position starts again from the first cluster.
class FatFile final : public ByteSource {
 public:
  // Checks the entry's chain; a directory gives kFatIsDirectory.
  int Open(FatVolume& volume, const FatEntry& entry);
  std::uint64_t Size() const override { return size_; }
  int Depth() const override { return volume_ ? volume_->Source().Depth() + 1 : 0; }
  int ReadAt(std::uint64_t offset, void* buffer, std::size_t size, std::size_t& got) override;

 private:
  FatVolume* volume_ = nullptr;
  std::uint32_t first_ = 0;
  std::uint64_t size_ = 0;
  std::uint32_t index_ = 0;    // index of cluster_ in the chain
  std::uint32_t cluster_ = 0;  // 0: not positioned
};

// The checksum of an 11-byte short name that its long-name entries carry.
std::uint8_t ShortNameChecksum(const std::uint8_t* name);

}  // namespace velor

#endif  // VELOR_DISK_FAT_VOLUME_H_
