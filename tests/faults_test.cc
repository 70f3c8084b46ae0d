// Runs of the built program on bad input and under faults, the way a user
// meets them: empty, cut and huge files, files that cannot be read, link
// loops, names that are no DOS names, a settings file that cannot be
// written, and standard output that cannot take the report. Each run is
// made in a fresh installation (a program directory with a copy of velor,
// its VELOR.DAT and VELOR.INI, a GeoWorks directory and a document tree) and
// without a controlling terminal, so that the console device is standard
// error. Where permissions matter the program runs as the unprivileged user
// 65534 when the tests run as the superuser, whom permissions do not bind.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "config/settings.h"
#include "support/geos_fixture.h"
#include "support/installation.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "support/text_lines.h"
#include "support/vm_fixture.h"

namespace velor::testing {
namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kOver4GiB = (std::uint64_t{1} << 32) + 1000;

// The fatal report of a failed operation on a file.
std::string FatalReport(int status, std::string_view operation, std::string_view file,
                        std::string_view description) {
  return "\r\nrun-time error F" + std::to_string(status) + ": " + std::string(operation) + "(" +
         std::string(file) + ")\r\n- " + std::string(description) + "\r\n";
}

// One installation in a fresh temporary directory, open to every user so
// that an unprivileged run can use it: PROG with velor, VELOR.DAT and a
// VELOR.INI that leads to GEO, GEO with one installed font, DOCS with
// LETTER.000 (an installed, a database and an unknown font).
class Installation {
 public:
  Installation() {
    MakeInstallation(dir_, VELOR_BINARY);
    dir_.WriteFile("DOCS/LETTER.000", Letter());
  }

  static std::string Letter() {
    return DocumentWithFonts({.version = 2, .longName = "Letter", .token = "WP00"},
                             {0x1000, 0x2000, 0x7ABC}, 1024, 160, 64);
  }

  const TempDir& dir() const { return dir_; }
  std::string Host(std::string_view relative) const { return dir_.Host(relative); }

  // `text` with every "@" replaced by the installation's DOS path, and
  // every "{relative}" by the DOS view's path of that host file with its
  // name padded to 12, as a path line shows it: a name that is no DOS name
  // appears under the alias the DOS view gives it.
  std::string Expand(std::string_view text) const {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '@') {
        out += dir_.Dos("");
      } else if (text[i] == '{' && text.find('}', i) != std::string_view::npos) {
        const std::size_t end = text.find('}', i);
        const std::string dos = dir_.Dos(text.substr(i + 1, end - i - 1));
        const std::size_t name = dos.size() - dos.rfind('\\') - 1;
        out += dos + std::string(name < 12 ? 12 - name : 0, ' ');
        i = end;
      } else {
        out += text[i];
      }
    }
    return out;
  }

  ProgramResult Run(const std::vector<std::string>& arguments, std::string_view workingDirectory,
                    const std::string& input = "",
                    StandardOutput output = StandardOutput::kCaptured,
                    bool unprivileged = false) const {
    return RunProgram(dir_.Host("PROG/velor"), arguments, dir_.Host(workingDirectory), input,
                      output, unprivileged);
  }

 private:
  TempDir dir_;
};

// The German report of LETTER.000 in DOCS: its path line, description and fonts.
const char* const kLetterPath = "@\\DOCS\\LETTER.000  ";
const std::string kLetterLine =
    "\"Letter                          \"  von: WP00-1     ein GWEv2 Dokument";
const std::string kLetterFonts = Pad("   2000 *Times Roman PS    7ABC  ..unbekannt..  ", 72);

std::string LetterReport(std::string_view path = kLetterPath) {
  return Lines({"", path, kLetterLine, kLetterFonts});
}

// Makes a file `size` bytes long without writing its bytes: the rest is a
// hole that costs no disk.
void Extend(const std::string& hostPath, std::uint64_t size) {
  const int fd = open(hostPath.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, static_cast<off_t>(size)), 0);
  close(fd);
}

// --- Bad input files -------------------------------------------------------

struct BadInput {
  const char* name;
  std::function<void(const Installation&)> setup;
  std::vector<std::string> arguments;
  std::string standardOutput;  // "@" stands for the installation's DOS path
  std::string standardError;
  std::string input = "";
  int exitStatus = 0;  // 2: the run left out a file it could not read
};

void PrintTo(const BadInput& c, std::ostream* os) { *os << c.name; }

class BadInputRuns : public ::testing::TestWithParam<BadInput> {};

