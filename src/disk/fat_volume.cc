/*
 * Reads FAT12, FAT16 and FAT32 volumes from a byte source. ReadFatGeometry turns the boot sector
 * into offsets and counts; FatVolume::Open keeps them together with the FAT, held whole or through
 * a small block cache, and FatEntryOf answers from there for everything that follows a chain.
 * Chains are checked by CheckChain when a directory or file is opened, so that FatDirectoryReader
 * and FatFile can then walk them link by link. A volume has to be opened before the rest is used,
 * and its source must stay alive meanwhile.
 */
#include "disk/fat_volume.h"

#include <algorithm>

namespace velor {

namespace {

// The floppies of DOS 1, whose boot sectors hold no parameter block: the
// media byte at the start of the FAT and the image size tell the format.
struct OldFloppy {
  // The exact size of the image; together with the media byte it picks the row.
  std::uint64_t bytes;
  std::uint8_t media;
  std::uint32_t sectorsPerCluster;
  std::uint32_t fatSectors;
  std::uint32_t rootEntries;
};
// For the first row: 320 sectors, less 1 boot sector, 2 FATs of 1 sector and 4 sectors for 64 root
// entries of 32 bytes, leave 313 clusters of one sector.
constexpr OldFloppy kOldFloppies[] = {
    {160 * 1024, 0xFE, 1, 1, 64},
    {180 * 1024, 0xFC, 1, 2, 64},
    {320 * 1024, 0xFF, 2, 1, 112},
    {360 * 1024, 0xFD, 2, 2, 112},
};

bool PowerOfTwo(std::uint32_t value) { return value != 0 && (value & (value - 1)) == 0; }

// Fills `geometry` from the counts of a boot sector; false when they do not
// describe a volume.
bool Layout(std::uint32_t bytesPerSector, std::uint32_t sectorsPerCluster, std::uint32_t reserved,
            std::uint32_t fats, std::uint32_t rootEntries, std::uint64_t totalSectors,
            std::uint32_t fatSectors, std::uint32_t rootCluster, FatGeometry& geometry) {
  // The counts come straight from the image, so each is bounded before it is divided by or
  // multiplied. When the result is false, `geometry` may be partly filled and must not be used.
  if (bytesPerSector < 512 || bytesPerSector > 4096 || !PowerOfTwo(bytesPerSector)) return false;
  if (!PowerOfTwo(sectorsPerCluster) || sectorsPerCluster > 128) return false;
  if (bytesPerSector * sectorsPerCluster > 64 * 1024) return false;
  if (reserved == 0 || fats == 0 || fats > 4 || fatSectors == 0 || totalSectors == 0) return false;
  // Rounded up to whole sectors: 112 entries take 3584 bytes, which is 7 sectors of 512. On FAT32
  // there are no root entries and this is 0.
  const std::uint64_t rootSectors =
      (std::uint64_t{rootEntries} * 32 + bytesPerSector - 1) / bytesPerSector;
  const std::uint64_t meta = reserved + std::uint64_t{fats} * fatSectors + rootSectors;
  if (meta >= totalSectors) return false;
  const std::uint64_t clusters = (totalSectors - meta) / sectorsPerCluster;
  // Cluster numbers run from 2 to clusters + 1, so this bound keeps the highest at 0x0FFFFFF6,
  // below the values FAT32 reserves for bad clusters and chain ends.
  if (clusters == 0 || clusters > 0x0FFFFFF5) return false;
  // The cluster count alone decides the type; the type text in a boot sector plays no part.
  geometry.type = clusters < 4085    ? FatType::kFat12
                  : clusters < 65525 ? FatType::kFat16
                                     : FatType::kFat32;
  // A FAT32 root is a cluster chain and has no entry count, while the other types need a root area
  // of fixed size.
  if ((geometry.type == FatType::kFat32) != (rootEntries == 0)) return false;
  const std::uint64_t bitsPerEntry = geometry.type == FatType::kFat12   ? 12
                                     : geometry.type == FatType::kFat16 ? 16
                                                                        : 32;
  // The FAT must have an entry for every cluster.
  if (std::uint64_t{fatSectors} * bytesPerSector * 8 < (clusters + 2) * bitsPerEntry) return false;
  geometry.bytesPerSector = bytesPerSector;
  geometry.clusterSize = bytesPerSector * sectorsPerCluster;
  geometry.fatOffset = std::uint64_t{reserved} * bytesPerSector;
  geometry.fatBytes = std::uint64_t{fatSectors} * bytesPerSector;
  // The root area follows the last copy of the FAT. On FAT32 it is empty, so rootOffset and
  // dataOffset are equal.
  geometry.rootOffset = (reserved + std::uint64_t{fats} * fatSectors) * bytesPerSector;
  geometry.rootEntries = rootEntries;
  geometry.dataOffset = meta * bytesPerSector;
  geometry.clusterCount = static_cast<std::uint32_t>(clusters);
  geometry.volumeBytes = totalSectors * bytesPerSector;
  geometry.rootCluster = rootCluster;
  // Clusters 0 and 1 do not exist, so with 70,000 clusters the root may start at 2 to 70,001.
  if (geometry.type == FatType::kFat32 && (rootCluster < 2 || rootCluster >= clusters + 2)) {
    return false;
  }
  return true;
}

void AppendUtf8(std::string& out, std::uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// UTF-16 up to the first NUL, unpaired surrogates as U+FFFD.
std::string Utf16ToUtf8(const std::uint16_t* units, std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count && units[i] != 0; ++i) {
    const std::uint32_t unit = units[i];
    if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < count && units[i + 1] >= 0xDC00 &&
        units[i + 1] < 0xE000) {
      // Each half of the pair carries 10 bits above 0x10000: D83D DE00 gives 0x10000 + (0x3D <<
      // 10) + 0x200 = 0x1F600.
      AppendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (units[i + 1] - 0xDC00));
      ++i;
    } else if (unit >= 0xD800 && unit < 0xE000) {
      AppendUtf8(out, 0xFFFD);
    } else {
      AppendUtf8(out, unit);
    }
  }
  return out;
}

