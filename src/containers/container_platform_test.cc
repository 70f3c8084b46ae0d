// Whole runs over documents in disk images and archives: the same
// documents in a host tree and in each kind of container give the same
// fonts under the same inner paths; damaged containers are named as
// unreadable and the run goes on with exit status 2.
#include "containers/container_platform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/messages.h"
#include "disk/byte_source.h"
#include "driver/run.h"
#include "support/disk_images.h"
#include "support/geos_fixture.h"
#include "support/temp_dir.h"
#include "support/test_platform.h"
#ifdef VELOR_HAVE_ARCHIVE
#include "archive/archive_limits.h"
#include "containers/archive_library.h"
#include "support/archive_writer.h"
#include "support/legacy_archives.h"
#endif

namespace velor {
namespace {

using testing::GeosHeader;
using testing::TempDir;
using testing::TestPlatform;

struct Doc {
  std::string path;  // inner path, "/" separated
  std::string bytes;
};

std::vector<Doc> Documents() {
  return {
      {"LETTER.000",
       testing::DocumentWithFonts({.longName = "Letter"}, {0x1000, 0x2000}, 1024, 256, 64)},
      {"DOCUMENT/MEMO.000",
       testing::DocumentWithFonts({.longName = "Memo"}, {0x3000}, 1024, 256, 64)},
      {"DOCUMENT/OLD/NOTE.000",
       testing::DocumentWithFonts({.longName = "Note"}, {0x1000, 0x4000, 0x5000}, 2048, 300, 96)},
  };
}

#ifdef VELOR_HAVE_ARCHIVE
testing::ArchiveFormat Format(const std::string& name, const std::string& options = "") {
  testing::ArchiveFormat format;
  format.format = name;
  format.options = options;
  return format;
}
#endif

// Each document line of --json as inner path -> the line's "fonts" text.
std::map<std::string, std::string> FontsByPath(const std::string& output,
                                               const std::string& prefix) {
  std::map<std::string, std::string> found;
  std::size_t at = 0;
  while (at < output.size()) {
    std::size_t end = output.find('\n', at);
    if (end == std::string::npos) end = output.size();
    const std::string line = output.substr(at, end - at);
    at = end + 1;
    const std::size_t path = line.find("\"path\":\"");
    const std::size_t fonts = line.find("\"fonts\":[");
    if (path == std::string::npos || fonts == std::string::npos) continue;
    std::string value = line.substr(path + 8, line.find('"', path + 8) - path - 8);
    if (value.rfind(prefix, 0) != 0) {
      found["?" + value] = "";
      continue;
    }
    value.erase(0, prefix.size());
    found[value] = line.substr(fonts, line.find(']', fonts) - fonts);
  }
  return found;
}

class ContainerRuns : public ::testing::Test {
 public:
  ContainerRuns() : platform(dir.Host("")) {
    dir.WriteFile("prog/VELOR.INI", "geospath = " + dir.Host("geo") + "\r\n");
    dir.WriteFile("prog/VELOR.DAT", "2000 Ornate\r\n");
    dir.WriteFile("geo/FONT/FONTBUF", testing::FontBufferBytes({{0x1000, "URW Roman"}}));
    platform.programPath = dir.Dos("prog/velor");
    platform.terminal = false;
  }

  // A run on a platform of its own (the DOS view keeps the listings it
  // read); its output is left in `platform`.
  int RunOn(const std::vector<std::string>& arguments) {
    TestPlatform fresh(dir.Host(""));
    fresh.programPath = platform.programPath;
    fresh.terminal = false;
    const int status = velor::Run(fresh, arguments);
    platform.console = fresh.console;
    platform.device = fresh.device;
    return status;
  }

  // The documents as a tree below `relative`.
  void WriteTree(const std::string& relative) {
    for (const Doc& doc : Documents()) dir.WriteFile(relative + "/" + doc.path, doc.bytes);
  }

  // A FAT image of `kib` KiB (mkfs.fat `options`) holding the documents.
  bool MakeFat(const std::string& name, const std::string& options, int kib) {
    WriteTree("src-" + name);
    return testing::Shell("mkfs.fat -C " + options + " " + name + " " + std::to_string(kib) +
                              " >/dev/null && MTOOLS_SKIP_CHECK=1 mcopy -s -i " + name + " src-" +
                              name + "/* ::/",
                          dir.Host(""));
  }

