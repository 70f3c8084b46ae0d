#include "driver/run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "platform/posix_read_ahead.h"
#include "support/geos_fixture.h"
#include "support/read_ahead_checks.h"
#include "support/starved_platform.h"
#include "support/temp_dir.h"
#include "support/test_platform.h"
#include "support/vm_fixture.h"

namespace velor {
namespace {

using testing::TempDir;
using testing::TestPlatform;

// The memory message names the last table that could not be had, with the
// allocator's status, in its list-directed form, and the run fails.
TEST(RunMemoryMessage, NamesTheLastFailedTable) {
  struct Case {
    std::set<int> refused;
    std::string_view expected;
  };
  const Case cases[] = {
      {{1}, " #          1 Not enough available memory for data. STATUS =       6700"},
      {{3}, " #          3 Not enough available memory for data. STATUS =       6700"},
      {{2, 4}, " #         11 Not enough available memory for data. STATUS =       6700"},
      {{1, 2, 3, 4, 5}, " #         12 Not enough available memory for data. STATUS =       6700"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    TestPlatform platform(dir.path());
    platform.refuseTables = c.refused;
    EXPECT_EQ(velor::Run(platform, {}), 1);
    EXPECT_EQ(platform.device, std::string(c.expected.substr(1)) + "\r\n");
    EXPECT_EQ(platform.console, "");
    // Every request is made, also after a failure.
    EXPECT_EQ(platform.tableRequests, 5);
  }
}

TEST(RunMemoryMessage, ShowsTheAllocatorsStatus) {
  TempDir dir;
  TestPlatform platform(dir.path());
  platform.refuseTables = {5};
  platform.refuseStatus = 42;
  EXPECT_EQ(velor::Run(platform, {}), 1);
  EXPECT_EQ(platform.device,
            "#         12 Not enough available memory for data. STATUS =         42\r\n");
}

}  // namespace
}  // namespace velor

namespace velor {
namespace {

// A run over a tree in a temporary directory: the program directory with
// its settings file, a GeoWorks directory with its font buffer file, and the
// documents in "docs".
class RunInDirectory : public ::testing::Test {
 protected:
  RunInDirectory() : platform(dir.Host("docs")) {
    dir.WriteFile("prog/VELOR.INI", "geospath = " + dir.Host("geo") + "\r\n");
    dir.WriteFile("prog/VELOR.DAT", "7ABC Ornate\r\n");
    dir.WriteFile("prog/VELOR.DAT", "7ABC Ornate\r\n");
    dir.WriteFile("geo/FONT/FONTBUF", testing::FontBufferBytes({{0x1000, "URW Roman"}}));
    dir.MakeDir("docs");
    platform.programPath = dir.Dos("prog/velor");
  }