// Joins the space-padded 8 + 3 bytes of a directory entry, so "README  TXT" becomes "README.TXT"
// and a name without extension gets no dot. The bytes are passed on as stored, with no code page
// applied.
std::string DosName(const std::uint8_t* name) {
  std::string out;
  int baseEnd = 8;
  while (baseEnd > 0 && name[baseEnd - 1] == ' ') --baseEnd;
  int extEnd = 11;
  while (extEnd > 8 && name[extEnd - 1] == ' ') --extEnd;
  for (int i = 0; i < baseEnd; ++i) {
    // 0xE5 as first byte marks a deleted entry, so a name that really begins with it is stored
    // with 0x05 instead.
    out += static_cast<char>(i == 0 && name[0] == 0x05 ? 0xE5 : name[i]);
  }
  if (extEnd > 8) {
    out += '.';
    for (int i = 8; i < extEnd; ++i) out += static_cast<char>(name[i]);
  }
  return out;
}

// Folds ASCII letters only; other bytes must match exactly.
bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace

// Takes the 11 bytes as stored in the entry, padding included. Each step rotates the sum right by
// one bit and adds the next byte, modulo 256.
std::uint8_t ShortNameChecksum(const std::uint8_t* name) {
  std::uint8_t sum = 0;
  for (int i = 0; i < 11; ++i) {
    sum = static_cast<std::uint8_t>(((sum & 1) ? 0x80 : 0) + (sum >> 1) + name[i]);
  }
  return sum;
}

