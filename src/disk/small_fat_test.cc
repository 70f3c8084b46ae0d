// Tests over a FAT12 volume built byte by byte, so that they need no tools
// and run on every system, Windows included.
#include "support/small_fat.h"

#include <gtest/gtest.h>

#include <string>

#include "disk/container.h"
#include "disk/fat_volume.h"
#include "support/disk_images.h"

namespace velor {
namespace {

MemoryByteSource SourceOf(const std::string& bytes) {
  return MemoryByteSource(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

TEST(SmallFat, ReadsTheVolumeBehindAnMbrAndAFooter) {
  const std::string disk = testing::SmallFatDisk();
  const std::string vhd = disk + testing::VhdFooter(disk.size(), 2);
  MemoryByteSource source = SourceOf(vhd);
  ContainerInfo info;
  ASSERT_EQ(IdentifyContainer(source, info), kStatusOk);
  ASSERT_EQ(info.kind, ContainerKind::kFixedVhd);
  ASSERT_EQ(info.inner, ContainerKind::kMbrDisk);
  SliceSource data(source, 0, info.dataSize);
  std::vector<Partition> partitions;
  ASSERT_EQ(ReadPartitions(data, partitions), kStatusOk);
  ASSERT_EQ(partitions.size(), 1u);
  EXPECT_EQ(partitions[0].offset, 512u);
  EXPECT_EQ(partitions[0].type, 0x01);
  SliceSource slice(data, partitions[0].offset, partitions[0].size);
  FatVolume volume;
  ASSERT_EQ(volume.Open(slice), kStatusOk);
  EXPECT_EQ(volume.Geometry().type, FatType::kFat12);
  FatEntry entry;
  FatDirectory parent;
  ASSERT_EQ(volume.Lookup("long NAME.000", entry, parent), kStatusOk);
  EXPECT_EQ(entry.dosName, "LONGNA~1.000");
  EXPECT_EQ(entry.longName, "Long name.000");
  EXPECT_EQ(entry.date, (14 << 9) | (3 << 5) | 14);
  FatFile file;
  ASSERT_EQ(file.Open(volume, entry), kStatusOk);
  std::string bytes(700, '\0');
  std::size_t got = 0;
  ASSERT_EQ(file.ReadAt(0, bytes.data(), bytes.size(), got), kStatusOk);
  ASSERT_EQ(got, 700u);
  for (int i = 0; i < 700; ++i) ASSERT_EQ(bytes[i], static_cast<char>('A' + i % 26)) << i;
  ASSERT_EQ(volume.Lookup("sub\\doc.000", entry, parent), kStatusOk);
  EXPECT_EQ(entry.size, 100u);
  EXPECT_EQ(parent.cluster, 4u);
  EXPECT_EQ(parent.ancestors, std::vector<std::uint32_t>{0});
}

// A walk claims each chain once: a second entry leading to the same
// directory or file is refused.
TEST(SmallFat, ClaimsEachChainOnce) {
  std::string image = testing::SmallFatVolume();
  MemoryByteSource source = SourceOf(image);
  FatVolume volume;
  ASSERT_EQ(volume.Open(source), kStatusOk);
  EXPECT_TRUE(volume.ClaimChain(4));
  EXPECT_FALSE(volume.ClaimChain(4));
  EXPECT_TRUE(volume.ClaimChain(5));
  EXPECT_FALSE(volume.ClaimChain(volume.Geometry().clusterCount + 2));
  volume.ForgetClaims();
  EXPECT_TRUE(volume.ClaimChain(4));
}

// A volume inside a file of a volume reads, to a depth of three
// containers; a fourth is refused.
TEST(SmallFat, NestsToADepthOfThree) {
  const std::string image = testing::SmallFatVolume();
  for (int depth = 0; depth <= kMaxContainerDepth; ++depth) {
    MemoryByteSource source(reinterpret_cast<const std::uint8_t*>(image.data()), image.size(),
                            depth);
    FatVolume volume;
    EXPECT_EQ(volume.Open(source), depth < kMaxContainerDepth ? kStatusOk : kContainerTooDeep)
        << depth;
    if (depth == kMaxContainerDepth) continue;
    FatEntry entry;
    FatDirectory parent;
    ASSERT_EQ(volume.Lookup("SUB/DOC.000", entry, parent), kStatusOk);
    FatFile file;
    ASSERT_EQ(file.Open(volume, entry), kStatusOk);
    EXPECT_EQ(file.Depth(), depth + 1);
  }
}

}  // namespace
}  // namespace velor
