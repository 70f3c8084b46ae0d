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

// Where the 32-byte entry with the 11-byte short name `name` lies.
std::size_t EntryOffset(const std::string& image, const std::string& name) {
  for (std::size_t at = 0; at + 32 <= image.size(); at += 32) {
    if (image.compare(at, 11, name) == 0 && image[at + 11] != 0x0F) return at;
  }
  return std::string::npos;
}

void Put16(std::string& image, std::size_t at, std::uint32_t value) {
  image[at] = static_cast<char>(value);
  image[at + 1] = static_cast<char>(value >> 8);
}

// The FAT16 volume of the damage table and the facts of its files.
struct Damaged {
  Image image;
  FatGeometry geometry;
  FatEntry big, longDoc, geoworks, document;
  std::vector<std::uint32_t> bigChain;
  void SetFat(std::uint32_t cluster, std::uint32_t value) {
    Put16(image.bytes, geometry.fatOffset + 2 * cluster, value);
  }
};

std::vector<std::uint32_t> Chain(FatVolume& volume, std::uint32_t first) {
  std::vector<std::uint32_t> chain;
  for (std::uint32_t c = first; volume.IsDataCluster(c) && chain.size() < 1000;) {
    chain.push_back(c);
    std::uint32_t next = 0;
    if (volume.FatEntryOf(c, next) != kStatusOk) break;
    c = next;
  }
  return chain;
}

// Opens what `path` names and reads it whole (a file) or lists it (a
// directory): the first status that is not 0.
int Reach(Image& image, const std::string& path, bool crossCheck = true) {
  MemoryByteSource source = image.Source();
  FatVolume volume;
  if (!crossCheck) volume.SetCrossCheckLimit(0);
  int status = volume.Open(source);
  if (status != kStatusOk) return status;
  FatEntry entry;
  FatDirectory parent;
  status = volume.Lookup(path, entry, parent);
  if (status != kStatusOk) return status;
  if (entry.IsDirectory()) {
    FatDirectory directory;
    status = volume.OpenDirectory(parent, entry, directory);
    if (status != kStatusOk) return status;
    List(volume, directory, status);
    return status;
  }
  ReadWhole(volume, entry, status);
  return status;
}

struct Damage {
  const char* name;
  std::function<void(Damaged&)> change;
  const char* path;
  int status;
};