// Reads the parameter block where there is one and otherwise tries the old floppy formats.
// kContainerNotRecognised means that neither fits, which lets a caller try other kinds of content;
// kContainerDamaged is kept for a boot sector that fits but belongs to a longer image.
int ReadFatGeometry(ByteSource& source, FatGeometry& geometry) {
  std::uint8_t boot[512];
  if (source.Size() < 512 * 4) return kContainerNotRecognised;
  int status = ReadExact(source, 0, boot, sizeof boot);
  if (status != kStatusOk) return status;
  geometry = FatGeometry{};
  const bool jump = boot[0] == 0xEB || boot[0] == 0xE9;
  bool found = false;
  if (jump) {
    // The 16-bit counts are 0 when the value is in the 32-bit field instead. A zero 16-bit FAT
    // size also means that the root cluster at byte 44 is there to be read.
    const std::uint32_t total16 = Le16(boot + 19);
    const std::uint32_t fat16 = Le16(boot + 22);
    const std::uint64_t total = total16 != 0 ? total16 : Le32(boot + 32);
    const std::uint32_t fatSectors = fat16 != 0 ? fat16 : Le32(boot + 36);
    const std::uint8_t media = boot[21];
    found = (media >= 0xF8 || media == 0xF0) &&
            Layout(Le16(boot + 11), boot[13], Le16(boot + 14), boot[16], Le16(boot + 17), total,
                   fatSectors, fat16 == 0 ? Le32(boot + 44) : 0, geometry);
  }
  // This is reached with a jump byte as well, since a boot sector can begin with a jump and still
  // hold no usable parameter block.
  if (!found) {
    // A DOS 1 floppy: no parameter block, the media byte opens the FAT.
    std::uint8_t fat[3];
    status = ReadExact(source, 512, fat, sizeof fat);
    if (status != kStatusOk) return status;
    for (const OldFloppy& floppy : kOldFloppies) {
      if (source.Size() == floppy.bytes && fat[0] == floppy.media && fat[1] == 0xFF &&
          fat[2] == 0xFF) {
        found = Layout(512, floppy.sectorsPerCluster, 1, 2, floppy.rootEntries, floppy.bytes / 512,
                       floppy.fatSectors, 0, geometry);
        break;
      }
    }
  }
  if (!found) return kContainerNotRecognised;
  // Checked against the start of the data only: an image cut off later still opens, and reads fail
  // where bytes are missing.
  if (geometry.dataOffset > source.Size()) return kContainerDamaged;
  return kStatusOk;
}

// Clears what an earlier volume left behind before anything can fail, so a FatVolume can be opened
// again on another source. Directories and files opened before that belong to the old contents.
int FatVolume::Open(ByteSource& source) {
  source_ = &source;
  fat_.clear();
  cache_.clear();
  reach_.clear();
  reachBuilt_ = false;
  ForgetClaims();
  if (source.Depth() >= kMaxContainerDepth) return kContainerTooDeep;
  int status = ReadFatGeometry(source, geometry_);
  if (status != kStatusOk) return status;
  // The used part of the first FAT: for FAT12/16 at most 65,527 entries
  // of 2 bytes.
  const std::uint64_t entries = std::uint64_t{geometry_.clusterCount} + 2;
  // FAT12 packs two entries into 3 bytes; the extra byte covers the division's rounding. For 315
  // entries that is 472 + 1 = 473 bytes.
  const std::uint64_t used = geometry_.type == FatType::kFat12   ? entries * 3 / 2 + 1
                             : geometry_.type == FatType::kFat16 ? entries * 2
                                                                 : entries * 4;
  // A large FAT32 table is read in blocks on demand. A non-empty `cache_` is what tells FatEntryOf
  // to go that way, and `fat_` stays empty.
  if (geometry_.type == FatType::kFat32 && used > kMaxHeldFatBytes) {
    cache_.resize(64);
    return kStatusOk;
  }
  fat_.resize(static_cast<std::size_t>(std::min(used, geometry_.fatBytes)));
  return ReadExact(source, geometry_.fatOffset, fat_.data(), fat_.size());
}

// Each block has one possible slot, its number modulo the slot count, so blocks 3 and 67 displace
// each other among 64 slots. `bytes` points into the slot and holds until the next call that may
// reload it.
int FatVolume::ReadFatBlock(std::uint64_t block, const std::uint8_t*& bytes) {
  CacheSlot& slot = cache_[block % cache_.size()];
  if (slot.block != block) {
    // The slot is disowned before the read, or a failed read would leave half-changed bytes under
    // the old block number.
    slot.block = ~std::uint64_t{0};
    std::size_t got = 0;
    const int status =
        source_->ReadAt(geometry_.fatOffset + block * 4096, slot.bytes.data(), 4096, got);
    if (status != kStatusOk) return status;
    // A short read at the source's end is filled up with zeros, so nothing of the block that was
    // here before shows through.
    std::fill(slot.bytes.begin() + static_cast<std::ptrdiff_t>(got), slot.bytes.end(), 0);
    slot.block = block;
  }
  bytes = slot.bytes.data();
  return kStatusOk;
}

