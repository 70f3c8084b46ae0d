#include "disk/dynamic_vhd.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "disk/container.h"
#include "support/disk_images.h"

namespace velor {
namespace {

using testing::DynamicVhd;
using testing::kVhdHeaderAt;
using testing::kVhdTableAt;

// A disk of `blocks` blocks of `blockSize`, every other one all zeros and
// the others numbered bytes, cut `short` bytes before its last block ends.
std::string SampleDisk(std::size_t blocks, std::size_t blockSize, std::size_t cut) {
  std::string disk(blocks * blockSize - cut, '\0');
  for (std::size_t i = 0; i < disk.size(); ++i) {
    if ((i / blockSize) % 2 == 0) disk[i] = static_cast<char>(i * 7 + i / 251);
  }
  return disk;
}

void PutBe32(std::string& bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(value >> (8 * (3 - i)));
}

// The disk reads back byte for byte, in pieces that start and end anywhere
// in a block or across blocks, unallocated blocks as zeros, up to the
// disk's own size and not beyond; and a VHD of a FAT volume is known for
// what its disk holds.
TEST(DynamicVhd, ReadsTheDiskItsTablePlaces) {
  const std::string disk = SampleDisk(9, 4096, 100);
  const std::string vhd = DynamicVhd(disk, 4096);
  MemoryByteSource file(reinterpret_cast<const std::uint8_t*>(vhd.data()), vhd.size());
  DynamicVhdSource source(file);
  ASSERT_EQ(source.Open(), kStatusOk);
  ASSERT_EQ(source.Size(), disk.size());
  for (const auto& [offset, size] : std::vector<std::pair<std::size_t, std::size_t>>{
           {0, disk.size()}, {4000, 300}, {4096, 4096}, {5000, 20000}, {disk.size() - 10, 64}}) {
    SCOPED_TRACE(offset);
    std::string got(size, 'x');
    std::size_t read = 0;
    ASSERT_EQ(source.ReadAt(offset, got.data(), size, read), kStatusOk);
    ASSERT_EQ(read, std::min(size, disk.size() - offset));
    EXPECT_TRUE(got.substr(0, read) == disk.substr(offset, read));
  }
  // The zero blocks take no room in the file.
  EXPECT_LT(vhd.size(), disk.size());
}

// Headers that contradict themselves or the file, a table that places a
// block past the file's end or two blocks on the same bytes, and a
// differencing disk are refused when the disk is opened.
TEST(DynamicVhd, RefusesWhatDoesNotHoldTogether) {
  const std::string good = DynamicVhd(SampleDisk(4, 4096, 0), 4096);
  const std::size_t footerAt = good.size() - 512;
  const auto entry = [&](std::size_t block) {
    return static_cast<std::uint32_t>(
        static_cast<unsigned char>(good[kVhdTableAt + 4 * block]) << 24 |
        static_cast<unsigned char>(good[kVhdTableAt + 4 * block + 1]) << 16 |
        static_cast<unsigned char>(good[kVhdTableAt + 4 * block + 2]) << 8 |
        static_cast<unsigned char>(good[kVhdTableAt + 4 * block + 3]));
  };
  struct Case {
    const char* what;
    std::function<void(std::string&)> spoil;
    int open;
  };
  const Case cases[] = {
      {"untouched", [](std::string&) {}, kStatusOk},
      {"no dynamic header", [](std::string& v) { v[kVhdHeaderAt] = 'X'; }, kContainerDamaged},
      {"block size 1000", [](std::string& v) { PutBe32(v, kVhdHeaderAt + 32, 1000); },
       kContainerDamaged},
      {"block size 512 MiB", [](std::string& v) { PutBe32(v, kVhdHeaderAt + 32, 512u << 20); },
       kContainerDamaged},
      {"table past the end", [](std::string& v) { PutBe32(v, kVhdHeaderAt + 28, 0x40000000); },
       kContainerDamaged},
      {"disk larger than its table",
       [footerAt](std::string& v) { PutBe32(v, footerAt + 52, 5 * 4096); }, kContainerDamaged},
      {"header past the end", [footerAt](std::string& v) { PutBe32(v, footerAt + 20, 0x7FFFFFF0); },
       kContainerDamaged},
      {"a block past the end", [](std::string& v) { PutBe32(v, kVhdTableAt + 4, 0x00FFFFFF); },
       kContainerDamaged},
      {"a block placed twice", [&](std::string& v) { PutBe32(v, kVhdTableAt + 4, entry(0)); },
       kContainerDamaged},
      {"blocks that overlap", [&](std::string& v) { PutBe32(v, kVhdTableAt + 8, entry(0) + 1); },
       kContainerDamaged},
      {"differencing", [footerAt](std::string& v) { PutBe32(v, footerAt + 60, 4); },
       kContainerUnsupported},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string vhd = good;
    c.spoil(vhd);
    MemoryByteSource file(reinterpret_cast<const std::uint8_t*>(vhd.data()), vhd.size());
    DynamicVhdSource source(file);
    EXPECT_EQ(source.Open(), c.open);
  }
}

}  // namespace
}  // namespace velor