  TempDir dir;
  TestPlatform platform;
};

// What a host tree of the documents gives, as the reference.
std::map<std::string, std::string> HostReference(ContainerRuns& test, TempDir& dir,
                                                 TestPlatform& platform) {
  dir.MakeDir("hosttree");
  for (const Doc& doc : Documents()) dir.WriteFile("hosttree/" + doc.path, doc.bytes);
  test.RunOn({dir.Host("hosttree"), "/S", "--json"});
  return FontsByPath(platform.console, dir.Host("hosttree") + "/");
}

TEST_F(ContainerRuns, TheSameDocumentsGiveTheSameFontsInEveryContainer) {
  if (!testing::HaveFatTools()) GTEST_SKIP() << "mkfs.fat or mtools missing";
  const auto reference = HostReference(*this, dir, platform);
  ASSERT_EQ(reference.size(), 3u) << platform.console;
  ASSERT_TRUE(reference.count("DOCUMENT/OLD/NOTE.000"));

  // A FAT12 floppy, a FAT16 volume, a fixed VHD, a disk of two partitions.
  ASSERT_TRUE(MakeFat("floppy.img", "", 1440));
  ASSERT_TRUE(MakeFat("fat16.img", "-F 16 -s 2", 8192));
  std::string vhd = testing::ReadHostFile(dir.Host("floppy.img"));
  vhd += testing::VhdFooter(vhd.size(), 2);
  testing::WriteHostFile(dir.Host("fixed.vhd"), vhd);
  testing::WriteHostFile(dir.Host("dynamic.vhd"),
                         testing::DynamicVhd(testing::ReadHostFile(dir.Host("floppy.img")), 8192));
  const std::string volume = testing::ReadHostFile(dir.Host("floppy.img"));
  const std::uint32_t sectors = static_cast<std::uint32_t>(volume.size() / 512);
  std::string disk(512 * 64, '\0');
  testing::PutPartitionSector(disk, 0, {{0x01, 64, sectors}, {0x01, 64 + sectors, sectors}});
  disk += volume + volume;
  testing::WriteHostFile(dir.Host("disk.img"), disk);

  struct Case {
    std::string argument;
    std::string inner;  // below the container's host path
  };
  std::vector<Case> cases = {
      {"floppy.img", "/"},  {"fat16.img", "/"},   {"fixed.vhd", "/"},
      {"dynamic.vhd", "/"}, {"disk.img", "/P1/"}, {"disk.img", "/P2/"},
  };
#ifdef VELOR_HAVE_ARCHIVE
  std::vector<testing::ArchiveItem> items;
  for (const Doc& doc : Documents()) items.push_back({doc.path, doc.bytes});
  testing::WriteHostFile(dir.Host("docs.zip"), testing::WriteArchive(Format("zip"), items));
  testing::WriteHostFile(dir.Host("docs.7z"), testing::WriteArchive(Format("7zip"), items));
  cases.push_back({"docs.zip", "/"});
  cases.push_back({"docs.7z", "/"});
  // Stored in the reverse of the walk's order: every document lies behind
  // the one read before it.
  const std::vector<testing::ArchiveItem> reversed(items.rbegin(), items.rend());
  testing::WriteHostFile(dir.Host("reverse.zip"), testing::WriteArchive(Format("zip"), reversed));
  testing::WriteHostFile(dir.Host("stored.zip"),
                         testing::WriteArchive(Format("zip", "zip:compression=store"), reversed));
  cases.push_back({"reverse.zip", "/"});
  cases.push_back({"stored.zip", "/"});
  // A ZIP inside a FAT image: two containers deep.
  ASSERT_TRUE(
      testing::Shell("cp floppy.img outer.img && MTOOLS_SKIP_CHECK=1 mmd -i outer.img "
                     "::/ZIPS && MTOOLS_SKIP_CHECK=1 mcopy -i outer.img docs.zip "
                     "::/ZIPS/INNER.ZIP",
                     dir.Host("")));
  cases.push_back({"outer.img/ZIPS/INNER.ZIP", "/"});
#endif
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argument + c.inner);
    const std::string host = dir.Host(c.argument);
    const std::string named = c.inner == "/" ? host : host + c.inner.substr(0, c.inner.size() - 1);
    EXPECT_EQ(RunOn({named, "/S", "--json"}), 0) << platform.device;
    auto found = FontsByPath(platform.console, host + c.inner);
    if (c.argument == "disk.img") {
      // Both partitions are reported; only the one asked for is compared.
      EXPECT_EQ(found.size(), 3u);
    }
    EXPECT_EQ(found, reference) << platform.console;
    // The chain of containers, outermost first.
    const std::string chain =
        c.argument.find('/') == std::string::npos
            ? "\"container\":[\"" + host + "\"]"
            : "\"container\":[\"" + dir.Host("outer.img") + "\",\"" + host + "\"]";
    EXPECT_NE(platform.console.find(chain), std::string::npos) << platform.console;
  }
}