TEST_P(BadInputRuns, AreReportedAsTheyAre) {
  const BadInput& c = GetParam();
  Installation installation;
  c.setup(installation);
  const ProgramResult outcome = installation.Run(c.arguments, "DOCS", c.input);
  EXPECT_FALSE(outcome.timedOut);
  EXPECT_EQ(outcome.standardOutput, installation.Expand(c.standardOutput));
  EXPECT_EQ(outcome.standardError, installation.Expand(c.standardError));
  EXPECT_EQ(outcome.exitStatus, c.exitStatus);
}

const BadInput kBadInputs[] = {
    {"EmptyFile",
     [](const Installation& i) { i.dir().WriteFile("DOCS/EMPTY.000", ""); },
     {"EMPTY.000"},
     "\"EMPTY.000\" ...GWE-Datei(en) nicht gefunden!\r\n",
     ""},
    {"HeaderCut",
     [](const Installation& i) {
       i.dir().WriteFile("DOCS/CUT.000", Installation::Letter().substr(0, 100));
     },
     {"CUT.000"},
     "\"CUT.000\" ...GWE-Datei(en) nicht gefunden!\r\n",
     ""},
    // Of 1000 bytes only the first three blocks are scanned: the font whose
    // record lies in the last 232 bytes is not found.
    {"LastPartialBlock",
     [](const Installation& i) {
       i.dir().WriteFile("DOCS/LETTER.000",
                         DocumentWithFonts({.version = 2, .longName = "Letter", .token = "WP00"},
                                           {0x2000, 0x7ABC}, 1000, 160, 640));
     },
     {},
     Lines({"", kLetterPath, kLetterLine, Pad("   2000 *Times Roman PS", 72)}) + "\r\n",
     ""},
    // A file of more than 4 GiB that is no document is turned away by its
    // first bytes; the walk goes on.
    {"HugeSparseFile",
     [](const Installation& i) { Extend(i.Host("DOCS/BIG.000"), kOver4GiB); },
     {},
     LetterReport() + "\r\n",
     ""},
    // A font buffer file without a block installs no font, and asks nothing.
    {"EmptyFontBuffer",
     [](const Installation& i) { i.dir().WriteFile("GEO/FONT/FONTBUF", ""); },
     {"/K"},
     Lines({"", kLetterPath, kLetterLine,
            Pad("   1000  ..unbekannt..     2000 *Times Roman PS    7ABC  ..unbekannt..", 72)}) +
         "\r\n",
     ""},
    // Reading a FIFO would wait for a writer for ever: it is no document and
    // is passed over without a word, and the run is complete.
    {"Fifo",
     [](const Installation& i) { ASSERT_EQ(mkfifo(i.Host("DOCS/PIPE.000").c_str(), 0644), 0); },
     {},
     LetterReport() + "\r\n",
     ""},
    // Names that are no DOS names appear under their aliases and are opened
    // by them, in the tree and on the command line; the GeoWorks directory
    // may have such a name too.
    {"NamesWithBlanksAndHighBytes",
     [](const Installation& i) {
       fs::rename(i.Host("DOCS/LETTER.000"), i.Host("DOCS/my letter.000"));
       i.dir().WriteFile("DOCS/Meine Briefe/Brief an J\xC3\xBCrgen.000", Installation::Letter());
       i.dir().WriteFile("DOCS/K\xF6ln.000", Installation::Letter());
       fs::rename(i.Host("GEO"), i.Host("Geo W\xC3\xB6rks"));
       i.dir().WriteFile("PROG/VELOR.INI", "geospath = " + i.Host("Geo W\xC3\xB6rks") + "\r\n");
     },
     {"/S"},
     LetterReport("{DOCS/K\xF6ln.000}") + "\r\n" + LetterReport("{DOCS/my letter.000}") + "\r\n" +
         LetterReport("{DOCS/Meine Briefe/Brief an J\xC3\xBCrgen.000}") + "\r\n",
     "Lese Unterverzeichnis-Informationen...\r\nSuche nach Dateien...\r\n"},
    // Links back up the tree end the walk all the same, and a directory
    // reached through several links is searched once. A link to itself
    // leads to no file: it cannot be read, and the run is incomplete.
    {"LinkLoops",
     [](const Installation& i) {
       i.dir().WriteFile("DOCS/A/B/DEEP.000", Installation::Letter());
       fs::create_directory_symlink("..", i.Host("DOCS/A/B/UP"));
       fs::create_directory_symlink(i.Host("DOCS"), i.Host("DOCS/A/B/START"));
       fs::create_directory_symlink("A", i.Host("DOCS/ALIAS"));
       fs::create_symlink("LOOP.000", i.Host("DOCS/LOOP.000"));
     },
     {"/S"},
     LetterReport() + "\r\n" + LetterReport("@\\DOCS\\A\\B\\DEEP.000    ") + "\r\n",
     "Lese Unterverzeichnis-Informationen...\r\nSuche nach Dateien...\r\n"
     "Datei ist nicht lesbar: @\\DOCS\\LOOP.000\r\n",
     "",
     2},
};

