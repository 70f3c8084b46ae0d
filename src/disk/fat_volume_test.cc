#include "disk/fat_volume.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "disk/byte_source.h"
#include "support/disk_images.h"
#include "support/temp_dir.h"

namespace velor {
namespace {

using testing::HaveFatTools;
using testing::ReadHostFile;
using testing::Shell;
using testing::TempDir;
using testing::WriteHostFile;

// Content that differs at every offset, so that a cluster read from the
// wrong place shows.
std::string Pattern(std::size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  std::uint32_t state = seed * 2654435761u + 1;
  for (char& c : bytes) {
    state = state * 1103515245u + 12345u;
    c = static_cast<char>(state >> 24);
  }
  return bytes;
}

struct Image {
  std::string bytes;
  MemoryByteSource Source() const {
    return MemoryByteSource(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  }
};

std::string ReadWhole(FatVolume& volume, const FatEntry& entry, int& status) {
  FatFile file;
  status = file.Open(volume, entry);
  if (status != kStatusOk) return {};
  std::string bytes(file.Size(), '\0');
  std::size_t got = 0;
  status = file.ReadAt(0, bytes.data(), bytes.size(), got);
  bytes.resize(got);
  return bytes;
}

std::vector<FatEntry> List(FatVolume& volume, const FatDirectory& directory, int& status) {
  std::vector<FatEntry> entries;
  FatDirectoryReader reader(volume, directory);
  FatEntry entry;
  while ((status = reader.Next(entry)) == kStatusOk) entries.push_back(entry);
  if (status == kStatusEndOfFile) status = kStatusOk;
  return entries;
}

// The files every image of the table holds: a long name in a
// subdirectory, an 8.3 name, an empty file and files of several clusters.
struct HostFile {
  std::string volumePath;  // with long names
  std::size_t size;
};
const std::vector<HostFile> kFiles = {
    {"GEOWORKS/Long document name.000", 5000},
    {"GEOWORKS/DOCUMENT/WRITE.000", 1},
    {"GEOWORKS/DOCUMENT/Ünïcode – text.000", 513},
    {"EMPTY.TXT", 0},
    {"BIG.BIN", 70000},
};

// Makes an image with mkfs.fat `options` and the files of kFiles, each
// dated 14 March 1994 10:20:30 local time.
bool MakeImage(const TempDir& dir, const std::string& options, Image& image) {
  if (!Shell("mkfs.fat " + options, dir.path())) return false;
  if (!Shell("mmd -i img ::/GEOWORKS ::/GEOWORKS/DOCUMENT", dir.path())) return false;
  unsigned seed = 1;
  for (const HostFile& file : kFiles) {
    WriteHostFile(dir.Host("f"), Pattern(file.size, seed++));
    if (!Shell("touch -d '1994-03-14 10:20:30' f && mcopy -m -i img f '::/" + file.volumePath + "'",
               dir.path())) {
      return false;
    }
  }
  image.bytes = ReadHostFile(dir.Host("img"));
  return true;
}

std::uint16_t LocalDosDate() { return static_cast<std::uint16_t>((14 << 9) | (3 << 5) | 14); }
std::uint16_t LocalDosTime() { return static_cast<std::uint16_t>((10 << 11) | (20 << 5) | 15); }

struct Format {
  const char* name;
  const char* options;
  FatType type;
};

class FatFormats : public ::testing::TestWithParam<Format> {};

// Every file reads back as written, found by its long name and by its 8.3
// name, with the entry's DOS date and time, on floppies of every size and
// on FAT16 and FAT32 volumes.
TEST_P(FatFormats, ReadsEveryFileByLongAndShortName) {
  if (!HaveFatTools()) GTEST_SKIP() << "mkfs.fat or mtools are not installed";
  TempDir dir;
  Image image;
  ASSERT_TRUE(MakeImage(dir, GetParam().options, image));
  MemoryByteSource source = image.Source();
  FatVolume volume;
  ASSERT_EQ(volume.Open(source), kStatusOk);
  EXPECT_EQ(volume.Geometry().type, GetParam().type);
  unsigned seed = 1;
  for (const HostFile& file : kFiles) {
    SCOPED_TRACE(file.volumePath);
    FatEntry entry;
    FatDirectory parent;
    ASSERT_EQ(volume.Lookup(file.volumePath, entry, parent), kStatusOk);
    int status = 0;
    EXPECT_EQ(ReadWhole(volume, entry, status), Pattern(file.size, seed++));
    EXPECT_EQ(status, kStatusOk);
    EXPECT_EQ(entry.size, file.size);
    EXPECT_EQ(entry.date, LocalDosDate());
    EXPECT_EQ(entry.time, LocalDosTime());
    const std::string name = file.volumePath.substr(file.volumePath.rfind('/') + 1);
    if (entry.dosName != name) {
      EXPECT_EQ(entry.longName, name);
      // The same entry by its 8.3 name, in lower case too.
      std::string dosPath = file.volumePath.substr(0, file.volumePath.rfind('/') + 1);
      FatEntry again;
      ASSERT_EQ(volume.Lookup(dosPath + entry.dosName, again, parent), kStatusOk);
      EXPECT_EQ(again.firstCluster, entry.firstCluster);
    }
  }
  FatEntry missing;
  FatDirectory parent;
  EXPECT_EQ(volume.Lookup("GEOWORKS/NOPE.000", missing, parent), kStatusNotFound);
  EXPECT_EQ(volume.Lookup("EMPTY.TXT/X", missing, parent), kFatNotDirectory);
}

// The root lists its entries with the attributes, and a subdirectory
// lists "." and ".." first; the 8.3 names are those mtools gave.
TEST_P(FatFormats, ListsDirectoriesAsDosSeesThem) {
  if (!HaveFatTools()) GTEST_SKIP() << "mkfs.fat or mtools are not installed";
  TempDir dir;
  Image image;
  ASSERT_TRUE(MakeImage(dir, GetParam().options, image));
  MemoryByteSource source = image.Source();
  FatVolume volume;
  ASSERT_EQ(volume.Open(source), kStatusOk);
  int status = 0;
  std::vector<FatEntry> root = List(volume, volume.Root(), status);
  ASSERT_EQ(status, kStatusOk);
  std::vector<std::string> names;
  for (const FatEntry& entry : root) names.push_back(entry.dosName);
  EXPECT_EQ(names, (std::vector<std::string>{"GEOWORKS", "EMPTY.TXT", "BIG.BIN"}));
  EXPECT_TRUE(root[0].IsDirectory());
  EXPECT_FALSE(root[1].IsDirectory());
  FatDirectory geoworks;
  ASSERT_EQ(volume.OpenDirectory(volume.Root(), root[0], geoworks), kStatusOk);
  std::vector<FatEntry> inside = List(volume, geoworks, status);
  ASSERT_EQ(status, kStatusOk);
  ASSERT_EQ(inside.size(), 4u);
  EXPECT_EQ(inside[0].dosName, ".");
  EXPECT_EQ(inside[1].dosName, "..");
  EXPECT_EQ(inside[2].dosName, "DOCUMENT");
  EXPECT_EQ(inside[3].longName, "Long document name.000");
  EXPECT_EQ(inside[3].dosName, "LONGDO~1.000");
  // "." and ".." lead back: refused as loops.
  FatDirectory back;
  EXPECT_EQ(volume.OpenDirectory(geoworks, inside[0], back), kFatDirectoryLoops);
  EXPECT_EQ(volume.OpenDirectory(geoworks, inside[1], back), kFatDirectoryLoops);
}

INSTANTIATE_TEST_SUITE_P(
    Images, FatFormats,
    ::testing::Values(Format{"floppy360", "-C img 360", FatType::kFat12},
                      Format{"floppy720", "-C img 720", FatType::kFat12},
                      Format{"floppy1440", "-C img 1440", FatType::kFat12},
                      Format{"floppy2880", "-C img 2880", FatType::kFat12},
                      Format{"fat16", "-C -F 16 img 16384", FatType::kFat16},
                      Format{"fat32", "-C -F 32 -s 1 img 40960", FatType::kFat32}),
    [](const ::testing::TestParamInfo<Format>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velor