#ifdef VELOR_HAVE_ARCHIVE
// LHA and cabinet archives, which libarchive reads but cannot write, built
// byte by byte with DOS paths: their documents report as the host tree's.
TEST_F(ContainerRuns, LhaAndCabinetArchivesAreRead) {
  const auto reference = HostReference(*this, dir, platform);
  ASSERT_EQ(reference.size(), 3u) << platform.console;
  std::vector<testing::LegacyItem> items;
  for (const Doc& doc : Documents()) {
    std::string path = doc.path;
    std::replace(path.begin(), path.end(), '/', '\\');
    items.push_back({path, doc.bytes});
  }
  testing::WriteHostFile(dir.Host("docs.lzh"), testing::LhaArchive(items));
  testing::WriteHostFile(dir.Host("docs.cab"), testing::CabArchive(items));
  for (const std::string name : {"docs.lzh", "docs.cab"}) {
    SCOPED_TRACE(name);
    const std::string host = dir.Host(name);
    EXPECT_EQ(RunOn({host, "/S", "--json"}), 0) << platform.device;
    EXPECT_EQ(FontsByPath(platform.console, host + "/"), reference) << platform.console;
    // The entries' DOS dates (14 March 1994 at noon) select them.
    EXPECT_EQ(RunOn({host, "/S", "--json", "/A:14.03.1994"}), 0) << platform.device;
    EXPECT_EQ(FontsByPath(platform.console, host + "/").size(), 3u) << platform.console;
    EXPECT_EQ(RunOn({host, "/S", "--json", "/A:15.03.1994"}), 0) << platform.device;
    EXPECT_TRUE(FontsByPath(platform.console, host + "/").empty()) << platform.console;
  }
}
#endif

#ifdef VELOR_HAVE_ARCHIVE
// A hard-disk image inside a ZIP, larger than an entry held for reading:
// its FAT and directories are read back and forth, which from a stream
// would unpack it again and again past the archive's bound; it reads as
// the host tree does.
TEST_F(ContainerRuns, AHardDiskImageInsideAZipReadsAsTheHostTree) {
  if (!testing::HaveFatTools()) GTEST_SKIP() << "mkfs.fat or mtools missing";
  const auto reference = HostReference(*this, dir, platform);
  // The documents lie behind 20 MiB of zeros, and 1 MiB that does not
  // compress gives the archive a bound of about 100 MiB: enough to unpack
  // the image a few times, not again for every file of it a walk looks at.
  dir.WriteFile("src-hdd.img/AAZEROS.BIN", std::string(20 << 20, '\0'));
  std::string noise(1 << 20, '\0');
  std::uint32_t state = 12345;
  for (char& c : noise) {
    state = state * 1103515245u + 12345u;
    c = static_cast<char>(state >> 24);
  }
  dir.WriteFile("src-hdd.img/NOISE.BIN", noise);
  for (int i = 0; i < 20; ++i) {
    dir.WriteFile("src-hdd.img/MORE/F" + std::to_string(i) + ".TXT", std::string(3000, 'x'));
  }
  ASSERT_TRUE(MakeFat("hdd.img", "-F 16", 32768));
  const std::string image = testing::ReadHostFile(dir.Host("hdd.img"));
  ASSERT_GT(image.size(), kArchiveHeldInMemory);
  testing::WriteHostFile(
      dir.Host("disk.zip"),
      testing::WriteArchive(Format("zip", "zip:compression=deflate"), {{"HDD.IMG", image}}));
  EXPECT_EQ(RunOn({dir.Host("disk.zip"), "/S", "--archives", "--json"}), 0) << platform.device;
  EXPECT_EQ(FontsByPath(platform.console, dir.Host("disk.zip") + "/HDD.IMG/"), reference)
      << platform.console << platform.device;
}
#endif

#ifdef VELOR_HAVE_ARCHIVE
// An entry that looks like a disk image but cannot be read to its end
// within the archive's bound is no directory of the walk: it is named as a
// file that cannot be read, and the run ends with status 2.
TEST_F(ContainerRuns, AnImageOverTheBoundIsAFileThatCannotBeRead) {
  std::string image(std::size_t{80} << 20, '\0');
  image[510] = '\x55';
  image[511] = '\xAA';
  testing::WriteHostFile(
      dir.Host("big.zip"),
      testing::WriteArchive(Format("zip", "zip:compression=deflate"), {{"BIG.IMG", image}}));
  EXPECT_EQ(RunOn({dir.Host("big.zip"), "/S", "--archives", "/L"}), 2) << platform.device;
  EXPECT_NE(platform.device.find("File cannot be read: "), std::string::npos) << platform.device;
  EXPECT_NE(platform.device.find("\\BIG.IMG (archive expands past its bound)\r\n"),
            std::string::npos)
      << platform.device;
  EXPECT_EQ(platform.device.find("Directory cannot be read"), std::string::npos) << platform.device;
}
#endif

