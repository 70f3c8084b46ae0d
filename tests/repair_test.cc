// End-to-end runs of --replace-fonts: the copies a run writes, what it
// refuses, and that the originals are never touched. The installation has
// URW Roman (1000) and URW Sans (1200); the sample VM document uses 3000 in
// a cell and 5200 in a single attribute chunk, which the platform draws in
// their own faces with 1000 and 1200, and 1A00, 1600 and the graphics
// string fonts, for which the default font would stand in.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "support/geos_fixture.h"
#include "support/host_files.h"
#include "support/process.h"
#include "support/vm_fixture.h"

namespace velor::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Runs the built program as a child process against a small installation and document tree below
// /tmp, then judges it by exit status, both output streams and the files on disk. The fixture
// makes the tree anew for every test, and Run starts the program inside DOCS, so relative names
// and a search without a path mean that directory. Most expected numbers follow from its four
// documents: A.000 and SUB/B.000 get changed copies, C.000 needs none and D.000 is refused, which
// is why a full /S run that copies ends with status 2. Tests that name only A.000 leave D.000 out
// and can expect 0.
void WriteFile(const fs::path& file, const std::string& bytes) { WriteHostFile(file, bytes); }

std::string ReadFile(const fs::path& file) { return ReadHostFile(file); }

// Every regular file below `root`, as paths relative to it.
std::vector<std::string> FilesBelow(const fs::path& root) {
  std::vector<std::string> files;
  // The directory iterator would throw on a missing root; an empty list lets callers treat
  // "nothing was written" and "no directory" alike.
  if (!fs::exists(root)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    // Directories are passed over, so an empty one does not show in the list, while a symbolic
    // link to a regular file counts as one.
    if (entry.is_regular_file()) files.push_back(fs::relative(entry.path(), root).string());
  }
  // The iteration order of a directory is unspecified; sorting makes the list comparable with a
  // literal one, such as A.000 before SUB/B.000.
  std::sort(files.begin(), files.end());
  return files;
}

// GoogleTest builds a new Repair object for each test, so the constructor and destructor frame
// every test and no files carry over from one to the next.
class Repair : public ::testing::Test {
 protected:
  Repair() {
    char name[32];
    // The process id keeps test processes that run at the same time apart. It is cut to 24 bits to
    // fill exactly six hex digits: process 4711 is 0x1267 and gets /tmp/VR001267.
    std::snprintf(name, sizeof name, "/tmp/VR%06X", static_cast<unsigned>(getpid()) & 0xFFFFFFu);
    root_ = name;
    // A process that died earlier under the same id may have left its tree; copy_file below would
    // fail on the program already lying there.
    fs::remove_all(root_);
    fs::create_directories(root_ / "PROG");
    fs::copy_file(VELOR_BINARY, root_ / "PROG/velor");
    WriteFile(root_ / "PROG/VELOR.DAT", "3000 Dutch BT\r\n5200 Nimbus Sans TT\r\n");
    // Leads the copied program to GEO, whose font buffer file installs only 1000 and 1200. The
    // fonts named in VELOR.DAT are therefore known but not installed, a difference the font map
    // test relies on.
    WriteFile(root_ / "PROG/VELOR.INI", "geospath = " + (root_ / "GEO").string() + "\r\n");
    WriteFile(root_ / "GEO/FONT/FONTBUF",
              FontBufferBytes({{0x1000, "URW Roman"}, {0x1200, "URW Sans"}}));
    // Kept in the fixture because A.000 and SUB/B.000 are written from the same bytes, D.000 is
    // derived from them, and tests compare sizes and contents with them later.
    sample_ = BuildSampleDocument({.version = 2, .longName = "Sample", .token = "WP00"});
    WriteFile(root_ / "DOCS/A.000", sample_.bytes);
    WriteFile(root_ / "DOCS/SUB/B.000", sample_.bytes);
    // Needs no change: every font it uses is installed.
    WriteFile(root_ / "DOCS/C.000",
              DocumentWithFonts({.version = 2, .longName = "C", .token = "WP00"}, {0x1000}, 1024,
                                160, 64));
    // Damaged where the reader stops, with 5200 to be replaced.
    WriteFile(root_ / "DOCS/D.000", HugeArrayLoop(sample_));
  }
  // RO exists only after the failed write test, which takes away its write permission; that is
  // given back so the removal can succeed. The error_code overloads keep both calls from throwing
  // in a destructor, also in the tests where RO is missing.
  ~Repair() override {
    std::error_code ignored;
    fs::permissions(root_ / "RO", fs::perms::owner_all, ignored);
    fs::remove_all(root_, ignored);
  }