// Gives the raw link of `cluster`, which can be a next cluster, an end mark, 0 or a bad-cluster
// mark. Callers must test it with IsEndOfChain or IsDataCluster before following it.
int FatVolume::FatEntryOf(std::uint32_t cluster, std::uint32_t& value) {
  if (!IsDataCluster(cluster)) return kFatChainLeavesFat;
  switch (geometry_.type) {
    case FatType::kFat12: {
      // Entries 4 and 5 share bytes 6 to 8: entry 4 is the low 12 bits of the pair at byte 6,
      // entry 5 the high 12 bits of the pair at byte 7.
      const std::size_t at = cluster + cluster / 2;
      if (at + 1 >= fat_.size()) return kFatChainLeavesFat;
      const std::uint32_t pair = Le16(fat_.data() + at);
      value = (cluster & 1) ? pair >> 4 : pair & 0xFFF;
      return kStatusOk;
    }
    case FatType::kFat16: {
      const std::size_t at = std::size_t{cluster} * 2;
      if (at + 1 >= fat_.size()) return kFatChainLeavesFat;
      value = Le16(fat_.data() + at);
      return kStatusOk;
    }
    case FatType::kFat32: {
      const std::uint64_t at = std::uint64_t{cluster} * 4;
      if (cache_.empty()) {
        if (at + 4 > fat_.size()) return kFatChainLeavesFat;
        // The top 4 bits of a FAT32 entry are reserved and not part of the cluster number.
        value = Le32(fat_.data() + at) & 0x0FFFFFFF;
        return kStatusOk;
      }
      if (at + 4 > geometry_.fatBytes) return kFatChainLeavesFat;
      const std::uint8_t* bytes = nullptr;
      // Entries of 4 bytes divide a block of 4096 evenly, so none is split between two blocks.
      const int status = ReadFatBlock(at / 4096, bytes);
      if (status != kStatusOk) return status;
      value = Le32(bytes + at % 4096) & 0x0FFFFFFF;
      return kStatusOk;
    }
  }
  return kFatChainLeavesFat;
}

// Bad-cluster marks such as 0xFF7 lie just below these limits and are not an end.
bool FatVolume::IsEndOfChain(std::uint32_t value) const {
  switch (geometry_.type) {
    case FatType::kFat12:
      return value >= 0xFF8;
    case FatType::kFat16:
      return value >= 0xFFF8;
    case FatType::kFat32:
      return value >= 0x0FFFFFF8;
  }
  return true;
}

// Counts for each cluster how many FAT entries point to it, which is how CheckChain sees two
// chains run into one another. The flag is set first, so this is tried once per Open; on a volume
// above the limit the table stays empty, and an empty table means no cross check.
int FatVolume::BuildReachTable() {
  reachBuilt_ = true;
  if (geometry_.clusterCount > crossCheckLimit_) return kStatusOk;
  reach_.assign(std::size_t{geometry_.clusterCount} + 2, 0);
  for (std::uint32_t cluster = 2; cluster < geometry_.clusterCount + 2; ++cluster) {
    std::uint32_t next = 0;
    const int status = FatEntryOf(cluster, next);
    if (status == kFatChainLeavesFat) continue;
    if (status != kStatusOk) {
      reach_.clear();
      return status;
    }
    // Counting stops at 2, because only none, one and several are told apart.
    if (IsDataCluster(next) && reach_[next] < 2) ++reach_[next];
  }
  return kStatusOk;
}