TEST_F(ContainerRuns, ADiskOfTwoPartitionsShowsThemAsP1AndP2) {
  if (!testing::HaveFatTools()) GTEST_SKIP() << "mkfs.fat or mtools missing";
  ASSERT_TRUE(MakeFat("floppy.img", "", 1440));
  const std::string volume = testing::ReadHostFile(dir.Host("floppy.img"));
  const std::uint32_t sectors = static_cast<std::uint32_t>(volume.size() / 512);
  std::string disk(512 * 64, '\0');
  testing::PutPartitionSector(disk, 0, {{0x01, 64, sectors}, {0x01, 64 + sectors, sectors}});
  disk += volume + volume;
  testing::WriteHostFile(dir.Host("disk.img"), disk);
  EXPECT_EQ(RunOn({dir.Host("disk.img"), "/S", "--json"}), 0);
  const auto found = FontsByPath(platform.console, dir.Host("disk.img") + "/");
  EXPECT_EQ(found.size(), 6u);
  EXPECT_TRUE(found.count("P1/LETTER.000"));
  EXPECT_TRUE(found.count("P2/DOCUMENT/OLD/NOTE.000"));
  // A single document named through the image.
  EXPECT_EQ(RunOn({dir.Host("disk.img") + "/P2/DOCUMENT/*.000", "--json"}), 0);
  EXPECT_EQ(FontsByPath(platform.console, dir.Host("disk.img") + "/").size(), 1u)
      << platform.console;
}

// A container in the walk is entered with --archives alone.
TEST_F(ContainerRuns, ContainersOfTheWalkAreEnteredWithArchives) {
  if (!testing::HaveFatTools()) GTEST_SKIP() << "mkfs.fat or mtools missing";
  ASSERT_TRUE(MakeFat("floppy.img", "", 1440));
  dir.MakeDir("walk");
  // Named by content, not by its extension.
  ASSERT_TRUE(testing::Shell("cp floppy.img walk/BACKUP.DAT", dir.Host("")));
  dir.WriteFile("walk/TOP.000", Documents()[0].bytes);
  EXPECT_EQ(RunOn({dir.Host("walk"), "/S", "--json"}), 0);
  EXPECT_EQ(FontsByPath(platform.console, dir.Host("walk/")).size(), 1u);
  EXPECT_EQ(RunOn({dir.Host("walk"), "/S", "--json", "--archives"}), 0);
  const auto found = FontsByPath(platform.console, dir.Host("walk/"));
  EXPECT_EQ(found.size(), 4u) << platform.console;
  EXPECT_TRUE(found.count("BACKUP.DAT/DOCUMENT/OLD/NOTE.000"));
}

#ifdef VELOR_HAVE_ARCHIVE
// Counts the host files with a name ending in ".ZIP" that are open at
// once, and the most that ever were.
class CountingPlatform final : public TestPlatform {
 public:
  using TestPlatform::TestPlatform;
  int OpenFile(std::string_view path, OpenStatus status, Access access, int& handle) override {
    const int result = TestPlatform::OpenFile(path, status, access, handle);
    if (result == kStatusOk && path.size() > 4 && path.substr(path.size() - 4) == ".ZIP") {
      zips.insert(handle);
      most = std::max(most, zips.size());
    }
    return result;
  }
  int CloseFile(int handle) override {
    zips.erase(handle);
    return TestPlatform::CloseFile(handle);
  }
  std::set<int> zips;
  std::size_t most = 0;
};

// A walk over more archives than may stay open reads every document of
// each, with no more than eight of them open at once.
TEST_F(ContainerRuns, AtMostEightContainerFilesStayOpen) {
  const int archives = 20;
  for (int a = 0; a < archives; ++a) {
    std::vector<testing::ArchiveItem> items;
    for (const Doc& doc : Documents()) items.push_back({doc.path, doc.bytes});
    const std::string zip = testing::WriteArchive(Format("zip"), items);
    ASSERT_FALSE(zip.empty());
    dir.WriteFile("walk/A" + std::to_string(a) + ".ZIP", zip);
  }
  CountingPlatform counting(dir.Host(""));
  counting.programPath = platform.programPath;
  counting.terminal = false;
  ASSERT_EQ(velor::Run(counting, {dir.Host("walk"), "/S", "--json", "--archives"}), 0);
  const auto found = FontsByPath(counting.console, dir.Host("walk/"));
  EXPECT_EQ(found.size(), archives * Documents().size()) << counting.console;
  EXPECT_TRUE(found.count("A19.ZIP/DOCUMENT/OLD/NOTE.000"));
  EXPECT_GT(counting.most, 1u);
  EXPECT_LE(counting.most, 8u);
  EXPECT_TRUE(counting.zips.empty());
}
#endif