  TempDir dir;
  TestPlatform platform;
};

// Every identifier from 1 to 65535 as an unknown font, eight records a block.
std::string DocumentWithEveryFont() {
  testing::GeosDocument doc({.version = 2, .longName = "All", .token = "WP00"}, 256);
  for (std::uint32_t id = 1; id <= 0xFFFF; ++id) {
    const std::size_t index = id - 1;
    doc.PutRecord(256 + 256 * (index / 8) + 32 * (index % 8), static_cast<std::uint16_t>(id));
  }
  doc.Set(256 + 256 * (0xFFFF / 8 + 1) + 255, 0);  // complete the last block
  return doc.bytes();
}

TEST_F(RunInDirectory, AReportOfMoreThan65536LinesIsWrittenWhole) {
  const std::string all = DocumentWithEveryFont();
  for (const char* name : {"docs/A.000", "docs/B.000", "docs/C.000", "docs/D.000"}) {
    dir.WriteFile(name, all);
  }
  EXPECT_EQ(velor::Run(platform, {}), 0);
  std::size_t lines = 0;
  for (std::size_t at = platform.console.find("\r\n"); at != std::string::npos;
       at = platform.console.find("\r\n", at + 2)) {
    ++lines;
  }
  // Per document: an empty line, the path line, the description line and
  // the 65534 unknown fonts (1000 is installed), three a line.
  EXPECT_EQ(lines, 4u * (3 + 21845));
  std::string lastLine = "   FFFE  ..unbekannt..     FFFF  ..unbekannt..";
  lastLine.resize(72, ' ');
  EXPECT_EQ(platform.console.substr(platform.console.size() - 2 - lastLine.size()),
            lastLine + "\r\n");
}

// Without a font database every font that is not installed shows as
// unknown: the run says where it looked for one, in its language.
TEST_F(RunInDirectory, AMissingFontDatabaseIsNamedWithEveryPlaceLookedAt) {
  std::filesystem::remove(dir.Host("prog/VELOR.DAT"));
  const struct {
    std::vector<std::string> arguments;
    std::string note;
  } cases[] = {
      {{},
       "Keine Font-Datenbank VELOR.DAT gefunden in " + dir.Dos("prog") + "\\ oder " +
           dir.Dos("share/velor") + "\\\r\n"},
      {{"/L"},
       "No font database VELOR.DAT found in " + dir.Dos("prog") + "\\ or " +
           dir.Dos("share/velor") + "\\\r\n"},
  };
  for (const auto& c : cases) {
    platform.device.clear();
    EXPECT_EQ(velor::Run(platform, c.arguments), 0);
    EXPECT_EQ(platform.device, c.note);
  }
}

// A platform on which the `failAt`-th call that opens, reads or searches
// throws std::bad_alloc, as the standard library does when an allocation
// fails (0: none does). Files are read when their turn comes, so that the
// calls come in the same order in every run.
class StarvedPlatform : public TestPlatform {
 public:
  explicit StarvedPlatform(const std::string& workingDirectory) : TestPlatform(workingDirectory) {
    SetReadAheadThreads(0);
  }
  int OpenFile(std::string_view path, OpenStatus status, Access access, int& handle) override {
    Count();
    return TestPlatform::OpenFile(path, status, access, handle);
  }
  int ReadFile(int handle, void* buffer, std::size_t size, std::size_t& got) override {
    Count();
    return TestPlatform::ReadFile(handle, buffer, size, got);
  }
  int FindNext(FindRecord& record) override {
    Count();
    return TestPlatform::FindNext(record);
  }

  int failAt = 0;
  int calls = 0;

 private:
  void Count() {
    if (++calls == failAt) throw std::bad_alloc();
  }
};

// Wherever an allocation fails, the run ends with its report on standard
// error in the run's language and status 1, and what it wrote before stays
// written.
TEST_F(RunInDirectory, AFailedAllocationEndsTheRunWithItsReport) {
  dir.WriteFile("docs/A.000", testing::DocumentWithFonts({.version = 2, .longName = "A"},
                                                         {0x1000, 0x2000}, 1024, 160, 64));
  dir.WriteFile("docs/SUB/B.000", testing::DocumentWithFonts({.version = 2, .longName = "B"},
                                                             {0x3000}, 1024, 160, 64));
  struct Case {
    std::vector<std::string> arguments;
    std::string report;
  };
  const Case cases[] = {
      {{"/S", "--summary"},
       "\r\nNicht genug Speicher: der Lauf endet hier, die Ausgabe ist nicht komplett.\r\n"},
      {{"/S", "/L", "--json"},
       "\r\nNot enough memory: the run ends here, its output is not complete.\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.back());
    StarvedPlatform whole(dir.Host("docs"));
    whole.programPath = platform.programPath;
    ASSERT_EQ(velor::Run(whole, c.arguments), 0);
    ASSERT_GT(whole.calls, 10);
    for (int failAt = 1; failAt <= whole.calls; ++failAt) {
      SCOPED_TRACE(failAt);
      StarvedPlatform starved(dir.Host("docs"));
      starved.programPath = platform.programPath;
      starved.failAt = failAt;
      EXPECT_EQ(velor::Run(starved, c.arguments), 1);
      EXPECT_EQ(starved.standardError, c.report);
      EXPECT_TRUE(whole.console.starts_with(starved.console)) << starved.console;
    }
  }
}

// A document whose structure cannot have its memory is reported with the
// fonts of its scan and a note; the run goes on and ends as incomplete, and
// the JSON summary lists the document with its reason.
TEST_F(RunInDirectory, AStructureWithoutMemoryIsLeftOutWithANote) {
  testing::SampleDocument large =
      testing::BuildSampleDocument({.version = 2, .longName = "Large", .token = "WP00"});
  // Larger than what the platform reads ahead whole, so that its structure
  // is read from the file as it goes.
  large.bytes.resize(ReadAhead::kHeldLimit + 100 * 1024, '\0');
  dir.WriteFile("docs/A.000", large.bytes);
  dir.WriteFile("docs/B.000", testing::DocumentWithFonts({.version = 2, .longName = "B"}, {0x3000},
                                                         1024, 160, 64));
  struct Case {
    std::vector<std::string> arguments;
    std::string note;
    std::string inOutput;
  };
  const Case cases[] = {
      {{},
       "Nicht genug Speicher, Struktur nicht gelesen: " + dir.Dos("docs/A.000") + "\r\n",
       "3000  ..unbekannt.."},
      {{"/L", "--json"},
       "Not enough memory, structure not read: " + dir.Dos("docs/A.000") + "\r\n",
       "\"left_out\":{\"count\":1,\"paths\":[{\"path\":\"" + dir.Host("docs/A.000") +
           "\",\"reason\":\"structure_not_read\"}]}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    testing::StarvedStructure starved(dir.Host("docs"));
    starved.programPath = platform.programPath;
    starved.failures = 1;
    EXPECT_EQ(velor::Run(starved, c.arguments), 2);
    EXPECT_EQ(starved.failures, 0);
    EXPECT_EQ(starved.device, c.note);
    EXPECT_NE(starved.console.find(c.inOutput), std::string::npos) << starved.console;
    EXPECT_EQ(starved.standardError, "");
  }
}

// "." names the current directory also at the root, where DOS lists no
// "." entry: it is searched, and no name is said to be missing.
TEST_F(RunInDirectory, ADotAtTheRootNamesTheRoot) {
  TestPlatform atRoot("/");
  atRoot.programPath = platform.programPath;
  EXPECT_EQ(velor::Run(atRoot, {"/L", "."}), 0);
  EXPECT_EQ(atRoot.device, "");
}

TEST_F(RunInDirectory, WithoutDocumentsTheNotFoundLineQuotesThePattern) {
  dir.WriteFile("docs/NOTES.TXT", "text");
  EXPECT_EQ(velor::Run(platform, {"/L"}), 0);
  EXPECT_EQ(platform.console, "\"*.*\" ...GWE-File(s) not found!\r\n");
  EXPECT_EQ(platform.device, "");
}

}  // namespace
}  // namespace velor

namespace velor {
namespace {

// A platform on which the tree changes while the walk goes on: each change
// runs once, right after the `opening`-th successful opening of a file whose
// path ends in `suffix`. Opening a file whose path ends in `unopenable`
// fails, and so does every read of one whose path ends in `unreadable`.
class ChangingTree : public TestPlatform {
 public:
  struct Change {
    std::string suffix;
    int opening;
    std::function<void()> change;
  };