  ProgramResult Run(const std::vector<std::string>& arguments, bool unprivileged = false) const {
    return RunProgram((root_ / "PROG/velor").string(), arguments, (root_ / "DOCS").string(), "",
                      StandardOutput::kCaptured, unprivileged);
  }

  // The fixture does not create this directory, so its existence after a run shows that something
  // was written.
  std::string Out() const { return (root_ / "OUT").string(); }

  fs::path root_;
  SampleDocument sample_;
};

TEST_F(Repair, WritesCopiesUnderTheSameRelativePathsAndLeavesTheOriginals) {
  struct stat before {};
  ASSERT_EQ(::stat((root_ / "DOCS/A.000").c_str(), &before), 0);
  // The original's time lies in the past, so that a write would show.
  const std::string original = ReadFile(root_ / "DOCS/A.000");
  ::sleep(1);
  const ProgramResult result = Run({"/S", "/L", "--replace-fonts", Out()});
  // D.000 is refused: the run did not do all it was asked.
  EXPECT_EQ(result.exitStatus, 2) << result.standardOutput << result.standardError;
  EXPECT_EQ(FilesBelow(root_ / "OUT"), (std::vector<std::string>{"A.000", "SUB/B.000"}));
  const std::string copy = ReadFile(root_ / "OUT/A.000");
  // Must stop the test on a mismatch, as the loop below indexes the original up to the copy's
  // size.
  ASSERT_EQ(copy.size(), original.size());
  std::size_t differing = 0;
  // Each font number takes two bytes and only the high one changes: 0x3000 and 0x1000 differ in 30
  // against 10, 0x5200 and 0x1200 in 52 against 12.
  for (std::size_t i = 0; i < copy.size(); ++i) differing += copy[i] != original[i];
  // 3000 -> 1000 and 5200 -> 1200: one byte each.
  EXPECT_EQ(differing, 2u);
  EXPECT_EQ(ReadFile(root_ / "OUT/SUB/B.000"), copy);
  EXPECT_EQ(ReadFile(root_ / "DOCS/A.000"), original);
  struct stat after {};
  ASSERT_EQ(::stat((root_ / "DOCS/A.000").c_str(), &after), 0);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  EXPECT_NE(result.standardOutput.find("  Copy: 5200 -> 1200 (1 place), 3000 -> 1000 (1 place)"),
            std::string::npos)
      << result.standardOutput;
  EXPECT_NE(result.standardError.find("Not copied: "), std::string::npos);
  EXPECT_NE(result.standardError.find("D.000 (damaged structure)"), std::string::npos)
      << result.standardError;
  // The totals add up A.000 and SUB/B.000, one place per font in each, hence two places. C.000 is
  // in neither count, as an unchanged document is not a refused one.
  EXPECT_NE(result.standardOutput.find("Copies: 2, not copied: 1; 5200 -> 1200 (2 places), "
                                       "3000 -> 1000 (2 places)"),
            std::string::npos)
      << result.standardOutput;
  // Nothing left behind.
  EXPECT_FALSE(fs::exists(root_ / "OUT/VELORCPY.$$$"));
  EXPECT_FALSE(fs::exists(root_ / "OUT/SUB/VELORCPY.$$$"));
}