// Damaged containers: each is named as unreadable, the run goes on and
// ends with status 2.
TEST_F(ContainerRuns, DamagedContainersAreNamedAsUnreadable) {
  if (!testing::HaveFatTools()) GTEST_SKIP() << "mkfs.fat or mtools missing";
  ASSERT_TRUE(MakeFat("floppy.img", "", 1440));
  const std::string good = testing::ReadHostFile(dir.Host("floppy.img"));
  // The FAT12 of a 1.44 MB floppy starts at byte 512.
  // Each with a path its note names (below WALK\ in upper case) and the
  // statuses the note may give as the reason.
  struct Case {
    std::string name;
    std::string bytes;
    std::string named;
    std::vector<int> reasons;
  };
  std::vector<Case> cases;
  {
    // Every data cluster's entry points at cluster 2: chains loop.
    std::string looping = good;
    for (std::size_t i = 512 + 3; i < 512 + 60; ++i) looping[i] = '\x02';
    cases.push_back(
        {"looping.img", looping, "LOOPING.IMG\\LETTER.000", {kFatChainLoops, kFatChainLeavesFat}});
  }
  {
    // Partitions that overlap.
    const std::uint32_t sectors = static_cast<std::uint32_t>(good.size() / 512);
    std::string disk(512 * 64, '\0');
    testing::PutPartitionSector(disk, 0, {{0x01, 64, sectors}, {0x01, 100, sectors}});
    disk += good + good;
    cases.push_back({"overlap.img", disk, "OVERLAP.IMG\\P1", {kContainerDamaged}});
  }
  {
    // A volume cut off behind its boot sector and FAT.
    cases.push_back({"cut.img", good.substr(0, 512 * 12), "CUT.IMG", {kContainerDamaged}});
  }
  {
    // A dynamic VHD whose table places a block of the FAT past the file.
    std::string vhd = testing::DynamicVhd(good, 4096);
    for (int i = 0; i < 4; ++i) vhd[testing::kVhdTableAt + i] = '\x7F';
    cases.push_back({"far.vhd", vhd, "FAR.VHD", {kContainerDamaged}});
  }
#ifdef VELOR_HAVE_ARCHIVE
  std::vector<testing::ArchiveItem> items;
  for (const Doc& doc : Documents()) items.push_back({doc.path, doc.bytes});
  testing::ArchiveFormat encrypted = Format("zip", "zip:encryption=zipcrypt");
  encrypted.passphrase = "secret";
  const std::string locked = testing::WriteArchive(encrypted, items);
  if (!locked.empty()) {
    cases.push_back({"locked.zip", locked, "LOCKED.ZIP\\LETTER.000", {kArchiveEncrypted}});
  }
  std::string zip = testing::WriteArchive(Format("zip", "zip:compression=deflate"), items);
  // The compressed data of the first entry, spoiled.
  for (std::size_t i = 60; i < 90 && i < zip.size(); ++i) zip[i] = static_cast<char>(zip[i] ^ 0x5A);
  cases.push_back({"spoiled.zip", zip, "SPOILED.ZIP\\LETTER.000", {kArchiveDamaged}});
#endif
  dir.MakeDir("walk");
  dir.WriteFile("walk/TOP.000", Documents()[0].bytes);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::WriteHostFile(dir.Host(c.name), c.bytes);
    testing::WriteHostFile(dir.Host("walk/" + c.name), c.bytes);
    // Named on the command line: never a clean run.
    const int named = RunOn({dir.Host(c.name), "/S", "--summary"});
    EXPECT_TRUE(named == 1 || named == 2) << named << platform.console << platform.device;
  }
  // In a walk: each is named as unreadable and the run goes on to the end.
  EXPECT_EQ(RunOn({dir.Host("walk"), "/S", "--json", "--archives"}), 2) << platform.device;
  EXPECT_TRUE(FontsByPath(platform.console, dir.Host("walk/")).count("TOP.000"));
  // Each note names the path and, in parentheses in the run's language,
  // why it cannot be read.
  for (const Case& c : cases) {
    const std::size_t at = platform.device.find("\\WALK\\" + c.named + " (");
    ASSERT_NE(at, std::string::npos) << c.named << platform.device;
    const std::size_t open = at + c.named.size() + 6;
    const std::size_t close = platform.device.find(")\r\n", open);
    ASSERT_NE(close, std::string::npos) << c.named << platform.device;
    const std::string given = platform.device.substr(open + 2, close - open - 2);
    bool known = false;
    for (const int status : c.reasons) {
      known = known || given == ContainerReason(status, Language::kGerman);
    }
    EXPECT_TRUE(known) << c.named << ": " << given;
  }
  // JSON names the same reason, in English, as the detail of what was left
  // out.
  const std::size_t leftOut = platform.console.find("\"left_out\"");
  ASSERT_NE(leftOut, std::string::npos) << platform.console;
  for (const Case& c : cases) {
    const std::size_t at = platform.console.find("/walk/" + c.name, leftOut);
    ASSERT_NE(at, std::string::npos) << c.name << platform.console.substr(leftOut);
    const std::string item = platform.console.substr(at, platform.console.find('}', at) - at);
    bool known = false;
    for (const int status : c.reasons) {
      known = known ||
              item.find("\"detail\":\"" + std::string(ContainerReason(status, Language::kEnglish)) +
                        "\"") != std::string::npos;
    }
    EXPECT_TRUE(known) << item;
  }
}