  // The changes and faults come with the opens of the walk, one after the
  // other; files read ahead would be read before them.
  explicit ChangingTree(const std::string& workingDirectory) : TestPlatform(workingDirectory) {
    SetReadAheadThreads(0);
  }

  int OpenFile(std::string_view path, OpenStatus status, Access access, int& handle) override {
    if (!unopenable.empty() && path.ends_with(unopenable)) return kStatusAccessDenied;
    const int result = TestPlatform::OpenFile(path, status, access, handle);
    if (result != kStatusOk) return result;
    if (!unreadable.empty() && path.ends_with(unreadable)) unreadableHandles_.insert(handle);
    for (Change& c : changes) {
      if (path.ends_with(c.suffix) && --c.opening == 0) c.change();
    }
    return result;
  }
  int ReadFile(int handle, void* buffer, std::size_t size, std::size_t& got) override {
    got = 0;
    if (unreadableHandles_.count(handle) != 0) return kStatusOtherBase + 5;
    return TestPlatform::ReadFile(handle, buffer, size, got);
  }
  int CloseFile(int handle) override {
    unreadableHandles_.erase(handle);
    return TestPlatform::CloseFile(handle);
  }

  std::vector<Change> changes;
  std::string unopenable;
  std::string unreadable;

 private:
  std::set<int> unreadableHandles_;
};

// A document named `longName` whose one font, unknown, is `fontId` at
// offset 160, followed by zeros to `size` bytes.
std::string DocumentUsing(const std::string& longName, std::uint16_t fontId,
                          std::size_t size = 512) {
  return testing::DocumentWithFonts({.version = 2, .longName = longName, .token = "WP00"}, {fontId},
                                    size, 160, 64);
}

class WalkUnderChange : public ::testing::Test {
 protected:
  WalkUnderChange() : platform(dir.Host("docs")) {
    dir.WriteFile("prog/VELOR.INI", "geospath = " + dir.Host("geo") + "\r\n");
    dir.WriteFile("prog/VELOR.DAT", "7ABC Ornate\r\n");
    dir.WriteFile("prog/VELOR.DAT", "7ABC Ornate\r\n");
    dir.WriteFile("geo/FONT/FONTBUF", testing::FontBufferBytes({{0x1000, "URW Roman"}}));
    dir.WriteFile("docs/A.000", DocumentUsing("A", 0x7001));
    dir.WriteFile("docs/SUB1/B.000", DocumentUsing("B", 0x7002));
    dir.WriteFile("docs/SUB1/B2.000", DocumentUsing("B2", 0x7003));
    dir.WriteFile("docs/SUB2/C.000", DocumentUsing("C", 0x7004));
    platform.programPath = dir.Dos("prog/velor");
  }