// Judges a chain before anything is read through it. A link that leaves the FAT or a loop is
// reported as soon as it is met; a cross comes after the walk, and a chain too short for the file
// last. On success `clusters` is the number the content uses, not the length of a longer chain.
int FatVolume::CheckChain(std::uint32_t first, std::uint64_t size, bool directory,
                          std::uint32_t& clusters) {
  clusters = 0;
  // An empty file has no cluster at all, and 0 is how its entry says so.
  if (!directory && size == 0 && first == 0) return kStatusOk;
  if (!IsDataCluster(first)) return kFatChainLeavesFat;
  if (!reachBuilt_) {
    const int status = BuildReachTable();
    if (status != kStatusOk) return status;
  }
  const std::uint64_t clusterSize = geometry_.clusterSize;
  // A file needs its size in clusters; a directory is read up to its end or
  // up to the most entries a directory can hold.
  const std::uint64_t wanted = directory ? (kMaxFatDirectoryBytes + clusterSize - 1) / clusterSize
                                         : (size + clusterSize - 1) / clusterSize;
  // Nothing should point to a chain's first cluster. If something does, this chain begins inside
  // another one or runs back to its own start, and the walk finds out which.
  bool crossed = !reach_.empty() && reach_[first] != 0;
  // Brent's cycle search over the chain: a loop shows as the chain meeting
  // the cluster kept at the last power of two, within three times the
  // length of the chain's loop-free part and its loop.
  std::uint32_t saved = first;
  std::uint64_t power = 1;
  std::uint64_t sinceSaved = 0;
  std::uint32_t cluster = first;
  std::uint64_t steps = 1;  // clusters of the chain seen so far
  const std::uint64_t limit = 3 * wanted + 3;
  while (true) {
    std::uint32_t next = 0;
    const int status = FatEntryOf(cluster, next);
    if (status != kStatusOk) return status;
    if (IsEndOfChain(next)) break;
    if (!IsDataCluster(next)) return kFatChainLeavesFat;
    if (next == saved) return kFatChainLoops;
    // `next` is cluster number steps + 1 of the chain, so only clusters the content needs can make
    // it crossed.
    if (!reach_.empty() && reach_[next] > 1 && steps < wanted) crossed = true;
    cluster = next;
    ++steps;
    // The kept cluster is the 2nd, 4th, 8th and so on. In 5, 6, 7, 6 it moves from 5 to 6 after
    // one step, and the link from 7 back to 6 then meets it.
    if (++sinceSaved == power) {
      saved = cluster;
      power *= 2;
      sinceSaved = 0;
    }
    // Past what the content needs the chain is walked only as far as a loop
    // within the needed part would show; where the cross check's table is
    // there and found nothing, no loop is there. A chain found crossed is
    // walked on to tell a loop from a cross.
    if (steps > wanted && ((!reach_.empty() && !crossed) || steps >= limit)) break;
  }
  if (crossed) return kFatChainCrosses;
  // A file of 5000 bytes in clusters of 2048 wants 3, so a chain of 2 is too short. A directory
  // has no size to compare, and its chain may end at any length.
  if (steps < wanted) {
    if (directory) {
      clusters = static_cast<std::uint32_t>(steps);
      return kStatusOk;
    }
    return kFatSizePastChain;
  }
  clusters = static_cast<std::uint32_t>(wanted);
  return kStatusOk;
}

// Marks a cluster as taken and tells whether it was free until now; false also for a number
// outside the bitmap. The marks last until ForgetClaims or the next Open.
bool FatVolume::ClaimChain(std::uint32_t cluster) {
  if (geometry_.clusterCount <= kMaxCrossCheckClusters) {
    if (claimed_.empty()) claimed_.assign((std::size_t{geometry_.clusterCount} + 2) / 8 + 1, 0);
    if (cluster >= std::uint64_t{geometry_.clusterCount} + 2) return false;
    // Cluster 21 is bit 5 of byte 2.
    const std::uint8_t bit = static_cast<std::uint8_t>(1u << (cluster % 8));
    if ((claimed_[cluster / 8] & bit) != 0) return false;
    claimed_[cluster / 8] |= bit;
    return true;
  }
  // On larger volumes a sorted list takes the bitmap's place, so memory grows with the clusters
  // claimed instead of with the volume.
  const auto at = std::lower_bound(claimedList_.begin(), claimedList_.end(), cluster);
  if (at != claimedList_.end() && *at == cluster) return false;
  claimedList_.insert(at, cluster);
  return true;
}

void FatVolume::ForgetClaims() {
  claimed_.clear();
  claimedList_.clear();
}

// Cluster 0 stands for the fixed root area of FAT12 and FAT16, which lies outside the numbered
// clusters.
FatDirectory FatVolume::Root() const {
  FatDirectory root;
  root.cluster = geometry_.type == FatType::kFat32 ? geometry_.rootCluster : 0;
  return root;
}