TEST_F(Repair, TheDirectoriesAboveTheCopiesAreMadeWhereMissing) {
  const fs::path deep = root_ / "NEW/ER/FIXED";
  // Three levels are missing here.
  EXPECT_EQ(Run({"A.000", "--replace-fonts", deep.string()}).exitStatus, 0);
  EXPECT_EQ(ReadFile(deep / "A.000").size(), sample_.bytes.size());
}

TEST_F(Repair, ReplaceFontsAllCopiesEveryDocumentItCan) {
  const ProgramResult result = Run({"/S", "--replace-fonts", Out(), "--replace-fonts-all"});
  EXPECT_EQ(result.exitStatus, 2);
  EXPECT_EQ(FilesBelow(root_ / "OUT"), (std::vector<std::string>{"A.000", "C.000", "SUB/B.000"}));
  // With no font to replace, the copy of C.000 must equal its original byte for byte.
  EXPECT_EQ(ReadFile(root_ / "OUT/C.000"), ReadFile(root_ / "DOCS/C.000"));
}

TEST_F(Repair, ADryRunSaysEverythingAndWritesNothing) {
  const ProgramResult dry = Run({"/S", "/L", "--replace-fonts", Out(), "--dry-run"});
  // The dry run gives the same status as the real one, so D.000 is found to be refused without
  // anything being written.
  EXPECT_EQ(dry.exitStatus, 2);
  EXPECT_FALSE(fs::exists(root_ / "OUT"));
  EXPECT_NE(
      dry.standardOutput.find("  Copy (dry run): 5200 -> 1200 (1 place), 3000 -> 1000 (1 place)"),
      std::string::npos)
      << dry.standardOutput;
  EXPECT_NE(dry.standardOutput.find("Copies: 2, not copied: 1"), std::string::npos);
}

TEST_F(Repair, AnExistingFileIsNeverOverwrittenNorALinkFollowed) {
  WriteFile(root_ / "OUT/A.000", "mine");
  fs::create_directories(root_ / "OUT/SUB");
  // A link to the original, and a hard link of it, where copies would go.
  fs::create_symlink(root_ / "DOCS/A.000", root_ / "OUT/SUB/B.000");
  WriteFile(root_ / "DOCS/E.000", sample_.bytes);
  // Both names share one file, so writing into OUT/E.000 in place would change the original in
  // DOCS as well. The symbolic link above would lead a write to A.000 in the same way.
  fs::create_hard_link(root_ / "DOCS/E.000", root_ / "OUT/E.000");
  const std::string original = ReadFile(root_ / "DOCS/A.000");
  const ProgramResult result = Run({"/S", "/L", "--replace-fonts", Out()});
  EXPECT_EQ(result.exitStatus, 2);
  EXPECT_EQ(ReadFile(root_ / "OUT/A.000"), "mine");
  EXPECT_EQ(ReadFile(root_ / "DOCS/A.000"), original);
  EXPECT_EQ(ReadFile(root_ / "DOCS/E.000"), sample_.bytes);
  // The link must also survive as a link, not be replaced by a regular file.
  EXPECT_TRUE(fs::is_symlink(root_ / "OUT/SUB/B.000"));
  for (const std::string name : {"OUT/A.000", "OUT/SUB/B.000", "OUT/E.000"}) {
    EXPECT_NE(
        result.standardError.find("Copy not written, the file exists: " + (root_ / name).string()),
        std::string::npos)
        << name << "\n"
        << result.standardError;
  }
}

TEST_F(Repair, TheCopiesDirectoryMayNotBeASearchedDirectory) {
  const ProgramResult result = Run({"/S", "--replace-fonts", (root_ / "DOCS").string()});
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(FilesBelow(root_ / "DOCS"),
            (std::vector<std::string>{"A.000", "C.000", "D.000", "SUB/B.000"}));
  EXPECT_NE(result.standardError.find("Das Verzeichnis der Kopien wird selbst durchsucht: "),
            std::string::npos)
      << result.standardError;
  // Spelled another way, through a link.
  fs::create_directory_symlink(root_ / "DOCS", root_ / "LINK");
  // No /S this time: the working directory DOCS is searched in any case, and the link must be
  // recognised as the same directory.
  EXPECT_EQ(Run({"--replace-fonts", (root_ / "LINK").string()}).exitStatus, 1);
  EXPECT_EQ(FilesBelow(root_ / "DOCS").size(), 4u);
}