INSTANTIATE_TEST_SUITE_P(Faults, BadInputRuns, ::testing::ValuesIn(kBadInputs),
                         [](const ::testing::TestParamInfo<BadInput>& info) {
                           return std::string(info.param.name);
                         });

// An alias typed on the command line, in lower case and relative to the
// current directory, opens the file it stands for: the directory and the
// file named by the aliases the DOS view gives them.
TEST(BadNames, AnAliasOnTheCommandLineOpensItsFile) {
  Installation installation;
  const std::string file = "DOCS/Meine Briefe/Brief an J\xC3\xBCrgen.000";
  installation.dir().WriteFile(file, Installation::Letter());
  const std::string docs = installation.dir().Dos("DOCS") + "\\";
  std::string alias = installation.dir().Dos(file);
  ASSERT_EQ(alias.compare(0, docs.size(), docs), 0) << alias;
  alias.erase(0, docs.size());
  for (char& c : alias) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const ProgramResult outcome = installation.Run({alias}, "DOCS");
  EXPECT_EQ(outcome.standardOutput, installation.Expand(LetterReport("{" + file + "}") + "\r\n"));
  EXPECT_EQ(outcome.standardError, "");
  EXPECT_EQ(outcome.exitStatus, 0);
}

// --- Documents built to exhaust the structure reader ---------------------------

#if defined(__SANITIZE_ADDRESS__)
#define VELOR_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VELOR_ADDRESS_SANITIZER 1
#endif
#endif

TEST(HostileStructures, AreReadInBoundedMemory) {
#ifdef VELOR_ADDRESS_SANITIZER
  GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit leaves";
#else
  // A 1 GiB sparse document whose block table spreads 5,400 blocks over its
  // zeros, and a 6.4 MB one whose heaps point every handle at one run
  // array: under a limit of about 200 MB of address space both are
  // reported with their fonts.
  Installation installation;
  const SparseDocument sparse = BuildSparseDocument(std::uint64_t{1} << 30, 5400);
  installation.dir().WriteFile("DOCS/SPARSE.000", sparse.bytes);
  Extend(installation.Host("DOCS/SPARSE.000"), sparse.size);
  const AliasedDocument aliased = BuildAliasedDocument(100, 6000, 16000);
  installation.dir().WriteFile("DOCS/ALIASED.000", aliased.bytes);
  const ProgramResult outcome = RunProgram(
      "/bin/sh", {"-c", "ulimit -v 200000 && exec \"$0\" /K", installation.Host("PROG/velor")},
      installation.Host("DOCS"));
  EXPECT_EQ(outcome.signal, 0) << outcome.standardError;
  EXPECT_EQ(outcome.exitStatus, 0) << outcome.standardError;
  EXPECT_NE(outcome.standardOutput.find("SPARSE.000"), std::string::npos);
  EXPECT_NE(outcome.standardOutput.find("3000  ..unbekannt.."), std::string::npos)
      << outcome.standardOutput;
  // The last block's fonts.
  EXPECT_NE(outcome.standardOutput.find("10C7  ..unbekannt.."), std::string::npos)
      << outcome.standardOutput;
#endif
}

// --- Standard output that takes nothing -------------------------------------

// A report far larger than what the program holds back, so that the failure
// comes in the middle of the walk, not only at its end.
void ManyDocuments(const Installation& installation) {
  GeosDocument doc({.version = 2, .longName = "Long", .token = "WP00"}, 256);
  for (std::uint16_t i = 0; i < 3000; ++i) doc.PutRecord(256 + 32 * i, 0x4000 + i);
  for (const char* name : {"DOCS/A.000", "DOCS/B.000", "DOCS/C.000"}) {
    installation.dir().WriteFile(name, doc.bytes() + std::string(256, '\0'));
  }
}

