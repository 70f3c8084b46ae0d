// End-to-end runs of the built program, the way a user starts it: a program
// directory with a copy of velor, its VELOR.DAT and VELOR.INI, a GeoWorks
// directory with a font buffer file, and a document tree, all in a fresh
// directory below /tmp. The program runs without a controlling terminal, so
// that what it writes to the console device arrives on its standard error.
// Each case compares the complete standard output, standard error and exit
// status.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/geos_fixture.h"
#include "support/process.h"

namespace velor::testing {
namespace {

namespace fs = std::filesystem;

// Lines joined by CR LF.
std::string Lines(std::initializer_list<std::string_view> lines) {
  std::string out;
  bool first = true;
  for (std::string_view line : lines) {
    if (!first) out += "\r\n";
    out += line;
    first = false;
  }
  return out;
}

std::string Pad(std::string_view text, std::size_t width) {
  std::string out(text);
  out.resize(width, ' ');
  return out;
}

void WriteFile(const fs::path& file, const std::string& bytes) {
  fs::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Sets a file's modification time to a local date and time.
void Stamp(const fs::path& file, int year, int month, int day, int hour, int minute, int second) {
  std::tm local{};
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  local.tm_hour = hour;
  local.tm_min = minute;
  local.tm_sec = second;
  local.tm_isdst = -1;
  const timespec times[2] = {{std::mktime(&local), 0}, {std::mktime(&local), 0}};
  utimensat(AT_FDCWD, file.c_str(), times, 0);
}

std::string Document(const GeosHeader& header, std::initializer_list<std::uint16_t> fonts) {
  GeosDocument doc(header, 1024);
  std::size_t offset = 160;
  for (const std::uint16_t font : fonts) {
    doc.PutRecord(offset, font);
    offset += 64;
  }
  return doc.bytes();
}

// The whole installation of one test: a root directory whose name is a
// plain 8.3 name, so that its DOS path ("C:\TMP\Vnnnnnnn") is known.
class Installation {
 public:
  Installation() {
    for (unsigned n = static_cast<unsigned>(getpid()) * 7919u;; ++n) {
      char name[16];
      std::snprintf(name, sizeof name, "V%07X", n & 0xFFFFFFFu);
      root_ = fs::path("/tmp") / name;
      if (mkdir(root_.c_str(), 0755) == 0) {
        dos_ = std::string("C:\\TMP\\") + name;
        break;
      }
    }
    fs::create_directories(root_ / "PROG");
    fs::copy_file(VELOR_BINARY, root_ / "PROG/velor");
    WriteFile(root_ / "PROG/VELOR.DAT",
              "; fonts for the tests\r\n2000 Times Roman PS\r\n5200 NimbusSans\r\n");
    WriteFile(root_ / "PROG/VELOR.INI", "geospath = " + (root_ / "GEO").string() + "\r\n");
    WriteFile(root_ / "GEO/FONT/FONTBUF",
              FontBufferBytes({{0x1000, "URW Roman"}, {0x1005, "URW Sans"}}));
    WriteFile(root_ / "DOCS/LETTER.000",
              Document({.version = 2, .longName = "Letter", .token = "WP00", .headerNumber = 3},
                       {0x1000, 0x2000, 0x1000, 0x7ABC}));
    Stamp(root_ / "DOCS/LETTER.000", 1994, 2, 1, 10, 0, 0);
    WriteFile(root_ / "DOCS/SUB/DRAWING.000",
              Document({.version = 2, .longName = "Drawing", .token = "DP00", .headerNumber = 1},
                       {0x5200}));
    Stamp(root_ / "DOCS/SUB/DRAWING.000", 1995, 6, 15, 12, 0, 0);
    WriteFile(root_ / "DOCS/OLD/MEMO.000",
              Document({.version = 1, .longName = "Memo", .token = "WP00", .headerNumber = 42},
                       {0x1005}));
    Stamp(root_ / "DOCS/OLD/MEMO.000", 1990, 1, 1, 8, 0, 0);
    WriteFile(root_ / "DOCS/OLD/HALF.000",
              Document({.version = 2, .longName = "Half", .token = "WP00", .headerNumber = 2,
                        .protocol = 1},
                       {0x1000}));
    Stamp(root_ / "DOCS/OLD/HALF.000", 1999, 12, 31, 23, 59, 58);
    WriteFile(root_ / "DOCS/A/Z/DEEP.000",
              Document({.version = 2, .longName = "Deep", .token = "WP00", .headerNumber = 5},
                       {0x1005}));
    Stamp(root_ / "DOCS/A/Z/DEEP.000", 1996, 3, 3, 3, 3, 4);
    WriteFile(root_ / "DOCS/README.TXT", "not a document\r\n");
    Stamp(root_ / "DOCS/README.TXT", 1994, 2, 1, 10, 0, 0);
  }
  ~Installation() {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  const fs::path& root() const { return root_; }
  // `text` with every "@" replaced by the root's DOS path and every "%" by
  // its host path.
  std::string Expand(std::string_view text) const {
    std::string out;
    for (char c : text) {
      if (c == '@') {
        out += dos_;
      } else if (c == '%') {
        out += root_.string();
      } else {
        out += c;
      }
    }
    return out;
  }

 private:
  fs::path root_;
  std::string dos_;
};

struct Case {
  const char* name;
  std::vector<std::string> arguments;
  std::string standardOutput;  // "@" stands for the root's DOS path
  std::string standardError;
  int exitStatus;
  const char* workingDirectory = "DOCS";
  std::string input = "";
  // When set: VELOR.INI before the run, and what it holds afterwards (a
  // line "*" stands for any framed comment line of 35 characters).
  const char* settingsBefore = nullptr;
  std::vector<std::string> settingsAfter = {};
};

// Lines of the fixture's documents.
const std::string kLetterGerman = Lines({
    "",
    "@\\DOCS\\LETTER.000  ",
    "\"Letter                          \"  von: WP00-3     ein GWEv2 Dokument",
    Pad("   2000 *Times Roman PS    7ABC  ..unbekannt..  ", 72),
});
const std::string kLetterEnglish = Lines({
    "",
    "@\\DOCS\\LETTER.000  ",
    "\"Letter                          \"   by: WP00-3       a GWEv2 Document",
    Pad("   2000 *Times Roman PS    7ABC   ..unknown..   ", 72),
});
const std::string kLetterKnown = Lines({
    "",
    "@\\DOCS\\LETTER.000  ",
    "\"Letter                          \"  von: WP00-3     ein GWEv2 Dokument",
    "   1000 URW Roman          2000 *Times Roman PS    7ABC  ..unbekannt..  ",
});
const std::string kDeep = Lines({
    "",
    "@\\DOCS\\A\\Z\\DEEP.000    ",
    "\"Deep                            \"  von: WP00-5     ein GWEv2 Dokument",
    "      [ nur bekannte Fonts in dieser Datei gefunden ]",
});
const std::string kHalf = Lines({
    "",
    "@\\DOCS\\OLD\\HALF.000    ",
    "\"Half                            \"  von: WP00-2     ein GWEv2 Dokument",
    "      | GWE v1 Dokument nicht komplett auf v2 geupdatet |",
});
const std::string kMemo = Lines({
    "",
    "@\\DOCS\\OLD\\MEMO.000    ",
    "\"Memo                            \"  von: WP00-42    ein GWEv1 Dokument",
    "      [ nur bekannte Fonts in dieser Datei gefunden ]",
});
const std::string kDrawing = Lines({
    "",
    "@\\DOCS\\SUB\\DRAWING.000 ",
    "\"Drawing                         \"  von: DP00-1     ein GWEv2 Dokument",
    Pad("   5200 *NimbusSans", 72),
});
const std::string kProgress =
    "Lese Unterverzeichnis-Informationen...\r\nSuche nach Dateien...\r\n";

std::string Report(std::initializer_list<std::string_view> documents) {
  std::string out;
  for (std::string_view d : documents) out += std::string(d) + "\r\n";
  return out;
}

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class EndToEnd : public ::testing::TestWithParam<Case> {};

TEST_P(EndToEnd, OutputAndStatus) {
  const Case& c = GetParam();
  Installation installation;
  const fs::path settings = installation.root() / "PROG/VELOR.INI";
  if (c.settingsBefore != nullptr) WriteFile(settings, installation.Expand(c.settingsBefore));
  const ProgramResult result =
      RunProgram((installation.root() / "PROG/velor").string(), c.arguments,
                 (installation.root() / c.workingDirectory).string(), installation.Expand(c.input));
  EXPECT_EQ(result.standardOutput, installation.Expand(c.standardOutput));
  EXPECT_EQ(result.standardError, installation.Expand(c.standardError));
  EXPECT_EQ(result.exitStatus, c.exitStatus);
  if (c.settingsBefore == nullptr) return;
  const std::string after = ReadFile(settings);
  std::size_t pos = 0;
  for (const std::string& line : c.settingsAfter) {
    const std::size_t end = after.find("\r\n", pos);
    ASSERT_NE(end, std::string::npos) << "VELOR.INI ends early:\n" << after;
    const std::string got = after.substr(pos, end - pos);
    if (line == "*") {
      EXPECT_EQ(got.size(), 35u) << got;
      EXPECT_EQ(got.front(), ';');
      EXPECT_EQ(got.back(), ';');
    } else {
      EXPECT_EQ(got, installation.Expand(line));
    }
    pos = end + 2;
  }
  EXPECT_EQ(pos, after.size()) << "VELOR.INI holds more:\n" << after;
}

const Case kCases[] = {
    {"GermanReport", {}, Report({kLetterGerman}), "", 0},
    {"EnglishReport", {"/L"}, Report({kLetterEnglish}), "", 0},
    {"KnownFonts", {"/K"}, Report({kLetterKnown}), "", 0},
    {"SubdirectoriesInSortedOrder",
     {"/S"},
     Report({kLetterGerman, kDeep, kHalf, kMemo, kDrawing}),
     kProgress,
     0},
    {"TokenFilter", {"/S", "/F:DP00"}, Report({kDrawing}), kProgress, 0},
    {"TokenFilterInLowerCase", {"/s/f:dp00"}, Report({kDrawing}), kProgress, 0},
    {"AfterBound", {"/S", "/N:01.02.94-10:00:00"}, Report({kLetterGerman, kDeep, kHalf, kDrawing}),
     kProgress, 0},
    {"BeforeBound", {"/S", "/V:01.02.94-10:00:00"}, Report({kLetterGerman, kMemo}), kProgress, 0},
    {"AfterAndBeforeBounds",
     {"/S", "/N:2.2.94", "/V:31.12.99"},
     Report({kDeep, kHalf, kDrawing}),
     kProgress,
     0},
    {"OnBoundWholeDay", {"/S", "/A:15.6.95"}, Report({kDrawing}), kProgress, 0},
    {"OnBoundWithTime", {"/S", "/A:03.03.96-03:03:04"}, Report({kDeep}), kProgress, 0},
    {"NotCompletelyUpdated", {"OLD\\HALF.000"}, Report({kHalf}), "", 0},
    {"PatternWithHostSlashes", {"OLD/M*.000"}, Report({kMemo}), "", 0},
    {"NotFound", {"*.GEO"}, "\"*.GEO\" ...GWE-Datei(en) nicht gefunden!\r\n", "", 0},
    {"NotFoundEnglish", {"/L", "NOTHING.000"},
     "\"NOTHING.000\" ...GWE-File(s) not found!\r\n", "", 0},
    {"IllegalStartDirectory",
     {"NOTHERE\\"},
     "\r\nUnzul\x84ssiges Inhaltsverzeichniss angegeben!\r\n(\"@\\DOCS\\NOTHERE \")\r\n",
     "",
     1},
    {"IllegalStartDirectoryEnglish",
     {"/L", "C:\\NOTHERE\\"},
     "\r\nIllegal Path name!\r\n(\"C:\\NOTHERE \")\r\n",
     "",
     1},
    {"SubdirectoryNamedByThePattern", {"SUB"}, Report({kDrawing}), "", 0},
    {"SettingsPromptUntilTheFontBufferIsFound",
     {"/L"},
     Report({kLetterEnglish}),
     "Dein GeoWorks-PFAD, bitte: Dein GeoWorks-PFAD, bitte: ",
     0,
     "DOCS",
     "%/NOWHERE\n%/GEO  \n",
     "",
     {";---------------------------------;", "; This is VELOR.INI               ;", "*",
      ";---------------------------------;", "geospath = %/GEO"}},
    {"SettingsPromptUntilTheInputEnds",
     {},
     "",
     "Dein GeoWorks-PFAD, bitte: Dein GeoWorks-PFAD, bitte: ",
     0,
     "DOCS",
     "%/NOWHERE\n",
     "; no path here\r\n",
     {";---------------------------------;", "; This is VELOR.INI               ;", "*",
      ";---------------------------------;", "geospath = %/NOWHERE"}},
};

INSTANTIATE_TEST_SUITE_P(Runs, EndToEnd, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace velor::testing