TEST_F(Repair, TheWalkNeverEntersTheCopiesDirectoryInsideTheTree) {
  const std::string inside = (root_ / "DOCS/FIXED").string();
  // The second run proves something only if the copies are really there, so both checks stop the
  // test when they fail.
  ASSERT_EQ(Run({"/S", "--replace-fonts", inside}).exitStatus, 2);
  ASSERT_EQ(FilesBelow(inside), (std::vector<std::string>{"A.000", "SUB/B.000"}));
  // A second run finds the copies' directory in the tree and passes it by.
  const ProgramResult again = Run({"/S", "/L", "--replace-fonts", inside, "--dry-run"});
  EXPECT_EQ(again.standardOutput.find("FIXED"), std::string::npos) << again.standardOutput;
  // Without copies, the tree holds them.
  EXPECT_NE(Run({"/S", "/L"}).standardOutput.find("\\FIXED\\SUB\\B.000"), std::string::npos);
}

TEST_F(Repair, JsonLinesSayWhatChanged) {
  const ProgramResult result = Run({"/S", "--json", "--replace-fonts", Out()});
  EXPECT_EQ(result.exitStatus, 2);
  std::vector<json> lines;
  std::string bad;
  ASSERT_TRUE(ParseJsonLines(result.standardOutput, lines, bad)) << bad;
  // Four documents and the closing summary. The files of DOCS come first, A.000, C.000 and D.000
  // at 0 to 2, then SUB/B.000.
  ASSERT_EQ(lines.size(), 5u);
  const json& a = lines[0];
  EXPECT_EQ(a["copy"], (root_ / "OUT/A.000").string());
  EXPECT_EQ(a["copy_status"], "copied");
  EXPECT_EQ(
      a["replaced"],
      json::parse(
          R"([{"from":"5200","to":"1200","places":{"text":1,"cells":0,"graphics":0,"draft":0}},
                           {"from":"3000","to":"1000","places":{"text":0,"cells":1,"graphics":0,"draft":0}}])"));
  EXPECT_EQ(lines[1]["copy_status"], "unchanged");
  EXPECT_TRUE(lines[1]["copy"].is_null());
  EXPECT_EQ(lines[2]["copy_status"], "refused_damaged");
  const json& summary = lines.back()["summary"];
  EXPECT_EQ(summary["copies"], 2);
  EXPECT_EQ(summary["refused"], 1);
  ASSERT_EQ(summary["replacements"].size(), 2u);
  // Counts documents, not places: 5200 was replaced in A.000 and SUB/B.000.
  EXPECT_EQ(summary["replacements"][0]["documents"], 2);
  EXPECT_EQ(summary["replacements"][1]["from"], "3000");
  EXPECT_EQ(summary["replacements"][1]["places"]["cells"], 2);
  EXPECT_EQ(summary["left_out"]["paths"][0]["reason"], "copy_refused");
}