// Steps from `parent` into the directory `entry` names, recording the clusters on the way down
// from the root. `directory` is written after the checks have passed.
int FatVolume::OpenDirectory(const FatDirectory& parent, const FatEntry& entry,
                             FatDirectory& directory) {
  if (!entry.IsDirectory()) return kFatNotDirectory;
  const std::uint32_t root = Root().cluster;
  // A \"..\" entry that leads to the root holds 0, on FAT32 too, so 0 is read as the root.
  const std::uint32_t target = entry.firstCluster == 0 ? root : entry.firstCluster;
  // Refuses a step to the parent itself, the root or a directory further up, which also stops
  // \".\" and \"..\" from being entered. Without it a walk down the tree could go round for ever;
  // the depth limit bounds the rest.
  if (target == parent.cluster || target == root ||
      std::find(parent.ancestors.begin(), parent.ancestors.end(), target) !=
          parent.ancestors.end() ||
      parent.ancestors.size() + 1 >= kMaxFatDirectoryDepth) {
    return kFatDirectoryLoops;
  }
  std::uint32_t clusters = 0;
  const int status = CheckChain(target, 0, true, clusters);
  if (status != kStatusOk) return status;
  directory.ancestors = parent.ancestors;
  directory.ancestors.push_back(parent.cluster);
  directory.cluster = target;
  return kStatusOk;
}

int FatVolume::OpenRoot(FatDirectory& root) {
  root = Root();
  if (geometry_.type != FatType::kFat32) return kStatusOk;
  std::uint32_t clusters = 0;
  return CheckChain(root.cluster, 0, true, clusters);
}

// Takes the path name by name from the root. For A/B.TXT it finds A, opens it as the new directory
// and finds B.TXT there, so `parent` ends as A. `entry` also carries the step in between and may
// have changed when the lookup fails.
int FatVolume::Lookup(std::string_view path, FatEntry& entry, FatDirectory& parent) {
  FatDirectory directory;
  const int rootStatus = OpenRoot(directory);
  if (rootStatus != kStatusOk) return rootStatus;
  std::size_t at = 0;
  bool any = false;
  while (at < path.size()) {
    std::size_t end = path.find_first_of("\\/", at);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view name = path.substr(at, end - at);
    at = end + 1;
    // Leading, doubled and trailing separators add nothing: \\A//B is the same as A/B.
    if (name.empty()) continue;
    if (any) {
      // The previous name must be a directory to go on.
      FatDirectory next;
      const int status = OpenDirectory(directory, entry, next);
      if (status != kStatusOk) return status;
      directory = std::move(next);
    }
    FatDirectoryReader reader(*this, directory);
    FatEntry candidate;
    int status = kStatusOk;
    bool found = false;
    while ((status = reader.Next(candidate)) == kStatusOk) {
      if (candidate.IsVolumeLabel()) continue;
      if (SameName(candidate.dosName, name) ||
          (!candidate.longName.empty() && SameName(candidate.longName, name))) {
        found = true;
        break;
      }
    }
    // Reaching the end of the directory means the name is not there; other codes are read failures
    // and are passed on as they are.
    if (!found) return status == kStatusEndOfFile ? kStatusNotFound : status;
    entry = std::move(candidate);
    any = true;
  }
  // An empty path or one of separators alone means the root, which has no entry to give.
  if (!any) return kStatusNotFound;
  parent = std::move(directory);
  return kStatusOk;
}

FatDirectoryReader::FatDirectoryReader(FatVolume& volume, const FatDirectory& directory)
    : volume_(volume),
      fixedRoot_(directory.cluster == 0 && volume.Geometry().type != FatType::kFat32),
      current_(directory.cluster) {}