// A full disk is a failure and keeps the fatal report with the host's own
// description; a closed pipe ends the run quietly with the status the shell
// shows for a filter ended by SIGPIPE.
TEST(StandardOutput, AFailedWriteEndsTheRunWithTheFatalReport) {
  struct Case {
    StandardOutput output;
    bool large;
    int exitStatus;
    std::string standardError;
  };
  const std::string full = FatalReport(6000 + ENOSPC, "WRITE", "CON", "No space left on device");
  const Case cases[] = {
      {StandardOutput::kClosedPipe, false, 141, ""},
      {StandardOutput::kClosedPipe, true, 141, ""},
      {StandardOutput::kFullDisk, false, 1, full},
      {StandardOutput::kFullDisk, true, 1, full},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.exitStatus) + (c.large ? " large" : " small"));
    Installation installation;
    if (c.large) ManyDocuments(installation);
    const ProgramResult outcome = installation.Run({}, "DOCS", "", c.output);
    EXPECT_FALSE(outcome.timedOut);
    EXPECT_EQ(outcome.signal, 0);
    EXPECT_EQ(outcome.exitStatus, c.exitStatus);
    EXPECT_EQ(outcome.standardError, c.standardError);
  }
}

// --- Permissions ------------------------------------------------------------

// Runs that permissions must bind: as the user itself, or as the user
// 65534 when the tests run as the superuser.
class Permissions : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() == 0 && !CanBecomeNobody()) {
      GTEST_SKIP() << "running as the superuser, who cannot become user 65534: permissions "
                      "would not bind the program";
    }
  }

  ProgramResult RunUnprivileged(const std::vector<std::string>& arguments,
                                const std::string& input = "") {
    return installation_.Run(arguments, "DOCS", input, StandardOutput::kCaptured, true);
  }

  void SetPermissions(std::string_view relative, fs::perms perms) {
    fs::permissions(installation_.Host(relative), perms);
  }

  Installation installation_;
};

// A file that cannot be read is not reported, and the user is told; the
// walk goes on, and the run ends as incomplete.
TEST_F(Permissions, AnUnreadableFileIsNamedAndPassedOver) {
  installation_.dir().WriteFile("DOCS/SECRET.000", Installation::Letter());
  SetPermissions("DOCS/SECRET.000", fs::perms::none);
  const ProgramResult outcome = RunUnprivileged({"/L"});
  EXPECT_EQ(outcome.standardOutput,
            installation_.Expand(
                Lines({"", kLetterPath,
                       "\"Letter                          \"   by: WP00-1       a GWEv2 Document",
                       Pad("   2000 *Times Roman PS    7ABC   ..unknown..", 72)}) +
                "\r\n"));
  EXPECT_EQ(outcome.standardError,
            installation_.Expand("File cannot be read: @\\DOCS\\SECRET.000\r\n"));
  EXPECT_EQ(outcome.exitStatus, 2);
}

