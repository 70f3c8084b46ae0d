// Reads every file of a disk image or every entry of an archive through the
// container readers, in 64 KiB pieces into one buffer, as the walk will:
// the measure beside velor_read_floor over the same files in a host
// directory, and beside bsdtar -xOf for an archive.
//
//   velor_read_container <image or archive>
//
// Prints the number of files and bytes read.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "disk/byte_source.h"
#include "disk/container.h"
#include "disk/fat_volume.h"
#ifdef VELOR_HAVE_ARCHIVE
#include "archive/archive_reader.h"
#include "archive/linked_archive_api.h"
#endif

namespace {

using namespace velor;

constexpr std::size_t kPiece = 64 << 10;
// Shared by the volume walk and the archive loop, so each piece overwrites the one before and no
// file needs memory of its own size.
alignas(64) char buffer[kPiece];

// Borrows the descriptor and does not close it, so main must keep it open until the last read
// through any slice or reader on top.
class HostFileSource final : public ByteSource {
 public:
  HostFileSource(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
  std::uint64_t Size() const override { return size_; }
  int ReadAt(std::uint64_t offset, void* out, std::size_t size, std::size_t& got) override {
    got = 0;
    // pread may return less than asked, so the loop goes on until the request is full or the file
    // ends. A short read at the end is still kStatusOk: with 100,000 bytes, 65,536 asked at offset
    // 65,536 gives got = 34,464.
    while (got < size) {
      const ssize_t n =
          ::pread(fd_, static_cast<char*>(out) + got, size - got, static_cast<off_t>(offset + got));
      if (n < 0) return kStatusOtherBase + 5;
      if (n == 0) break;
      got += static_cast<std::size_t>(n);
    }
    return kStatusOk;
  }

 private:
  int fd_;
  std::uint64_t size_;
};

struct Totals {
  std::uint64_t files = 0;
  std::uint64_t bytes = 0;
  // Counts volumes that do not open as well as single files and archive entries.
  std::uint64_t unreadable = 0;
};

void WalkVolume(ByteSource& source, Totals& totals) {
  FatVolume volume;
  FatDirectory root;
  if (volume.Open(source) != kStatusOk || volume.OpenRoot(root) != kStatusOk) {
    ++totals.unreadable;
    return;
  }
  // An explicit stack instead of recursion, so the depth of the tree on the image does not use up
  // the call stack. Directories come off last in, first out.
  std::vector<FatDirectory> pending{root};
  volume.ClaimChain(root.cluster);
  while (!pending.empty()) {
    const FatDirectory directory = pending.back();
    pending.pop_back();
    FatDirectoryReader reader(volume, directory);
    FatEntry entry;
    while (reader.Next(entry) == kStatusOk) {
      // The dot entries lead back to the directory itself and its parent; following them would
      // walk the same directories again.
      if (entry.IsVolumeLabel() || entry.dosName == "." || entry.dosName == "..") continue;
      if (entry.IsDirectory()) {
        FatDirectory child;
        // A child is pushed only if its chain could be claimed, which keeps a directory already
        // claimed from being queued a second time.
        if (volume.OpenDirectory(directory, entry, child) == kStatusOk &&
            volume.ClaimChain(child.cluster)) {
          pending.push_back(child);
        }
        continue;
      }
      FatFile file;
      // An empty FAT file has first cluster 0 and so no chain to claim.
      if ((entry.firstCluster != 0 && !volume.ClaimChain(entry.firstCluster)) ||
          file.Open(volume, entry) != kStatusOk) {
        ++totals.unreadable;
        continue;
      }
      std::uint64_t at = 0;
      std::size_t got = 0;
      while (at < file.Size() && file.ReadAt(at, buffer, kPiece, got) == kStatusOk && got > 0) {
        at += got;
      }
      ++totals.files;
      totals.bytes += at;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: velor_read_container <image or archive>\n");
    return 2;
  }
  const int fd = ::open(argv[1], O_RDONLY);
  struct stat info {};
  if (fd < 0 || ::fstat(fd, &info) != 0) {
    std::perror(argv[1]);
    return 1;
  }
  HostFileSource source(fd, static_cast<std::uint64_t>(info.st_size));
  ContainerInfo container;
  if (IdentifyContainer(source, container) != kStatusOk) return 1;
  Totals totals;
  // The slice starts at 0, so it only cuts off what follows dataSize, such as the footer of a
  // fixed VHD.
  SliceSource data(source, 0, container.dataSize);
  const ContainerKind kind =
      container.kind == ContainerKind::kFixedVhd ? container.inner : container.kind;
  if (kind == ContainerKind::kFatVolume) {
    WalkVolume(data, totals);
  } else if (kind == ContainerKind::kMbrDisk) {
    std::vector<Partition> partitions;
    ReadPartitions(data, partitions);
    for (const Partition& partition : partitions) {
      if (partition.status != kStatusOk) continue;
      // Within the slice, offset 0 is the partition's first byte, so WalkVolume treats it like a
      // bare volume image.
      SliceSource volume(data, partition.offset, partition.size);
      WalkVolume(volume, totals);
    }
  } else {
#ifdef VELOR_HAVE_ARCHIVE
    ArchiveReader reader(LinkedArchiveApi());
    if (reader.Open(source) != kStatusOk) return 1;
    ArchiveEntry entry;
    while (reader.Next(entry) == kStatusOk) {
      if (entry.isDirectory) continue;
      std::size_t got = 0;
      int status = kStatusOk;
      // A read that succeeds with got = 0 ends the entry; status outlives the loop to tell that
      // end from a failure.
      while ((status = reader.Read(buffer, kPiece, got)) == kStatusOk && got > 0) {
        totals.bytes += got;
      }
      if (status != kStatusOk) ++totals.unreadable;
      ++totals.files;
    }
#else
    return 1;
#endif
  }
  std::printf("%llu files, %llu bytes, %llu unreadable\n",
              static_cast<unsigned long long>(totals.files),
              static_cast<unsigned long long>(totals.bytes),
              static_cast<unsigned long long>(totals.unreadable));
  ::close(fd);
  return 0;
}