// Containers nest three deep; a fourth is refused and named.
#ifdef VELOR_HAVE_ARCHIVE
TEST_F(ContainerRuns, AFourthContainerIsRefused) {
  if (!testing::HaveFatTools()) GTEST_SKIP() << "mkfs.fat or mtools missing";
  const std::string doc = Documents()[0].bytes;
  const std::string level4 = testing::WriteArchive(Format("zip"), {{"DEEP.000", doc}});
  const std::string level3 =
      testing::WriteArchive(Format("zip"), {{"L4.ZIP", level4}, {"C.000", doc}});
  const std::string level2 =
      testing::WriteArchive(Format("zip"), {{"L3.ZIP", level3}, {"B.000", doc}});
  testing::WriteHostFile(dir.Host("L2.ZIP"), level2);
  ASSERT_TRUE(MakeFat("floppy.img", "", 1440));
  ASSERT_TRUE(
      testing::Shell("MTOOLS_SKIP_CHECK=1 mcopy -i floppy.img L2.ZIP ::/L2.ZIP", dir.Host("")));
  EXPECT_EQ(RunOn({dir.Host("floppy.img"), "/S", "--json", "--archives"}), 2);
  const auto found = FontsByPath(platform.console, dir.Host("floppy.img/"));
  EXPECT_TRUE(found.count("L2.ZIP/B.000")) << platform.console;
  EXPECT_TRUE(found.count("L2.ZIP/L3.ZIP/C.000")) << platform.console;
  EXPECT_FALSE(found.count("L2.ZIP/L3.ZIP/L4.ZIP/DEEP.000"));
  EXPECT_NE(platform.console.find("\"container\":[\"" + dir.Host("floppy.img") + "\",\"" +
                                  dir.Host("floppy.img/L2.ZIP") + "\",\"" +
                                  dir.Host("floppy.img/L2.ZIP/L3.ZIP") + "\"]"),
            std::string::npos);
}
#endif