TEST_F(Permissions, ASettingsFileInAReadOnlyDirectory) {
  struct Case {
    const char* name;
    const char* settings;  // nullptr: there is none
    fs::perms settingsPerms;
    std::string input;
    std::string standardOutput;
    std::string standardError;
    int exitStatus;
    bool rewritten;  // VELOR.INI holds the five lines afterwards
  };
  const std::string prompt = "Dein GeoWorks-PFAD, bitte: ";
  const std::string openFailed = FatalReport(6414, "OPEN", "@\\PROG\\VELOR.INI", "Access denied");
  const Case cases[] = {
      // It leads nowhere and cannot be rewritten after the prompt.
      {"write-protected", "geospath = nowhere\r\n", fs::perms::owner_read | fs::perms::others_read,
       installation_.Host("GEO") + "\n", "", prompt + openFailed, 1, false},
      // It can be written itself: it is rewritten in place.
      {"writable", "geospath = nowhere\r\n", fs::perms::all, installation_.Host("GEO") + "\n",
       LetterReport() + "\r\n", prompt, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string settings = installation_.Host("PROG/VELOR.INI");
    fs::permissions(installation_.Host("PROG"), fs::perms::all);
    fs::remove(settings);
    if (c.settings != nullptr) {
      installation_.dir().WriteFile("PROG/VELOR.INI", c.settings);
      SetPermissions("PROG/VELOR.INI", c.settingsPerms);
    }
    SetPermissions("PROG", fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                               fs::perms::group_exec | fs::perms::others_read |
                               fs::perms::others_exec);

    const ProgramResult outcome = RunUnprivileged({}, c.input);
    EXPECT_EQ(outcome.standardOutput, installation_.Expand(c.standardOutput));
    EXPECT_EQ(outcome.standardError, installation_.Expand(c.standardError));
    EXPECT_EQ(outcome.exitStatus, c.exitStatus);
    const std::string after = installation_.dir().ReadFile("PROG/VELOR.INI");
    if (c.rewritten) {
      EXPECT_EQ(after, Lines({kSettingsFrame, kSettingsTitle, kSettingsNote, kSettingsFrame,
                              "geospath = " + installation_.Host("GEO"), ""}));
    } else if (c.settings != nullptr) {
      EXPECT_EQ(after, c.settings);
    } else {
      EXPECT_FALSE(fs::exists(settings));
    }
    EXPECT_FALSE(fs::exists(installation_.Host("PROG/VELOR.$$$")));
  }
}

// AddressSanitizer reserves more address space than any limit below leaves.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

// Under a limit of the address space (ulimit -v) from far too small to
// enough, every run ends as the program's own: its report on standard
// error and status 1, or complete (0, or 2 where a document's structure
// was left out with a note), never killed by an uncaught std::bad_alloc.
// Below some limit the program cannot even be loaded (the loader's 127).
TEST(MemoryLimit, EveryRunEndsWithTheProgramsOwnReport) {
  if (kAddressSanitizer) GTEST_SKIP() << "AddressSanitizer needs more address space than a limit";
  Installation installation;
  SampleDocument sample = BuildSampleDocument({.version = 2, .longName = "Sample"});
  sample.bytes.resize(200 * 1024, '\0');
  installation.dir().WriteFile("DOCS/SUB/SAMPLE.000", sample.bytes);
  for (int n = 0; n < 20; ++n) {
    installation.dir().WriteFile("DOCS/SUB/L" + std::to_string(n) + ".000", Installation::Letter());
  }
  // English once the command line is read, German (the language a run
  // starts in) before.
  const std::string reports[] = {
      "\r\nNot enough memory: the run ends here, its output is not complete.\r\n",
      "\r\nNicht genug Speicher: der Lauf endet hier, die Ausgabe ist nicht komplett.\r\n"};
  int reported = 0;
  int complete = 0;
  const auto run = [&](int limit, std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(),
                     {"-c", "ulimit -v " + std::to_string(limit) + " && exec \"$0\" \"$@\"",
                      installation.Host("PROG/velor")});
    return RunProgram("/bin/sh", arguments, installation.Host("DOCS"));
  };
  for (int limit = 2000; limit <= 60000; limit += 250) {
    SCOPED_TRACE(limit);
    // Where the program cannot even be loaded to show its version, the
    // dynamic loader failed in its own way (at some limits it is killed by
    // a segmentation fault when a map of its own fails): the program
    // never ran.
    const ProgramResult loaded = run(limit, {"--version"});
    ASSERT_FALSE(loaded.timedOut);
    if (loaded.signal != 0) continue;
    const ProgramResult outcome = run(limit, {"/S", "/L", "--summary"});
    ASSERT_FALSE(outcome.timedOut);
    ASSERT_EQ(outcome.signal, 0) << outcome.standardError;
    switch (outcome.exitStatus) {
      case 127:
        // The dynamic loader could not map a library or set up the first
        // thread, or had no memory left for the text of its own error (then
        // it says no more than "out of memory"): the program itself never
        // ran.
        EXPECT_TRUE(outcome.standardError.find("error while loading shared libraries") !=
                        std::string::npos ||
                    outcome.standardError.find("cannot allocate TLS data structures") !=
                        std::string::npos ||
                    outcome.standardError.rfind("out of memory", 0) == 0)
            << outcome.standardError;
        break;
      case 1:
        // The report, or the message of the work tables that could not be had.
        if (outcome.standardError.ends_with(reports[0]) ||
            outcome.standardError.ends_with(reports[1])) {
          ++reported;
        } else {
          EXPECT_NE(outcome.standardError.find("Not enough available memory for data"),
                    std::string::npos)
              << outcome.standardError;
        }
        break;
      case 0:
      case 2:
        EXPECT_NE(outcome.standardOutput.find("documents reported"), std::string::npos);
        if (outcome.exitStatus == 2) {
          EXPECT_NE(outcome.standardError.find("Not enough memory, structure not read: "),
                    std::string::npos)
              << outcome.standardError;
        }
        ++complete;
        break;
      default:
        ADD_FAILURE() << "status " << outcome.exitStatus << ": " << outcome.standardError;
    }
  }
  EXPECT_GT(reported, 0) << "no limit ended a run with the report";
  EXPECT_GT(complete, 0) << "no limit let a run finish";
}

}  // namespace
}  // namespace velor::testing