TEST_F(Repair, TheUsersMapWinsAndAWrongMapStopsTheRunBeforeAnyWrite) {
  // The map gives a replacement by name and by number. It sends 5200 to 1000 where the program
  // alone picks 1200, adds 1A00, which is otherwise left as it is, and does not mention 3000,
  // which keeps the program's own choice of 1000.
  WriteFile(root_ / "MAP.TXT", "# mine\n5200 = URW Roman\n1A00 = 1200\n");
  const ProgramResult result =
      Run({"A.000", "/L", "--replace-fonts", Out(), "--font-map", (root_ / "MAP.TXT").string()});
  EXPECT_EQ(result.exitStatus, 0) << result.standardError;
  EXPECT_NE(result.standardOutput.find("  Copy: 1A00 -> 1200 (1 place), 5200 -> 1000 (1 place), "
                                       "3000 -> 1000 (1 place)"),
            std::string::npos)
      << result.standardOutput;
  // The first run filled OUT; only after its removal can the loop show that a wrong map writes
  // nothing.
  fs::remove_all(root_ / "OUT");
  struct Case {
    const char* map;
    const char* error;
  };
  // One case for each kind of refusal: a name no font has, a replacement that is known from
  // VELOR.DAT but not installed, and a pair of different kinds.
  const Case cases[] = {
      {"5200 = Nowhere\n", "Font map, line 1: unknown font: Nowhere"},
      {"1A00 = 5200\n", "Font map, line 1: replacement not installed: 5200"},
      {"1800 = 1000\n", "Font map, line 1: symbol and text faces differ"},
  };
  for (const Case& c : cases) {
    WriteFile(root_ / "MAP.TXT", c.map);
    const ProgramResult wrong =
        Run({"/S", "/L", "--replace-fonts", Out(), "--font-map", (root_ / "MAP.TXT").string()});
    EXPECT_EQ(wrong.exitStatus, 1);
    EXPECT_FALSE(fs::exists(root_ / "OUT"));
    EXPECT_NE(wrong.standardError.find(c.error), std::string::npos) << wrong.standardError;
    // Even the report is missing, so the map is checked before any document is reported.
    EXPECT_EQ(wrong.standardOutput, "");
  }
  const ProgramResult missing =
      Run({"/L", "--replace-fonts", Out(), "--font-map", (root_ / "NONE.TXT").string()});
  EXPECT_EQ(missing.exitStatus, 1);
  EXPECT_NE(missing.standardError.find("Font map cannot be read: "), std::string::npos);
  // The options of the copies alone are refused.
  for (const std::string option : {"--dry-run", "--replace-fonts-all"}) {
    const ProgramResult alone = Run({"/L", option});
    EXPECT_EQ(alone.exitStatus, 1) << option;
    EXPECT_NE(alone.standardError.find(option + " only goes with --replace-fonts"),
              std::string::npos);
  }
  // The option stands last and lacks its directory.
  EXPECT_EQ(Run({"/L", "--replace-fonts"}).exitStatus, 1);
}

// A leftover of an interrupted run is cleared, and a copy that cannot be
// written leaves neither a partial copy nor its temporary file.
TEST_F(Repair, AFailedWriteLeavesNoPartialCopy) {
  WriteFile(root_ / "OUT/VELORCPY.$$$", "half a copy");
  ASSERT_EQ(Run({"A.000", "--replace-fonts", Out()}).exitStatus, 0);
  EXPECT_FALSE(fs::exists(root_ / "OUT/VELORCPY.$$$"));
  EXPECT_EQ(ReadFile(root_ / "OUT/A.000").size(), sample_.bytes.size());

  // Root may write into a directory whatever its permission bits say, so the refusal needs another
  // user. The checks above have already run when the rest is skipped.
  if (::geteuid() == 0 && !CanBecomeNobody()) GTEST_SKIP() << "no unprivileged user to run as";
  fs::create_directories(root_ / "RO");
  // The unprivileged user must be able to pass through the tree and read the program, fonts and
  // document; otherwise the run would fail for a reason other than RO.
  fs::permissions(root_, fs::perms::all);
  fs::permissions(root_ / "RO", fs::perms::owner_read | fs::perms::owner_exec |
                                    fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
  for (const char* dir : {"PROG", "DOCS", "DOCS/SUB", "GEO", "GEO/FONT"}) {
    fs::permissions(root_ / dir, fs::perms::all);
  }
  // Only A.000 is named, so the status 2 comes from the failed write and not from D.000.
  const ProgramResult result = Run({"A.000", "/L", "--replace-fonts", (root_ / "RO").string()},
                                   /*unprivileged=*/true);
  EXPECT_EQ(result.exitStatus, 2) << result.standardError;
  EXPECT_NE(result.standardError.find("Copy cannot be written: "), std::string::npos)
      << result.standardError;
  EXPECT_TRUE(FilesBelow(root_ / "RO").empty());
}

}  // namespace
}  // namespace velor::testing