// Each damage is named by its status and nothing hangs; the untouched
// volume reads every path of the table.
TEST(FatVolumeDamage, EachDamageGivesItsStatus) {
  if (!HaveFatTools()) GTEST_SKIP() << "mkfs.fat or mtools are not installed";
  TempDir dir;
  Damaged base;
  ASSERT_TRUE(MakeImage(dir, "-C -F 16 img 16384", base.image));
  {
    MemoryByteSource source = base.image.Source();
    FatVolume volume;
    ASSERT_EQ(volume.Open(source), kStatusOk);
    base.geometry = volume.Geometry();
    FatDirectory parent;
    ASSERT_EQ(volume.Lookup("BIG.BIN", base.big, parent), kStatusOk);
    ASSERT_EQ(volume.Lookup("GEOWORKS/Long document name.000", base.longDoc, parent), kStatusOk);
    ASSERT_EQ(volume.Lookup("GEOWORKS", base.geoworks, parent), kStatusOk);
    ASSERT_EQ(volume.Lookup("GEOWORKS/DOCUMENT", base.document, parent), kStatusOk);
    base.bigChain = Chain(volume, base.big.firstCluster);
  }
  ASSERT_GE(base.bigChain.size(), 5u);
  const std::size_t bigEntry = EntryOffset(base.image.bytes, "BIG     BIN");
  const std::size_t documentEntry = EntryOffset(base.image.bytes, "DOCUMENT   ");
  ASSERT_NE(bigEntry, std::string::npos);
  ASSERT_NE(documentEntry, std::string::npos);
  const std::vector<Damage> table = {
      {"loop to the first cluster",
       [](Damaged& d) { d.SetFat(d.bigChain.back(), d.bigChain.front()); }, "BIG.BIN",
       kFatChainLoops},
      {"loop inside the chain", [](Damaged& d) { d.SetFat(d.bigChain[3], d.bigChain[1]); },
       "BIG.BIN", kFatChainLoops},
      {"chain that runs into another file",
       [](Damaged& d) { d.SetFat(d.longDoc.firstCluster, d.bigChain[2]); },
       "GEOWORKS/Long document name.000", kFatChainCrosses},
      {"the file run into", [](Damaged& d) { d.SetFat(d.longDoc.firstCluster, d.bigChain[2]); },
       "BIG.BIN", kFatChainCrosses},
      {"reserved cluster value", [](Damaged& d) { d.SetFat(d.bigChain[1], 0xFFF0); }, "BIG.BIN",
       kFatChainLeavesFat},
      {"bad cluster", [](Damaged& d) { d.SetFat(d.bigChain[1], 0xFFF7); }, "BIG.BIN",
       kFatChainLeavesFat},
      {"free cluster in the chain", [](Damaged& d) { d.SetFat(d.bigChain[1], 0); }, "BIG.BIN",
       kFatChainLeavesFat},
      {"cluster past the FAT",
       [](Damaged& d) { d.SetFat(d.bigChain[1], d.geometry.clusterCount + 2); }, "BIG.BIN",
       kFatChainLeavesFat},
      {"first cluster 1", [bigEntry](Damaged& d) { Put16(d.image.bytes, bigEntry + 26, 1); },
       "BIG.BIN", kFatChainLeavesFat},
      {"size past the chain",
       [bigEntry](Damaged& d) {
         Put16(d.image.bytes, bigEntry + 28, (70000 + 8 * d.geometry.clusterSize) & 0xFFFF);
         Put16(d.image.bytes, bigEntry + 30, (70000 + 8 * d.geometry.clusterSize) >> 16);
       },
       "BIG.BIN", kFatSizePastChain},
      {"directory that names its parent",
       [documentEntry](Damaged& d) {
         Put16(d.image.bytes, documentEntry + 26, d.geoworks.firstCluster);
       },
       "GEOWORKS/DOCUMENT/WRITE.000", kFatDirectoryLoops},
      {"directory that names the root",
       [documentEntry](Damaged& d) { Put16(d.image.bytes, documentEntry + 26, 0); },
       "GEOWORKS/DOCUMENT", kFatDirectoryLoops},
      {"directory chain that loops",
       [](Damaged& d) { d.SetFat(d.document.firstCluster, d.document.firstCluster); },
       "GEOWORKS/DOCUMENT", kFatChainLoops},
      {"image cut inside the file",
       [](Damaged& d) {
         d.image.bytes.resize(d.geometry.dataOffset +
                              std::uint64_t{d.bigChain[2] - 2} * d.geometry.clusterSize + 100);
       },
       "BIG.BIN", kContainerDamaged},
      {"image cut inside the FAT",
       [](Damaged& d) { d.image.bytes.resize(d.geometry.fatOffset + 10); }, "BIG.BIN",
       kContainerDamaged},
      {"no boot sector", [](Damaged& d) { std::fill_n(d.image.bytes.begin(), 512, '\0'); },
       "BIG.BIN", kContainerNotRecognised},
  };
  for (const Damage& damage : table) {
    SCOPED_TRACE(damage.name);
    Damaged copy = base;
    EXPECT_EQ(Reach(copy.image, damage.path), kStatusOk);
    damage.change(copy);
    EXPECT_EQ(Reach(copy.image, damage.path), damage.status);
    // Without the cross check's table (as on the largest FAT32 volumes) the
    // loop search alone finds every loop; chains that cross read as they
    // are.
    EXPECT_EQ(Reach(copy.image, damage.path, false),
              damage.status == kFatChainCrosses ? kStatusOk : damage.status);
  }
}

