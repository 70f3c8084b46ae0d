/*
 * Checks how images are recognised and how partitions are listed, on disks built in memory. Two
 * tests format real FAT volumes with mkfs.fat and mtools and read files back through the whole
 * path from IdentifyContainer and ReadPartitions to FatVolume and FatFile; they are skipped where
 * the tools are missing. The third writes bare partition sectors into a small disk of zeros and
 * compares the result and the partitions' statuses with a list of cases.
 */
#include "disk/container.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "disk/fat_volume.h"
#include "support/disk_images.h"
#include "support/temp_dir.h"

namespace velor {
namespace {

using testing::HaveFatTools;
using testing::PartitionEntry;
using testing::PutPartitionSector;
using testing::ReadHostFile;
using testing::Shell;
using testing::TempDir;
using testing::VhdFooter;
using testing::WriteHostFile;

// Hands over a pointer and a size, so the tests keep `bytes` in a named variable that outlives the
// source.
MemoryByteSource SourceOf(const std::string& bytes) {
  return MemoryByteSource(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

// 2048 sectors of 512 bytes, so `18 * kMiB` is the sector at 18 MiB.
constexpr std::uint32_t kMiB = 2048;  // sectors

// A hard disk of 120 MiB: P1 a FAT16 volume at 1 MiB, P2 a FAT32 volume at
// 18 MiB, and in an extended partition from 60 MiB two logical FAT16
// volumes. Each volume holds a file named after its partition.
struct Disk {
  std::string bytes;
  std::vector<PartitionEntry> primary;
};

// Formats each volume as a file of its own, copies a small text file into it and lays the image
// over the zeros of the disk; the partition sectors are written last. False when one of the tools
// fails.
bool MakeDisk(const TempDir& dir, Disk& disk) {
  struct Volume {
    const char* options;
    std::uint32_t start;
    std::uint32_t sectors;
    std::uint8_t type;
  };
  // The starts are absolute, so the logical volumes stand 1 MiB behind their records at 60 and 78
  // MiB. The FAT32 volume needs one sector per cluster: its 81,920 sectors then give more than the
  // 65,525 clusters from which the reader takes a volume for FAT32, while two sectors per cluster
  // would give about 40,000.
  const Volume volumes[] = {{"-F 16", 1 * kMiB, 16 * kMiB, 0x06},
                            {"-F 32 -s 1", 18 * kMiB, 40 * kMiB, 0x0C},
                            {"-F 16", 61 * kMiB, 16 * kMiB, 0x06},
                            {"-F 16", 79 * kMiB, 20 * kMiB, 0x0E}};
  disk.bytes.assign(std::size_t{120} * kMiB * 512, '\0');
  int number = 0;
  for (const Volume& volume : volumes) {
    ++number;
    const std::string name = "p" + std::to_string(number);
    WriteHostFile(dir.Host("f"), "partition " + std::to_string(number));
    // mkfs.fat takes the size in blocks of 1024 bytes, hence half the sectors: 16 MiB is 32,768
    // sectors or 16,384 blocks.
    if (!Shell("mkfs.fat -C " + std::string(volume.options) + " " + name + " " +
                   std::to_string(volume.sectors / 2),
               dir.path()) ||
        !Shell("mcopy -i " + name + " f ::/PART" + std::to_string(number) + ".TXT", dir.path())) {
      return false;
    }
    const std::string image = ReadHostFile(dir.Host(name));
    disk.bytes.replace(std::size_t{volume.start} * 512, image.size(), image);
  }
  disk.primary = {
      {0x06, 1 * kMiB, 16 * kMiB}, {0x0C, 18 * kMiB, 40 * kMiB}, {0x05, 60 * kMiB, 60 * kMiB}};
  PutPartitionSector(disk.bytes, 0, disk.primary);
  // The extended boot records: the first at the extended partition's start,
  // the second 18 MiB in.
  PutPartitionSector(disk.bytes, std::uint64_t{60} * kMiB * 512,
                     {{0x06, 1 * kMiB, 16 * kMiB}, {0x05, 18 * kMiB, 21 * kMiB}});
  // This record has no link, which ends the chain; its partition starts at 78 + 1 = 79 MiB.
  PutPartitionSector(disk.bytes, std::uint64_t{78} * kMiB * 512, {{0x0E, 1 * kMiB, 20 * kMiB}});
  return true;
}

// Opens the volume, looks the path up and reads the file in one call. The first step that fails
// puts its code in `status` and gives an empty string.
std::string ReadFile(ByteSource& volumeSource, const std::string& path, int& status) {
  FatVolume volume;
  status = volume.Open(volumeSource);
  if (status != kStatusOk) return {};
  FatEntry entry;
  FatDirectory parent;
  status = volume.Lookup(path, entry, parent);
  if (status != kStatusOk) return {};
  FatFile file;
  status = file.Open(volume, entry);
  if (status != kStatusOk) return {};
  std::string bytes(file.Size(), '\0');
  std::size_t got = 0;
  status = file.ReadAt(0, bytes.data(), bytes.size(), got);
  return bytes.substr(0, got);
}

// Every partition in table order, primaries first and the logical ones in
// the order of their chain, each a FAT volume that reads.
TEST(Partitions, ListsPrimaryAndLogicalPartitionsInTableOrder) {
  if (!HaveFatTools()) GTEST_SKIP() << "mkfs.fat or mtools are not installed";
  TempDir dir;
  Disk disk;
  ASSERT_TRUE(MakeDisk(dir, disk));
  MemoryByteSource source = SourceOf(disk.bytes);
  ContainerInfo info;
  ASSERT_EQ(IdentifyContainer(source, info), kStatusOk);
  EXPECT_EQ(info.kind, ContainerKind::kMbrDisk);
  std::vector<Partition> partitions;
  ASSERT_EQ(ReadPartitions(source, partitions), kStatusOk);
  ASSERT_EQ(partitions.size(), 4u);
  // The third table entry is the extended one. Its logical partitions take its place as slots 5
  // and 6, so slot 3 does not appear.
  const int slots[] = {1, 2, 5, 6};
  const std::uint64_t starts[] = {1, 18, 61, 79};
  for (std::size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(partitions[i].slot, slots[i]);
    EXPECT_EQ(partitions[i].logical, i >= 2);
    EXPECT_EQ(partitions[i].offset, starts[i] * kMiB * 512);
    EXPECT_EQ(partitions[i].status, kStatusOk);
    EXPECT_TRUE(partitions[i].IsFatType());
    // The slice turns the partition's first byte into offset 0, where the FAT reader looks for the
    // boot sector.
    SliceSource slice(source, partitions[i].offset, partitions[i].size);
    ContainerInfo inner;
    ASSERT_EQ(IdentifyContainer(slice, inner), kStatusOk);
    EXPECT_EQ(inner.kind, ContainerKind::kFatVolume);
    int status = 0;
    EXPECT_EQ(ReadFile(slice, "PART" + std::to_string(i + 1) + ".TXT", status),
              "partition " + std::to_string(i + 1));
    EXPECT_EQ(status, kStatusOk);
  }
}

// A fixed VHD is its disk with a footer; a dynamic one is named as such;
// a floppy is a volume even though its boot sector ends in 55 AA.
TEST(Containers, TellsVolumesDisksAndVhdsApart) {
  if (!HaveFatTools()) GTEST_SKIP() << "mkfs.fat or mtools are not installed";
  TempDir dir;
  Disk disk;
  ASSERT_TRUE(MakeDisk(dir, disk));
  std::string vhd = disk.bytes + VhdFooter(disk.bytes.size(), 2);
  MemoryByteSource vhdSource = SourceOf(vhd);
  ContainerInfo info;
  ASSERT_EQ(IdentifyContainer(vhdSource, info), kStatusOk);
  EXPECT_EQ(info.kind, ContainerKind::kFixedVhd);
  EXPECT_EQ(info.inner, ContainerKind::kMbrDisk);
  EXPECT_EQ(info.dataSize, disk.bytes.size());
  SliceSource data(vhdSource, 0, info.dataSize);
  std::vector<Partition> partitions;
  ASSERT_EQ(ReadPartitions(data, partitions), kStatusOk);
  ASSERT_EQ(partitions.size(), 4u);
  SliceSource last(data, partitions[3].offset, partitions[3].size);
  int status = 0;
  EXPECT_EQ(ReadFile(last, "PART4.TXT", status), "partition 4");

  // The 4096 zero bytes hold no dynamic header, so opening the disk fails; the footer's type alone
  // must be enough to name the kind.
  std::string dynamic = std::string(4096, '\0') + VhdFooter(1 << 20, 3);
  MemoryByteSource dynamicSource = SourceOf(dynamic);
  ASSERT_EQ(IdentifyContainer(dynamicSource, info), kStatusOk);
  EXPECT_EQ(info.kind, ContainerKind::kDynamicVhd);

  ASSERT_TRUE(Shell("mkfs.fat -C floppy 1440", dir.path()));
  const std::string floppy = ReadHostFile(dir.Host("floppy"));
  // Makes sure the floppy really has the ending a partition table has too, or the next check would
  // prove little.
  ASSERT_EQ(static_cast<unsigned char>(floppy[510]), 0x55);
  MemoryByteSource floppySource = SourceOf(floppy);
  ASSERT_EQ(IdentifyContainer(floppySource, info), kStatusOk);
  EXPECT_EQ(info.kind, ContainerKind::kFatVolume);
  const std::string floppyVhd = floppy + VhdFooter(floppy.size(), 2);
  MemoryByteSource floppyVhdSource = SourceOf(floppyVhd);
  ASSERT_EQ(IdentifyContainer(floppyVhdSource, info), kStatusOk);
  EXPECT_EQ(info.kind, ContainerKind::kFixedVhd);
  EXPECT_EQ(info.inner, ContainerKind::kFatVolume);

  // Text has no jump byte at the start, no 55 AA at byte 510 and no footer, and its size is not
  // that of an old floppy.
  const std::string text(100000, 'x');
  MemoryByteSource textSource = SourceOf(text);
  ASSERT_EQ(IdentifyContainer(textSource, info), kStatusOk);
  EXPECT_EQ(info.kind, ContainerKind::kNone);
}

// Damaged partition tables: the partitions that hold are still listed, the
// others carry a status, and a looping chain ends.
TEST(Partitions, DamagedTablesNameWhatCannotBeRead) {
  struct Case {
    const char* name;
    std::vector<PartitionEntry> primary;
    std::function<void(std::string&)> records;
    int result;
    std::vector<int> statuses;  // per listed partition, 0 or kContainerDamaged
  };
  constexpr std::uint64_t kExt = std::uint64_t{100} * 512;
  // Sectors on a disk of 400. Overlap: 10..110 and 50..150 collide, 200..210 stands clear. Past
  // the end: 120 + 1000 is beyond 400. These concern single partitions, so the result stays
  // kStatusOk; it turns to damage when a chain breaks off.
  const std::vector<Case> cases = {
      {"overlapping primaries",
       {{0x06, 10, 100}, {0x06, 50, 100}, {0x06, 200, 10}},
       nullptr,
       kStatusOk,
       {kContainerDamaged, kContainerDamaged, kStatusOk}},
      {"partition past the disk's end",
       {{0x06, 10, 100}, {0x06, 120, 1000}},
       nullptr,
       kStatusOk,
       {kStatusOk, kContainerDamaged}},
      {"partition at sector 0", {{0x06, 0, 10}}, nullptr, kStatusOk, {kContainerDamaged}},
      {"extended chain that loops to itself",
       {{0x05, 100, 100}},
       [](std::string& disk) {
         // Link 0 is relative to the extended partition's start, so the next record is sector 100
         // again.
         PutPartitionSector(disk, kExt, {{0x06, 1, 10}, {0x05, 0, 100}});
       },
       kContainerDamaged,
       {kStatusOk}},
      {"extended chain that loops back",
       {{0x05, 100, 100}},
       [](std::string& disk) {
         // The first record links to sector 120 and that one back to 100; the logical partitions
         // at 101 and 121 are both listed before the loop shows.
         PutPartitionSector(disk, kExt, {{0x06, 1, 10}, {0x05, 20, 30}});
         PutPartitionSector(disk, kExt + 20 * 512, {{0x06, 1, 10}, {0x05, 0, 10}});
       },
       kContainerDamaged,
       {kStatusOk, kStatusOk}},
      {"extended record outside the extended partition",
       {{0x05, 100, 100}},
       [](std::string& disk) {
         // The link leads to sector 100 + 150 = 250, while the extended partition ends at 200.
         PutPartitionSector(disk, kExt, {{0x06, 1, 10}, {0x05, 150, 10}});
       },
       kContainerDamaged,
       {kStatusOk}},
      {"logical partition outside its extended partition",
       {{0x05, 100, 100}},
       [](std::string& disk) {
         // The partition would run from sector 101 to 601, past the extended partition's end at
         // 200, but the chain itself ends properly.
         PutPartitionSector(disk, kExt, {{0x06, 1, 500}});
       },
       kStatusOk,
       {kContainerDamaged}},
      {"extended record without its signature",
       {{0x06, 10, 20}, {0x05, 100, 100}},
       [](std::string&) {},
       kContainerDamaged,
       {kStatusOk}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string disk(std::size_t{400} * 512, '\0');
    PutPartitionSector(disk, 0, c.primary);
    // A case with nullptr has an empty function, which must not be called.
    if (c.records) c.records(disk);
    MemoryByteSource source = SourceOf(disk);
    std::vector<Partition> partitions;
    // The list is compared even when the result is damage, since what was read before the break
    // has to be in it.
    EXPECT_EQ(ReadPartitions(source, partitions), c.result);
    std::vector<int> statuses;
    for (const Partition& partition : partitions) statuses.push_back(partition.status);
    EXPECT_EQ(statuses, c.statuses);
  }
}

}  // namespace
}  // namespace velor