#ifdef VELOR_HAVE_ARCHIVE
// Date and creator switches select entries by the entries' own dates and
// the documents' creators, as outside.
TEST_F(ContainerRuns, DateAndCreatorSwitchesSelectEntries) {
  const std::string write = testing::DocumentWithFonts({.longName = "W"}, {0x3000}, 1024, 256, 64);
  const std::string draw =
      testing::DocumentWithFonts({.longName = "D", .token = "DP00"}, {0x3000}, 1024, 256, 64);
  std::vector<testing::ArchiveItem> items = {
      {"OLD.000", write, false, 763640430},   // 14 March 1994
      {"NEW.000", write, false, 1104573600},  // 1 January 2005
      {"DRAW.000", draw, false, 1104573600},
  };
  testing::WriteHostFile(dir.Host("dated.zip"), testing::WriteArchive(Format("zip"), items));
  struct Case {
    std::vector<std::string> switches;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {{}, {"DRAW.000", "NEW.000", "OLD.000"}},
      {{"/N:01.01.2000"}, {"DRAW.000", "NEW.000"}},
      {{"/V:31.12.1999"}, {"OLD.000"}},
      {{"/A:14.03.1994"}, {"OLD.000"}},
      {{"/F:DP00"}, {"DRAW.000"}},
      {{"/F:WP00", "/N:01.01.2000"}, {"NEW.000"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments = {dir.Host("dated.zip"), "--json"};
    arguments.insert(arguments.end(), c.switches.begin(), c.switches.end());
    SCOPED_TRACE(arguments.back());
    RunOn(arguments);
    std::vector<std::string> found;
    for (const auto& [path, fonts] : FontsByPath(platform.console, dir.Host("dated.zip/"))) {
      found.push_back(path);
    }
    EXPECT_EQ(found, c.expected) << platform.console << platform.device;
  }
}
#endif

// The platform itself: entries are read through handles of their own,
// writes into a container are refused, the directories of a container have
// identities of their own and host paths that lead into it.
#ifdef VELOR_HAVE_ARCHIVE
// libarchive is loaded by the name the build found, with every function the
// reader calls; a name the loader cannot find gives none.
TEST(ArchiveLibraries, LoadsEveryFunctionOrNone) {
  ArchiveLibrary found;
  const ArchiveApi* api = found.Api();
  ASSERT_NE(api, nullptr);
  EXPECT_EQ(found.Api(), api);
  EXPECT_NE(api->archive_read_new, nullptr);
  EXPECT_NE(api->archive_set_error, nullptr);
  ArchiveLibrary missing("libvelor-nothing.so.0");
  EXPECT_EQ(missing.Api(), nullptr);
}

// Where libarchive cannot be loaded an archive is named as one that cannot
// be read, for that reason; disk images still read, needing none of it.
TEST_F(ContainerRuns, WithoutLibarchiveAnArchiveCannotBeRead) {
  if (!testing::HaveFatTools()) GTEST_SKIP() << "mkfs.fat or mtools missing";
  ASSERT_TRUE(MakeFat("floppy.img", "", 1440));
  std::vector<testing::ArchiveItem> items;
  for (const Doc& doc : Documents()) items.push_back({doc.path, doc.bytes});
  testing::WriteHostFile(dir.Host("docs.zip"), testing::WriteArchive(Format("zip"), items));
  TestPlatform host(dir.Host(""));
  ContainerPlatform platform(host, "libvelor-nothing.so.0");
  FindRecord record;
  EXPECT_EQ(platform.FindFirst(dir.Host("docs.zip") + "/*.*", record), kArchiveUnavailable);
  EXPECT_NE(platform.StatusText(kArchiveUnavailable).find("libarchive"), std::string::npos);
  EXPECT_EQ(platform.FindFirst(dir.Host("floppy.img") + "/*.*", record), kStatusOk);
}
#endif

TEST_F(ContainerRuns, ThePlatformServesEntriesReadOnly) {
  if (!testing::HaveFatTools()) GTEST_SKIP() << "mkfs.fat or mtools missing";
  ASSERT_TRUE(MakeFat("floppy.img", "", 1440));
  TestPlatform host(dir.Host(""));
  ContainerPlatform platform(host);
  const std::string image = dir.Host("floppy.img");
  int handle = -1;
  ASSERT_EQ(
      platform.OpenFile(image + "/DOCUMENT/OLD/NOTE.000", OpenStatus::kOld, Access::kRead, handle),
      kStatusOk);
  EXPECT_GE(handle, kContainerHandleBase);
  std::uint64_t size = 0;
  EXPECT_EQ(platform.FileSize(handle, size), kStatusOk);
  EXPECT_EQ(size, Documents()[2].bytes.size());
  std::string bytes(size, '\0');
  std::size_t got = 0;
  EXPECT_EQ(platform.SeekFile(handle, 100), kStatusOk);
  EXPECT_EQ(platform.ReadFile(handle, bytes.data(), bytes.size(), got), kStatusOk);
  EXPECT_EQ(bytes.substr(0, got), Documents()[2].bytes.substr(100));
  EXPECT_EQ(platform.WriteFile(handle, "x", 1), kStatusAccessDenied);
  EXPECT_EQ(platform.TruncateFile(handle), kStatusAccessDenied);
  EXPECT_EQ(platform.CloseFile(handle), kStatusOk);
  for (const Access access : {Access::kWrite, Access::kReadWrite}) {
    EXPECT_EQ(platform.OpenFile(image + "/LETTER.000", OpenStatus::kOld, access, handle),
              kStatusAccessDenied);
  }
  EXPECT_NE(platform.OpenFile(image + "/NEW.000", OpenStatus::kNew, Access::kWrite, handle),
            kStatusOk);
  EXPECT_EQ(platform.OpenFile(image + "/NOTHERE.000", OpenStatus::kOld, Access::kRead, handle),
            kStatusNotFound);
  // The image itself is still the host's file.
  ASSERT_EQ(platform.OpenFile(image, OpenStatus::kOld, Access::kRead, handle), kStatusOk);
  EXPECT_LT(handle, kContainerHandleBase);
  EXPECT_EQ(platform.FileSize(handle, size), kStatusOk);
  EXPECT_EQ(size, 1440u * 1024);
  platform.CloseFile(handle);

  DirIdentity root, document, old, again;
  EXPECT_EQ(platform.DirectoryIdentity(image, root), kStatusOk);
  EXPECT_EQ(platform.DirectoryIdentity(image + "/DOCUMENT", document), kStatusOk);
  EXPECT_EQ(platform.DirectoryIdentity(image + "/DOCUMENT/OLD", old), kStatusOk);
  EXPECT_EQ(platform.DirectoryIdentity(image + "/document/old/", again), kStatusOk);
  EXPECT_FALSE(root == document);
  EXPECT_FALSE(document == old);
  EXPECT_TRUE(old == again);
  EXPECT_EQ(platform.DirectoryIdentity(image + "/LETTER.000", again), kStatusNotFound);

  std::string hostPath;
  EXPECT_EQ(platform.HostPath(image + "/document/old/note.000", hostPath), kStatusOk);
  EXPECT_EQ(hostPath, image + "/DOCUMENT/OLD/NOTE.000");
  std::vector<std::string> chain;
  EXPECT_EQ(platform.ContainerChain(image + "/LETTER.000", chain), kStatusOk);
  EXPECT_EQ(chain, std::vector<std::string>{image});
  EXPECT_EQ(platform.ContainerChain(dir.Host("floppy.img"), chain), kStatusOk);
  EXPECT_TRUE(chain.empty());

  // The listing of a directory of the image.
  FindRecord record;
  std::vector<std::string> names;
  for (int status = platform.FindFirst(image + "/DOCUMENT/*.*", record); status == kStatusOk;
       status = platform.FindNext(record)) {
    names.push_back(std::string(record.name) + ((record.attributes & 0x10) ? "\\" : ""));
  }
  // In the directory's own order, which mcopy chose.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"MEMO.000", "OLD\\"}));
}

#ifdef VELOR_HAVE_ARCHIVE
// Archive entries whose names lead outside the archive are shown below it,
// never used as host paths; long names get DOS names of their own.
TEST_F(ContainerRuns, ArchiveNamesAreShownBelowTheArchive) {
  const std::string doc = Documents()[0].bytes;
  std::vector<testing::ArchiveItem> items = {
      {"../UP.000", doc},  {"/ROOT.000", doc}, {"C:/DRIVE.000", doc}, {"Long letter name.000", doc},
      {"letter.000", doc},
  };
  testing::WriteHostFile(dir.Host("names.zip"), testing::WriteArchive(Format("zip"), items));
  EXPECT_EQ(RunOn({dir.Host("names.zip"), "/S", "--json"}), 0) << platform.device;
  const auto found = FontsByPath(platform.console, dir.Host("names.zip/"));
  std::vector<std::string> paths;
  for (const auto& [path, fonts] : found) paths.push_back(path);
  EXPECT_EQ(paths, (std::vector<std::string>{"DRIVE.000", "Long letter name.000", "ROOT.000",
                                             "UP.000", "letter.000"}));
  // Nothing was written outside.
  EXPECT_FALSE(std::filesystem::exists(dir.Host("UP.000")));
  EXPECT_NE(platform.console.find("\\\\LON~"), std::string::npos) << platform.console;
}
#endif

#ifdef VELOR_HAVE_ARCHIVE
// A document whose reading stops in a damaged entry (one too large to be
// held, read as a stream): its fonts found before are reported, it is
// named as unreadable, and the run goes on to the next one.
TEST_F(ContainerRuns, ADocumentWhoseReadingStopsIsNamedAndTheRunGoesOn) {
  testing::GeosDocument big({.longName = "Big"}, 6 << 20);
  std::uint32_t noise = 12345;
  for (std::size_t i = 4096; i < (6u << 20); ++i) {
    noise = noise * 1103515245u + 12345u;
    big.Set(i, static_cast<std::uint8_t>('a' + (noise >> 28)));
  }
  big.PutRecord(256, 0x3000);
  std::vector<testing::ArchiveItem> items = {{"BIG.000", big.bytes()},
                                             {"SMALL.000", Documents()[0].bytes}};
  std::string zip = testing::WriteArchive(Format("zip", "zip:compression=deflate"), items);
  ASSERT_GT(zip.size(), 1u << 20);
  // Bytes in the middle of the big entry's compressed data.
  for (std::size_t i = zip.size() / 3; i < zip.size() / 3 + 64; ++i) {
    zip[i] = static_cast<char>(zip[i] ^ 0x5A);
  }
  testing::WriteHostFile(dir.Host("broken.zip"), zip);
  for (const bool json : {false, true}) {
    SCOPED_TRACE(json);
    std::vector<std::string> arguments = {dir.Host("broken.zip"), "/S"};
    if (json) arguments.push_back("--json");
    EXPECT_EQ(RunOn(arguments), 2) << platform.console << platform.device;
    EXPECT_NE(platform.console.find("SMALL.000"), std::string::npos);
    EXPECT_NE((json ? platform.console : platform.console + platform.device).find("BIG.000"),
              std::string::npos);
  }
}
#endif

// The installation may lie in an image: its font buffer is read there.
TEST_F(ContainerRuns, TheInstallationMayLieInAnImage) {
  if (!testing::HaveFatTools()) GTEST_SKIP() << "mkfs.fat or mtools missing";
  dir.WriteFile("inst/GEOWORKS/FONT/FONTBUF",
                testing::FontBufferBytes({{0x1000, "URW Roman"}, {0x3000, "Shelley"}}));
  ASSERT_TRUE(
      testing::Shell("mkfs.fat -C hdd.img 1440 >/dev/null && MTOOLS_SKIP_CHECK=1 mcopy "
                     "-s -i hdd.img inst/GEOWORKS ::/",
                     dir.Host("")));
  dir.WriteFile("docs/MEMO.000", Documents()[1].bytes);
  EXPECT_EQ(RunOn({dir.Host("docs"), "--json"}), 0);
  EXPECT_NE(platform.console.find("\"id\":\"3000\",\"name\":null,\"status\":\"unknown\""),
            std::string::npos)
      << platform.console;
  dir.WriteFile("prog/VELOR.INI", "geospath = " + dir.Host("hdd.img/GEOWORKS") + "\r\n");
  EXPECT_EQ(RunOn({dir.Host("docs"), "--json"}), 0) << platform.device;
  EXPECT_NE(platform.console.find("\"id\":\"3000\",\"name\":\"Shelley\",\"status\":\"installed\""),
            std::string::npos)
      << platform.console;
}

}  // namespace
}  // namespace velor