// Copies the 32-byte slot at `index_`, loading the piece or cluster around it when the buffer
// holds another. Slots must be asked for in order, because a new cluster is reached by following a
// single link from the current one.
int FatDirectoryReader::ReadSlot(std::uint8_t* slot) {
  const FatGeometry& geometry = volume_.Geometry();
  const std::uint64_t offset = index_ * 32;
  if (fixedRoot_) {
    if (index_ >= geometry.rootEntries) return kStatusEndOfFile;
    const std::uint64_t piece = 4096;
    const std::uint64_t start = offset / piece * piece;
    if (bufferStart_ != start) {
      const std::uint64_t rootBytes = std::uint64_t{geometry.rootEntries} * 32;
      // The last piece is cut to the root area: 112 entries make one piece of 3584 bytes, 512
      // entries four of 4096.
      buffer_.resize(static_cast<std::size_t>(std::min(piece, rootBytes - start)));
      const int status =
          ReadExact(volume_.Source(), geometry.rootOffset + start, buffer_.data(), buffer_.size());
      if (status != kStatusOk) return status;
      bufferStart_ = start;
    }
    std::memcpy(slot, buffer_.data() + (offset - start), 32);
    return kStatusOk;
  }
  if (offset >= kMaxFatDirectoryBytes) return kStatusEndOfFile;
  const std::uint64_t start = offset / geometry.clusterSize * geometry.clusterSize;
  if (bufferStart_ != start) {
    // All ones means that nothing is loaded yet, and then `current_` is already the cluster
    // wanted. Otherwise the reader has run off its end and moves on by one.
    if (bufferStart_ != ~std::uint64_t{0}) {
      // The chain was checked when the directory was opened.
      std::uint32_t next = 0;
      const int status = volume_.FatEntryOf(current_, next);
      if (status != kStatusOk) return status;
      if (!volume_.IsDataCluster(next)) return kStatusEndOfFile;
      current_ = next;
    } else if (!volume_.IsDataCluster(current_)) {
      return kFatChainLeavesFat;
    }
    buffer_.resize(geometry.clusterSize);
    const int status = ReadExact(volume_.Source(), volume_.ClusterOffset(current_), buffer_.data(),
                                 buffer_.size());
    if (status != kStatusOk) return status;
    bufferStart_ = start;
  }
  std::memcpy(slot, buffer_.data() + (offset - start), 32);
  return kStatusOk;
}

// Gives the next entry in use, with its long name where the parts in front of it fit. After the
// end or a failure the reader is done and later calls give kStatusEndOfFile; it can't retry, since
// `current_` may already have moved on.
int FatDirectoryReader::Next(FatEntry& entry) {
  std::uint8_t slot[32];
  while (!done_) {
    const int status = ReadSlot(slot);
    if (status == kStatusEndOfFile) break;
    if (status != kStatusOk) {
      done_ = true;
      return status;
    }
    ++index_;
    // A first byte of 0 marks the end of the directory; what follows was not used and may hold
    // anything.
    if (slot[0] == 0x00) break;
    if (slot[0] == 0xE5) {
      // Parts gathered so far cannot belong to an entry behind a deleted one.
      nameParts_ = 0;
      continue;
    }
    const std::uint8_t attributes = slot[11];
    if ((attributes & 0x3F) == 0x0F) {
      // A long-name part: the last part comes first, numbered down to 1.
      const int order = slot[0] & 0x1F;
      // Bit 0x40 marks the part stored first. A name of three parts comes as 0x43, 0x02, 0x01 and
      // then its short entry; 20 parts of 13 units give the bound of 260.
      if ((slot[0] & 0x40) != 0) {
        if (order == 0 || order > 20) {
          nameParts_ = 0;
          continue;
        }
        expected_ = order;
        nameParts_ = order;
        checksum_ = slot[13];
        name_.fill(0);
      } else if (nameParts_ == 0 || order == 0 || order != expected_ - 1 || slot[13] != checksum_) {
        // Out of turn, or a part 0 after part 1, which has no place in
        // the name.
        nameParts_ = 0;
        continue;
      } else {
        expected_ = order;
      }
      // The 13 units lie in three groups around the attribute, type and checksum bytes at 11 to 13
      // and the cluster field at 26.
      static constexpr int kUnitOffsets[13] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
      for (int i = 0; i < 13; ++i) {
        // Part 1 fills units 0 to 12, part 2 units 13 to 25, so the parts land in reading order
        // although they arrive backwards.
        name_[static_cast<std::size_t>((order - 1) * 13 + i)] = Le16(slot + kUnitOffsets[i]);
      }
      continue;
    }
    entry = FatEntry{};
    entry.dosName = DosName(slot);
    // The long name counts only when the parts came down to 1 and the checksum fits this short
    // name. A program that knows only short names can leave parts behind that belong to another
    // entry.
    if (nameParts_ > 0 && expected_ == 1 && ShortNameChecksum(slot) == checksum_) {
      entry.longName = Utf16ToUtf8(name_.data(), static_cast<std::size_t>(nameParts_) * 13);
    }
    nameParts_ = 0;
    entry.attributes = attributes;
    entry.time = Le16(slot + 22);
    entry.date = Le16(slot + 24);
    entry.size = Le32(slot + 28);
    entry.firstCluster = Le16(slot + 26);
    // Bytes 20 and 21 are the high half of the cluster number on FAT32 only, so on other types
    // they are left out.
    if (volume_.Geometry().type == FatType::kFat32) {
      entry.firstCluster |= static_cast<std::uint32_t>(Le16(slot + 20)) << 16;
    }
    return kStatusOk;
  }
  done_ = true;
  return kStatusEndOfFile;
}