// A long name that does not hold together is dropped, and the entry keeps
// its 8.3 name: one whose checksum does not match its short entry (the
// short entry was renamed by a program that knew nothing of long names),
// and one whose last part is followed by a part numbered 0, which has no
// place in the name (and must write nothing outside it).
TEST(FatVolumeLongNames, ALongNameThatDoesNotHoldTogetherIsDropped) {
  if (!HaveFatTools()) GTEST_SKIP() << "mkfs.fat or mtools are not installed";
  struct Case {
    const char* what;
    // Spoils the image around the short entry at `at`; the DOS name it
    // is then found by.
    const char* (*spoil)(std::string& bytes, std::size_t at);
  };
  const Case cases[] = {
      {"checksum",
       [](std::string& bytes, std::size_t at) {
         bytes[at] = 'X';
         return "GEOWORKS/XONGDO~1.000";
       }},
      {"part 0",
       [](std::string& bytes, std::size_t at) {
         // "Long document name.000" takes two parts, 0x42 and then 1: the
         // first becomes the last part numbered 1, the second a part 0.
         bytes[at - 64] = '\x41';
         bytes[at - 32] = '\x20';
         return "GEOWORKS/LONGDO~1.000";
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    Image image;
    ASSERT_TRUE(MakeImage(dir, "-C img 1440", image));
    const std::size_t at = EntryOffset(image.bytes, "LONGDO~1000");
    ASSERT_NE(at, std::string::npos);
    // Two long-name parts before the short entry, the one just before it
    // carrying its checksum.
    ASSERT_EQ(static_cast<std::uint8_t>(image.bytes[at - 64]), 0x42);
    ASSERT_EQ(image.bytes[at - 32 + 11], 0x0F);
    EXPECT_EQ(static_cast<std::uint8_t>(image.bytes[at - 32 + 13]),
              ShortNameChecksum(reinterpret_cast<const std::uint8_t*>(image.bytes.data() + at)));
    const char* const dosName = c.spoil(image.bytes, at);
    MemoryByteSource source = image.Source();
    FatVolume volume;
    ASSERT_EQ(volume.Open(source), kStatusOk);
    FatEntry entry;
    FatDirectory parent;
    EXPECT_EQ(volume.Lookup("GEOWORKS/Long document name.000", entry, parent), kStatusNotFound);
    ASSERT_EQ(volume.Lookup(dosName, entry, parent), kStatusOk);
    EXPECT_EQ(entry.longName, "");
  }
}

// A 360 KiB floppy of DOS 1 style, whose boot sector has no parameter
// block, is read from its media byte and size.
TEST(FatVolumeOldFloppies, ReadsA360KFloppyWithoutParameterBlock) {
  if (!HaveFatTools()) GTEST_SKIP() << "mkfs.fat or mtools are not installed";
  TempDir dir;
  Image image;
  ASSERT_TRUE(MakeImage(dir, "-C img 360", image));
  std::fill_n(image.bytes.begin(), 512, '\0');
  MemoryByteSource source = image.Source();
  FatVolume volume;
  ASSERT_EQ(volume.Open(source), kStatusOk);
  FatEntry entry;
  FatDirectory parent;
  ASSERT_EQ(volume.Lookup("GEOWORKS/Long document name.000", entry, parent), kStatusOk);
  int status = 0;
  EXPECT_EQ(ReadWhole(volume, entry, status), Pattern(5000, 1));
  // The same bytes at another size are no floppy.
  image.bytes.resize(image.bytes.size() - 1024);
  MemoryByteSource shorter = image.Source();
  EXPECT_EQ(volume.Open(shorter), kContainerNotRecognised);
}

// Reads at any offset and length give the file's bytes, going back and
// forth across clusters.
TEST(FatFileReads, ReadAtAnyOffsetGivesTheFilesBytes) {
  if (!HaveFatTools()) GTEST_SKIP() << "mkfs.fat or mtools are not installed";
  TempDir dir;
  Image image;
  ASSERT_TRUE(MakeImage(dir, "-C -F 32 -s 1 img 40960", image));
  MemoryByteSource source = image.Source();
  FatVolume volume;
  ASSERT_EQ(volume.Open(source), kStatusOk);
  FatEntry entry;
  FatDirectory parent;
  ASSERT_EQ(volume.Lookup("BIG.BIN", entry, parent), kStatusOk);
  FatFile file;
  ASSERT_EQ(file.Open(volume, entry), kStatusOk);
  EXPECT_EQ(file.Depth(), 1);
  const std::string expected = Pattern(70000, 5);
  const std::pair<std::uint64_t, std::size_t> reads[] = {
      {69000, 5000}, {0, 10}, {511, 2}, {40000, 20000}, {1000, 1}, {70000, 1}, {3, 69997}};
  for (const auto& [offset, size] : reads) {
    std::string bytes(size, '\0');
    std::size_t got = 0;
    ASSERT_EQ(file.ReadAt(offset, bytes.data(), size, got), kStatusOk);
    const std::size_t want = offset >= 70000 ? 0 : std::min<std::size_t>(size, 70000 - offset);
    ASSERT_EQ(got, want) << offset;
    EXPECT_EQ(bytes.substr(0, got), expected.substr(std::min<std::size_t>(offset, 70000), want))
        << offset;
  }
}

}  // namespace
}  // namespace velor