  // The German report of the document `name` (below docs) that uses the
  // unknown font `fontId`, or the lines up to its description only.
  std::string Reported(std::string_view name, std::string_view longName, const char* fontId,
                       bool withFonts = true) const {
    std::string display(name.substr(name.rfind('\\') + 1));
    display.resize(12, ' ');
    std::string description = "\"" + std::string(longName);
    description.resize(33, ' ');
    description += "\"  von: WP00-1     ein GWEv2 Dokument";
    std::string fonts = "   " + std::string(fontId) + "  ..unbekannt..  ";
    fonts.resize(72, ' ');
    const std::string directory =
        dir.Dos("docs") + "\\" + std::string(name.substr(0, name.rfind('\\') + 1));
    return "\r\n" + directory + display + "\r\n" + description +
           (withFonts ? "\r\n" + fonts : std::string());
  }

  TempDir dir;
  ChangingTree platform;
};

const std::string kProgress = "Lese Unterverzeichnis-Informationen...\r\nSuche nach Dateien...\r\n";

// The console output of reports one after the other: each but the first
// begins by ending the line before it.
std::string InTurn(std::initializer_list<std::string> reports) {
  std::string out;
  for (const std::string& report : reports) out += (out.empty() ? "" : "\r\n") + report;
  return out;
}

// Typed patterns reach long-named documents by their host names, in the
// order of those names; a long pattern that meets nothing is quoted whole.
TEST_F(WalkUnderChange, PatternsReachLongNamesInTheirOrder) {
  dir.WriteFile("docs/Letter to the bank.000", DocumentUsing("Bank", 0x7005));
  dir.WriteFile("docs/Schreiben Nummer 10.000", DocumentUsing("Zehn", 0x7006));
  dir.WriteFile("docs/Schreiben Nummer 02.000", DocumentUsing("Zwei", 0x7007));
  struct Case {
    std::vector<std::string> arguments;
    std::vector<std::string> longNames;  // the documents reported, in order
    std::string notFound;
  };
  const std::vector<Case> cases = {
      {{"*bank*"}, {"Bank"}, ""},
      {{"letter*"}, {"Bank"}, ""},
      {{"Schreiben Nummer ??.000"}, {"Zwei", "Zehn"}, ""},
      {{"*.000"}, {"A", "Bank", "Zwei", "Zehn"}, ""},
      {{"/L", "*no such long name*"}, {}, "\"*NO SUCH LONG NAME*\" ...GWE-File(s) not found!"},
  };
  for (const Case& c : cases) {
    platform.console.clear();
    EXPECT_EQ(velor::Run(platform, c.arguments), 0) << c.arguments.back();
    std::vector<std::string> reported;
    for (std::size_t at = platform.console.find("\r\n\""); at != std::string::npos;
         at = platform.console.find("\r\n\"", at + 1)) {
      const std::size_t end = platform.console.find(' ', at + 3);
      reported.push_back(platform.console.substr(at + 3, end - at - 3));
    }
    EXPECT_EQ(reported, c.longNames) << c.arguments.back();
    if (!c.notFound.empty()) {
      EXPECT_EQ(platform.console, c.notFound + "\r\n");
    }
  }
}

// A directory removed before the walk reaches it yields nothing; the rest
// of the walk is reported once, and the run ends as usual.
TEST_F(WalkUnderChange, ADirectoryRemovedBeforeItIsSearched) {
  platform.changes = {{"\\A.000", 1, [&] { std::filesystem::remove_all(dir.Host("docs/SUB2")); }}};
  EXPECT_EQ(velor::Run(platform, {"/S"}), 0);
  EXPECT_EQ(platform.console,
            InTurn({Reported("A.000", "A", "7001"), Reported("SUB1\\B.000", "B", "7002"),
                    Reported("SUB1\\B2.000", "B2", "7003")}) +
                "\r\n");
  EXPECT_EQ(platform.device, kProgress);
  EXPECT_EQ(platform.standardError, "");
}

// The directory being searched removed once one of its documents is read:
// the document was read whole through its one open, its other files are
// gone and leave no trace, and the rest of the walk goes on.
TEST_F(WalkUnderChange, TheDirectoryBeingSearchedRemoved) {
  platform.changes = {{"\\B.000", 1, [&] { std::filesystem::remove_all(dir.Host("docs/SUB1")); }}};
  EXPECT_EQ(velor::Run(platform, {"/S"}), 0);
  EXPECT_EQ(platform.console,
            InTurn({Reported("A.000", "A", "7001"), Reported("SUB1\\B.000", "B", "7002"),
                    Reported("SUB2\\C.000", "C", "7004")}) +
                "\r\n");
  EXPECT_EQ(platform.device, kProgress);
}

// A file shrunk before its turn is judged by what is left: below 128 bytes
// it is no document. One shrunk between its header and its scan is scanned
// as far as it now goes, with nothing of another document in its place.
TEST_F(WalkUnderChange, FilesShrunkDuringTheWalk) {
  dir.WriteFile("docs/SUB1/B.000",
                testing::DocumentWithFonts({.version = 2, .longName = "B", .token = "WP00"},
                                           {0x7002, 0x7005}, 1024, 160, 512));
  platform.changes = {
      {"\\A.000", 1, [&] { std::filesystem::resize_file(dir.Host("docs/SUB2/C.000"), 100); }},
      {"\\B.000", 1, [&] { std::filesystem::resize_file(dir.Host("docs/SUB1/B.000"), 256); }},
  };
  EXPECT_EQ(velor::Run(platform, {"/S"}), 0);
  EXPECT_EQ(platform.console,
            InTurn({Reported("A.000", "A", "7001"), Reported("SUB1\\B.000", "B", "7002"),
                    Reported("SUB1\\B2.000", "B2", "7003")}) +
                "\r\n");
  EXPECT_EQ(platform.standardError, "");
}

// A file that cannot be opened or read is not reported, but named on the
// console device, and the run ends as incomplete; a file too short to be a
// document is passed over silently. When nothing else is left, the
// not-found line follows.
TEST_F(WalkUnderChange, FilesThatCannotBeReadAreNamed) {
  struct Case {
    const char* unopenable;
    const char* unreadable;
    std::string device;
    int exitStatus;
  };
  const Case cases[] = {
      {"\\A.000", "", "File cannot be read: @\\A.000\r\n", 2},
      {"", "\\A.000", "File cannot be read: @\\A.000\r\n", 2},
      {"", "", "", 0},
  };
  for (const Case& c : cases) {
    dir.WriteFile("docs/A.000", DocumentUsing("A", 0x7001));
    dir.WriteFile("docs/SHORT.000", DocumentUsing("Short", 0x7006).substr(0, 127));
    ChangingTree walk(dir.Host("docs"));
    walk.programPath = platform.programPath;
    walk.unopenable = c.unopenable;
    walk.unreadable = c.unreadable;
    EXPECT_EQ(velor::Run(walk, {"/L", "*.000"}), c.exitStatus);
    std::string device = c.device;
    if (const std::size_t at = device.find('@'); at != std::string::npos) {
      device.replace(at, 1, dir.Dos("docs"));
    }
    EXPECT_EQ(walk.device, device);
    if (c.device.empty()) {
      EXPECT_NE(walk.console.find("A.000"), std::string::npos);
    } else {
      EXPECT_EQ(walk.console, "\"*.000\" ...GWE-File(s) not found!\r\n");
    }
  }
}

}  // namespace
}  // namespace velor

namespace velor {
namespace {

const std::string kGermanPrompt = "Dein GeoWorks-PFAD, bitte: ";
const std::string kEnglishPrompt = "Enter your GeoWorks PATH please: ";

// A platform whose disk fills up after `diskRoom` bytes: the write that
// passes it writes what fits and fails.
class FillingDisk : public TestPlatform {
 public:
  using TestPlatform::TestPlatform;