int FatFile::Open(FatVolume& volume, const FatEntry& entry) {
  // Cleared first, so that after a failed Open ReadAt refuses instead of reading the file opened
  // before.
  volume_ = nullptr;
  if (entry.IsDirectory()) return kFatIsDirectory;
  std::uint32_t clusters = 0;
  const int status = volume.CheckChain(entry.firstCluster, entry.size, false, clusters);
  if (status != kStatusOk) return status;
  volume_ = &volume;
  first_ = entry.firstCluster;
  size_ = entry.size;
  index_ = 0;
  // 0 means no position yet; the first read starts from `first_`.
  cluster_ = 0;
  return kStatusOk;
}

// Reads at any offset, keeping the last cluster used and its index so that reading onward needs no
// walk from the start. At or past the end it gives 0 bytes and kStatusOk; on failure `got` counts
// the pieces completed.
int FatFile::ReadAt(std::uint64_t offset, void* buffer, std::size_t size, std::size_t& got) {
  got = 0;
  if (volume_ == nullptr) return kContainerDamaged;
  if (offset >= size_ || size == 0) return kStatusOk;
  // Compared by subtraction, so that a large offset and size cannot overflow a sum.
  if (size > size_ - offset) size = static_cast<std::size_t>(size_ - offset);
  const std::uint64_t clusterSize = volume_->Geometry().clusterSize;
  auto* out = static_cast<std::uint8_t*>(buffer);
  while (got < size) {
    const std::uint64_t at = offset + got;
    const std::uint32_t wanted = static_cast<std::uint32_t>(at / clusterSize);
    // Links lead forward only, so going back means starting again at the first cluster.
    if (cluster_ == 0 || wanted < index_) {
      cluster_ = first_;
      index_ = 0;
    }
    while (index_ < wanted) {
      std::uint32_t next = 0;
      const int status = volume_->FatEntryOf(cluster_, next);
      if (status != kStatusOk) return status;
      if (!volume_->IsDataCluster(next)) return kFatSizePastChain;
      cluster_ = next;
      ++index_;
    }
    // Clusters that follow each other on disk are read in one piece.
    const std::uint64_t within = at % clusterSize;
    std::uint64_t run = clusterSize - within;
    std::uint32_t last = cluster_;
    std::uint32_t lastIndex = index_;
    // With clusters 10, 11, 12, 20 of 2048 bytes a read of 8192 takes 10 to 12 as one piece of
    // 6144 bytes and then 20 on its own. A FAT error just ends the run here; the walk above meets
    // it again if more is needed.
    while (run < size - got) {
      std::uint32_t next = 0;
      const int status = volume_->FatEntryOf(last, next);
      if (status != kStatusOk || next != last + 1) break;
      last = next;
      ++lastIndex;
      run += clusterSize;
    }
    const std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(run, size - got));
    std::size_t read = 0;
    const int status =
        volume_->Source().ReadAt(volume_->ClusterOffset(cluster_) + within, out + got, piece, read);
    if (status != kStatusOk) return status;
    // The size is already cut to the file's, so a short read means that the image ends too early.
    if (read != piece) return kContainerDamaged;
    got += piece;
    // The position is now the cluster of the last byte read. After the run above it is cluster 12
    // with index 2, and the next turn wants index 3, one link on.
    cluster_ = last;
    index_ = lastIndex;
  }
  return kStatusOk;
}

}  // namespace velor
