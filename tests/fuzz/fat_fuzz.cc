// Fuzzes the disk image readers: the input is an image (a FAT volume, an
// MBR disk or a VHD, fixed or dynamic). Every volume found is walked whole, claiming each
// chain, and every file whose chain checks out must read back exactly what
// an independent walk of its clusters gives, at any offset. The walk must
// end with each directory visited once, and the bytes the readers take
// from the image must stay within a small multiple of its size.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "disk/byte_source.h"
#include "disk/container.h"
#include "disk/dynamic_vhd.h"
#include "disk/fat_volume.h"
#include "fuzz/fuzz_files.h"

namespace {

using namespace velor;

// Counts the bytes read through it.
class CountingSource final : public ByteSource {
 public:
  explicit CountingSource(ByteSource& base) : base_(base) {}
  std::uint64_t Size() const override { return base_.Size(); }
  int ReadAt(std::uint64_t offset, void* buffer, std::size_t size, std::size_t& got) override {
    const int status = base_.ReadAt(offset, buffer, size, got);
    read += got;
    return status;
  }
  std::uint64_t read = 0;

 private:
  ByteSource& base_;
};

// The file's bytes by following its chain here, apart from the reader's
// own code for reading files.
std::string ModelRead(FatVolume& volume, ByteSource& image, const FatEntry& entry) {
  std::string bytes;
  const std::uint32_t clusterSize = volume.Geometry().clusterSize;
  std::uint32_t cluster = entry.firstCluster;
  while (bytes.size() < entry.size) {
    FUZZ_CHECK(volume.IsDataCluster(cluster));
    std::string piece(clusterSize, '\0');
    std::size_t got = 0;
    FUZZ_CHECK(image.ReadAt(volume.ClusterOffset(cluster), piece.data(), clusterSize, got) ==
               kStatusOk);
    bytes += piece.substr(0, got);
    if (got < clusterSize) break;
    std::uint32_t next = 0;
    FUZZ_CHECK(volume.FatEntryOf(cluster, next) == kStatusOk);
    cluster = next;
  }
  if (bytes.size() > entry.size) bytes.resize(entry.size);
  return bytes;
}

void WalkVolume(ByteSource& volumeSource, ByteSource& model, std::uint64_t& files) {
  FatVolume volume;
  if (volume.Open(volumeSource) != kStatusOk) return;
  FatDirectory root;
  if (volume.OpenRoot(root) != kStatusOk) return;
  std::set<std::uint32_t> visited;
  std::vector<FatDirectory> pending{root};
  FUZZ_CHECK(volume.ClaimChain(root.cluster) || root.cluster == 0);
  while (!pending.empty()) {
    const FatDirectory directory = pending.back();
    pending.pop_back();
    FUZZ_CHECK(visited.insert(directory.cluster).second);
    FUZZ_CHECK(directory.ancestors.size() < kMaxFatDirectoryDepth);
    FatDirectoryReader reader(volume, directory);
    FatEntry entry;
    std::uint64_t listed = 0;
    int status = kStatusOk;
    while ((status = reader.Next(entry)) == kStatusOk) {
      FUZZ_CHECK(++listed <= 65536);
      FUZZ_CHECK(entry.dosName.size() <= 12);
      if (entry.IsVolumeLabel() || entry.dosName == "." || entry.dosName == "..") continue;
      if (entry.IsDirectory()) {
        FatDirectory child;
        if (volume.OpenDirectory(directory, entry, child) != kStatusOk) continue;
        FUZZ_CHECK(child.cluster != directory.cluster);
        if (volume.ClaimChain(child.cluster)) pending.push_back(child);
        continue;
      }
      if (entry.firstCluster != 0 && !volume.ClaimChain(entry.firstCluster)) continue;
      FatFile file;
      if (file.Open(volume, entry) != kStatusOk) continue;
      ++files;
      std::string bytes(entry.size, '\0');
      std::size_t got = 0;
      const int read = file.ReadAt(0, bytes.data(), bytes.size(), got);
      if (read != kStatusOk) {
        // Only a file that runs past the image's end may fail to read.
        FUZZ_CHECK(read == kContainerDamaged);
        continue;
      }
      FUZZ_CHECK(got == entry.size);
      const std::string expected = ModelRead(volume, model, entry);
      FUZZ_CHECK(bytes == expected);
      // A read in the middle, after the whole: back to an earlier cluster.
      if (entry.size > 2) {
        const std::size_t offset = entry.size / 3;
        std::string part(entry.size / 2, '\0');
        FUZZ_CHECK(file.ReadAt(offset, part.data(), part.size(), got) == kStatusOk);
        FUZZ_CHECK(part == expected.substr(offset, part.size()));
      }
    }
    FUZZ_CHECK(status == kStatusEndOfFile || status >= kContainerStatusBase || status == kStatusOk);
  }
}

// Reads of the disk at a few places and of a few sizes, across blocks,
// agree with one read of the whole stretch, and end at the disk's end.
void CheckVhdReads(DynamicVhdSource& vhd, ByteSource& image) {
  const std::uint64_t size = vhd.Size();
  const std::uint64_t stretch = std::min<std::uint64_t>(size, 3 * image.Size() + 4096);
  std::string whole(static_cast<std::size_t>(stretch), '\0');
  std::size_t got = 0;
  if (vhd.ReadAt(0, whole.data(), whole.size(), got) != kStatusOk) return;
  FUZZ_CHECK(got == whole.size());
  for (const std::uint64_t at : {std::uint64_t{1}, stretch / 3, stretch / 2 + 7}) {
    if (at >= stretch) continue;
    std::string part(static_cast<std::size_t>(std::min<std::uint64_t>(stretch - at, 5000)), 'x');
    FUZZ_CHECK(vhd.ReadAt(at, part.data(), part.size(), got) == kStatusOk);
    FUZZ_CHECK(got == part.size());
    FUZZ_CHECK(part == whole.substr(static_cast<std::size_t>(at), part.size()));
  }
  char past[8];
  FUZZ_CHECK(vhd.ReadAt(size, past, sizeof past, got) == kStatusOk && got == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  MemoryByteSource image(data, size);
  CountingSource counted(image);
  ContainerInfo info;
  FUZZ_CHECK(IdentifyContainer(counted, info) == kStatusOk);
  // A dynamic VHD's disk comes through its table, the model's through a
  // reader of its own over the image; a fixed one's is the image without
  // its footer.
  DynamicVhdSource countedVhd(counted);
  DynamicVhdSource imageVhd(image);
  const bool dynamic = info.kind == ContainerKind::kDynamicVhd;
  if (dynamic) {
    const int opened = countedVhd.Open();
    FUZZ_CHECK(opened == kStatusOk || opened >= kContainerStatusBase);
    if (opened != kStatusOk) return 0;
    FUZZ_CHECK(imageVhd.Open() == kStatusOk);
    FUZZ_CHECK(countedVhd.Size() == info.dataSize);
    CheckVhdReads(countedVhd, image);
  }
  SliceSource disk(dynamic ? static_cast<ByteSource&>(countedVhd) : counted, 0, info.dataSize);
  SliceSource model(dynamic ? static_cast<ByteSource&>(imageVhd) : image, 0, info.dataSize);
  const ContainerKind kind =
      info.kind == ContainerKind::kFixedVhd || dynamic ? info.inner : info.kind;
  std::uint64_t files = 0;
  if (kind == ContainerKind::kFatVolume) {
    WalkVolume(disk, model, files);
  } else if (kind == ContainerKind::kMbrDisk) {
    std::vector<Partition> partitions;
    const int status = ReadPartitions(disk, partitions);
    FUZZ_CHECK(status == kStatusOk || status == kContainerDamaged);
    FUZZ_CHECK(partitions.size() <= 4 + kMaxLogicalPartitions);
    for (const Partition& partition : partitions) {
      if (partition.status != kStatusOk) continue;
      FUZZ_CHECK(partition.offset + partition.size <= info.dataSize);
      SliceSource volume(disk, partition.offset, partition.size);
      SliceSource volumeModel(model, partition.offset, partition.size);
      WalkVolume(volume, volumeModel, files);
    }
    // Partitions that are listed as readable do not overlap.
    for (std::size_t i = 0; i < partitions.size(); ++i) {
      for (std::size_t j = i + 1; j < partitions.size(); ++j) {
        const Partition& a = partitions[i];
        const Partition& b = partitions[j];
        if (a.status == kStatusOk && b.status == kStatusOk) {
          FUZZ_CHECK(a.offset + a.size <= b.offset || b.offset + b.size <= a.offset);
        }
      }
    }
  }
  // Each cluster is read once for its file, the FAT once, the directories
  // once; the rest is boot sectors, partition tables and cache misses.
  FUZZ_CHECK(counted.read <= 8 * std::uint64_t{size} + (1 << 20));
  return 0;
}