  int WriteFile(int handle, const void* data, std::size_t size) override {
    const std::size_t fits = std::min(size, diskRoom);
    diskRoom -= fits;
    const int status = TestPlatform::WriteFile(handle, data, fits);
    return status == kStatusOk && fits < size ? kStatusOtherBase + 28 : status;
  }

  std::size_t diskRoom = static_cast<std::size_t>(-1);
};

// Reading ahead (and scanning where the files are read) changes nothing a
// run reports: directories of more files than are announced at a time,
// documents of both versions and larger than a piece read whole, files too
// short to be documents and files the pattern leaves out, in every output,
// with and without the structure reader.
TEST(ReadingAheadInARun, ReportsAsWithout) {
  TempDir dir;
  dir.WriteFile("prog/VELOR.INI", "geospath = " + dir.Host("geo") + "\r\n");
  dir.WriteFile("prog/VELOR.DAT", "7ABC Ornate\r\n");
  dir.WriteFile("geo/FONT/FONTBUF", testing::FontBufferBytes({{0x1000, "URW Roman"}}));
  for (const testing::TreeFile& file : testing::ReadingAheadTree()) {
    dir.WriteFile("docs/" + file.path, file.bytes);
  }
  for (const testing::ComparedRun& run : testing::ReadingAheadRuns()) {
    std::string outputs[2];
    for (const unsigned threads : {0u, 3u}) {
      TestPlatform platform(dir.Host("docs"));
      platform.programPath = dir.Dos("prog/velor");
      platform.SetReadAheadThreads(threads);
      const int status = velor::Run(platform, run.arguments);
      outputs[threads == 0 ? 0 : 1] = std::to_string(status) + "\n" + platform.console + "\n--\n" +
                                      platform.device + platform.standardError;
    }
    EXPECT_EQ(outputs[1], outputs[0]) << run.arguments.back();
    EXPECT_NE(outputs[0].find(run.shows), std::string::npos) << outputs[0];
  }
}

// A disk that fills while the answer to the prompt is stored ends the run
// with the fatal report and status 1; the settings file keeps its content.
TEST(SettingsInARun, AFullDiskAtTheRewriteEndsTheRunWithStatus1) {
  TempDir dir;
  dir.WriteFile("GEO/FONT/FONTBUF", testing::FontBufferBytes({{0x1234, "URW Roman"}}));
  dir.WriteFile("VELOR.INI", "geospath = nowhere\r\n");
  FillingDisk platform(dir.path());
  platform.programPath = dir.Dos("VELOR");
  platform.lines = {dir.Dos("GEO")};
  platform.diskRoom = 60;
  dir.WriteFile("VELOR.DAT", "7ABC Ornate\r\n");
  EXPECT_EQ(velor::Run(platform, {}), 1);
  EXPECT_EQ(platform.device, kGermanPrompt);
  EXPECT_EQ(platform.console, "");
  EXPECT_EQ(platform.standardError, "\r\nrun-time error F6028: WRITE(" + dir.Dos("VELOR.INI") +
                                        ")\r\n- No space left on device\r\n");
  EXPECT_EQ(dir.ReadFile("VELOR.INI"), "geospath = nowhere\r\n");
}

// The prompt is in the run's language, which every L switch on the line
// toggles; a run whose input ends at the prompt named no installation: it
// ends the prompt's line and the run with status 1, and stores nothing.
TEST(SettingsInARun, PromptsInTheRunsLanguageAndFailsAtTheEndOfInput) {
  const struct {
    std::vector<std::string> arguments;
    std::string prompt;
  } cases[] = {
      {{}, kGermanPrompt},
      {{"/L"}, kEnglishPrompt},
      {{"/S", "/P/L"}, kEnglishPrompt},
      {{"/L", "/L"}, kGermanPrompt},
  };
  for (const auto& c : cases) {
    TempDir dir;
    dir.WriteFile("VELOR.DAT", "7ABC Ornate\r\n");
    TestPlatform platform(dir.path());
    platform.programPath = dir.Dos("VELOR");
    EXPECT_EQ(velor::Run(platform, c.arguments), 1);
    EXPECT_EQ(platform.device, c.prompt + "\r\n");
    EXPECT_EQ(dir.ReadFile("VELOR.INI"), "");
  }
}

TEST(SettingsInARun, AnUnusableSettingsFileEndsTheRunWithStatus1) {
  TempDir dir;
  dir.MakeDir("VELOR.INI");
  TestPlatform platform(dir.path());
  platform.programPath = dir.Dos("VELOR");
  EXPECT_EQ(velor::Run(platform, {}), 1);
  EXPECT_NE(platform.standardError.find("run-time error F6414: OPEN(" + dir.Dos("VELOR.INI") + ")"),
            std::string::npos)
      << platform.standardError;
  EXPECT_EQ(platform.device.find(kGermanPrompt), std::string::npos);
}

}  // namespace
}  // namespace velor
