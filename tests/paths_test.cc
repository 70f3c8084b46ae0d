// End-to-end runs over host trees kept the way today's users keep their
// GeoWorks files: names with blanks, lower case, long names and UTF-8 names,
// paths typed as a shell gives them (tab completion, globs), directories
// that cannot be read, trees with many directories, dates after 1999 and
// the English switch letters. Each run is made in a fresh installation (a
// program directory with a copy of velor, its VELOR.DAT and VELOR.INI, a
// GeoWorks directory with its font buffer file, and a document tree in
// DOCS) and without a controlling terminal, so that what the program writes
// to the console device arrives on its standard error. Each case compares
// the complete standard output, standard error and exit status.
#include <gtest/gtest.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "support/file_times.h"
#include "support/geos_fixture.h"
#include "support/installation.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "support/text_lines.h"

namespace velor::testing {
namespace {

namespace fs = std::filesystem;

// A document of the given long name that uses the database font 2000.
std::string Document(std::string_view longName, std::uint16_t font = 0x2000) {
  return DocumentWithFonts({.version = 2, .longName = std::string(longName), .token = "WP00"},
                           {font}, 1024, 160, 64);
}

// The report of a document made by Document(): the empty line, the path
// line, the description line and the font line, in German or English.
std::string Reported(std::string_view pathLine, std::string_view longName, bool english = false) {
  const std::string name = "\"" + Pad(longName, 32) + "\"";
  return Lines({"", pathLine,
                name + (english ? "   by: WP00-1       a GWEv2 Document"
                                : "  von: WP00-1     ein GWEv2 Dokument"),
                Pad("   2000 *Times Roman PS", 72)}) +
         "\r\n";
}

std::string EnglishReported(std::string_view pathLine, std::string_view longName) {
  return Reported(pathLine, longName, true);
}

const std::string kProgress = "Lese Unterverzeichnis-Informationen...\r\nSuche nach Dateien...\r\n";

// True when `component` is a name as DOS shows it: a base of 1 to 8 and an
// extension of at most 3 characters, no blanks, no lower-case letters.
bool IsDosComponent(std::string_view component) {
  const std::size_t dot = component.find('.');
  const std::size_t base = std::min(dot, component.size());
  if (base == 0 || base > 8) return false;
  if (dot != std::string_view::npos && component.size() - dot - 1 > 3) return false;
  return std::none_of(component.begin(), component.end(),
                      [](char c) { return c == ' ' || (c >= 'a' && c <= 'z'); });
}

// One installation in a fresh temporary directory, open to every user so
// that an unprivileged run can use it: PROG with velor, VELOR.DAT and a
// VELOR.INI that leads to GEO, GEO with one installed font, and DOCS,
// which each test fills.
class Installation {
 public:
  Installation() {
    MakeInstallation(dir_, VELOR_BINARY);
    dir_.MakeDir("DOCS");
  }

  const TempDir& dir() const { return dir_; }
  std::string Host(std::string_view relative) const { return dir_.Host(relative); }

  void Write(std::string_view relative, std::string_view longName) const {
    dir_.WriteFile(relative, Document(longName));
  }
  void Stamp(std::string_view relative, int year, int month, int day) const {
    ASSERT_TRUE(SetModified(Host(relative), LocalTime(year, month, day, 12)));
  }

  // `text` with every "@" replaced by the installation's DOS path, every
  // "%" by its host path, every "[relative]" by the DOS view's path of that
  // host entry, and every "{relative}" by the same path with its name
  // padded to 12, as a path line shows it. Names that are no DOS names
  // appear there under the aliases the DOS view gives them, which must be
  // DOS names themselves.
  std::string Expand(std::string_view text) const {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
      const char c = text[i];
      const char close = c == '{' ? '}' : c == '[' ? ']' : '\0';
      const std::size_t end = close != '\0' ? text.find(close, i) : std::string_view::npos;
      if (c == '@') {
        out += dir_.Dos("");
      } else if (c == '%') {
        out += dir_.path();
      } else if (end != std::string_view::npos) {
        const std::string root = dir_.Dos("");
        const std::string dos = dir_.Dos(text.substr(i + 1, end - i - 1));
        EXPECT_EQ(dos.compare(0, root.size(), root), 0) << dos;
        std::string_view rest = std::string_view(dos).substr(root.size());
        while (!rest.empty()) {
          rest.remove_prefix(1);  // the "\"
          const std::string_view component = rest.substr(0, rest.find('\\'));
          EXPECT_TRUE(IsDosComponent(component)) << dos;
          rest.remove_prefix(component.size());
        }
        out += dos;
        const std::size_t name = dos.size() - dos.rfind('\\') - 1;
        if (c == '{' && name < 12) out.append(12 - name, ' ');
        i = end;
      } else {
        out += c;
      }
    }
    return out;
  }

  // Runs velor in `workingDirectory` with the arguments expanded as above;
  // `utf8` runs it in the UTF-8 locale `locale` instead of the C locale.
  ProgramResult Run(const std::vector<std::string>& arguments,
                    std::string_view workingDirectory = "DOCS", bool unprivileged = false,
                    bool utf8 = false, std::string_view locale = "C.UTF-8") const {
    std::vector<std::string> expanded;
    if (utf8) expanded = {"LC_ALL=" + std::string(locale), dir_.Host("PROG/velor")};
    for (const std::string& a : arguments) expanded.push_back(Expand(a));
    return RunProgram(utf8 ? "/usr/bin/env" : dir_.Host("PROG/velor"), expanded,
                      dir_.Host(workingDirectory), "", StandardOutput::kCaptured, unprivileged);
  }

 private:
  TempDir dir_;
};

// Runs as a user whom permissions bind are possible: the tests do not run
// as the superuser, or the superuser can become user 65534.
bool PermissionsBind() { return geteuid() != 0 || CanBecomeNobody(); }

bool HasUtf8Locale() {
  const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  if (utf8 == static_cast<locale_t>(0)) return false;
  freelocale(utf8);
  return true;
}

// --- A table of host trees --------------------------------------------------

// A copy of an old PC's files in a home folder: lower case, blanks, long
// names, several dots and names with umlauts and accents.
void HomeFolder(const Installation& i) {
  i.Write("DOCS/memo.000", "Memo");
  i.Write("DOCS/caf\xC3\xA9.000", "Cafe");
  i.Write(
      "DOCS/\xC3\xBC"
      "ber.000",
      "Ueber");
  i.Write("DOCS/old pc/Letter to the bank.000", "Bank");
  i.Write("DOCS/old pc/Help Files/HELP.000", "Help");
  i.Write("DOCS/old pc/Help Files/read me.000", "Readme");
  i.Write("DOCS/Briefe an die Bank/Brief v2.1 an die Bank.000", "Brief");
  i.Write("DOCS/Spiele/W\xC3\xBCrfel/brief.000", "Wuerfel");
}

// DOCS/LETTER.000, and a document in each of the directories LOCKED (no
// permissions at all) and NOSEARCH (readable, not searchable).
void LockedDirectories(const Installation& i) {
  i.Write("DOCS/LETTER.000", "Letter");
  i.Write("DOCS/LOCKED/IN.000", "Locked");
  i.Write("DOCS/NOSEARCH/IN.000", "Nosearch");
  fs::permissions(i.Host("DOCS/LOCKED"), fs::perms::none);
  fs::permissions(i.Host("DOCS/NOSEARCH"),
                  fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
}

// 30 directories of 20 directories each, 630 in all, with a document in
// each of the 600 below: more than the 512 directories DOS could hold.
constexpr int kOuter = 30;
constexpr int kInner = 20;

std::string DirectoryName(const char* prefix, int n) {
  char name[8];
  std::snprintf(name, sizeof name, "%s%02d", prefix, n);
  return name;
}

void ManyDirectories(const Installation& i) {
  for (int a = 0; a < kOuter; ++a) {
    for (int b = 0; b < kInner; ++b) {
      const std::string dir = DirectoryName("A", a) + "/" + DirectoryName("B", b);
      i.Write("DOCS/" + dir + "/DOC.000", dir);
    }
  }
}

// Every leaf in sorted order: A00 before A00\B00 before A01.
std::string ManyDirectoriesReported() {
  std::string out;
  for (int a = 0; a < kOuter; ++a) {
    for (int b = 0; b < kInner; ++b) {
      const std::string dir = DirectoryName("A", a) + "\\" + DirectoryName("B", b);
      out += Reported("@\\DOCS\\" + dir + "\\" + Pad("DOC.000", 12),
                      DirectoryName("A", a) + "/" + DirectoryName("B", b));
    }
  }
  return out;
}

// Documents dated 1993, 1995, the last day of 1999 and 2005, and a FIFO.
void DatedDocuments(const Installation& i) {
  i.Write("DOCS/OLD.000", "Old");
  i.Stamp("DOCS/OLD.000", 1993, 6, 1);
  i.Write("DOCS/NEW.000", "New");
  i.Stamp("DOCS/NEW.000", 1995, 6, 1);
  i.Write("DOCS/Y1999.000", "Y1999");
  i.Stamp("DOCS/Y1999.000", 1999, 12, 31);
  i.Write("DOCS/Y2005.000", "Y2005");
  i.Stamp("DOCS/Y2005.000", 2005, 3, 1);
}

void TreeWithAFifo(const Installation& i) {
  i.Write("DOCS/LETTER.000", "Letter");
  i.Write("DOCS/SUB/NOTE.000", "Note");
  ASSERT_EQ(mkfifo(i.Host("DOCS/SUB/PIPE.000").c_str(), 0644), 0);
  ASSERT_EQ(mkfifo(i.Host("DOCS/SUB/a pipe with a long name").c_str(), 0644), 0);
}

struct TreeCase {
  const char* name;
  std::function<void(const Installation&)> tree;
  std::vector<std::string> arguments;  // expanded as Installation::Expand does
  std::string standardOutput;          // likewise
  std::string standardError;           // likewise
  int exitStatus = 0;
  bool unprivileged = false;  // run as a user whom permissions bind
  bool utf8 = false;          // run in a UTF-8 locale
};

void PrintTo(const TreeCase& c, std::ostream* os) { *os << c.name; }

const std::string kLetter = Reported("@\\DOCS\\LETTER.000  ", "Letter");

const TreeCase kTrees[] = {
    // Every file of the tree reaches the report under its DOS name: lower
    // case upper-cased, UTF-8 names that code page 437 spells in that
    // spelling, every other name under its alias. The directories sort by
    // those names.
    {"HomeFolderWhole",
     HomeFolder,
     {"/S"},
     Reported("@\\DOCS\\CAF\x90.000    ", "Cafe") + Reported("@\\DOCS\\MEMO.000    ", "Memo") +
         Reported("@\\DOCS\\\x9A"
                  "BER.000    ",
                  "Ueber") +
         Reported("{DOCS/Briefe an die Bank/Brief v2.1 an die Bank.000}", "Brief") +
         Reported("{DOCS/old pc/Letter to the bank.000}", "Bank") +
         Reported("[DOCS/old pc/Help Files]\\HELP.000    ", "Help") +
         Reported("{DOCS/old pc/Help Files/read me.000}", "Readme") +
         Reported("@\\DOCS\\SPIELE\\W\x9A"
                  "RFEL\\BRIEF.000   ",
                  "Wuerfel"),
     kProgress},
    // A host directory name, as tab completion gives it, is the start
    // directory, with and without the final "/", and before the check of
    // 12 characters; the path line shows it in the DOS view's form.
    {"HostDirectoryWithBlanks",
     HomeFolder,
     {"%/DOCS/old pc/Help Files"},
     Reported("[DOCS/old pc/Help Files]\\HELP.000    ", "Help") +
         Reported("{DOCS/old pc/Help Files/read me.000}", "Readme"),
     ""},
    {"HostDirectoryWithBlanksAndSlash",
     HomeFolder,
     {"old pc/Help Files/"},
     Reported("[DOCS/old pc/Help Files]\\HELP.000    ", "Help") +
         Reported("{DOCS/old pc/Help Files/read me.000}", "Readme"),
     ""},
    {"HostDirectoryLongerThan12",
     HomeFolder,
     {"%/DOCS/Briefe an die Bank"},
     Reported("{DOCS/Briefe an die Bank/Brief v2.1 an die Bank.000}", "Brief"),
     ""},
    // A long host file name, with several dots, is that one file.
    {"HostFileName",
     HomeFolder,
     {"Briefe an die Bank/Brief v2.1 an die Bank.000"},
     Reported("{DOCS/Briefe an die Bank/Brief v2.1 an die Bank.000}", "Brief"),
     ""},
    {"HostFileNameInAHostDirectory",
     HomeFolder,
     {"%/DOCS/old pc/Letter to the bank.000"},
     Reported("{DOCS/old pc/Letter to the bank.000}", "Bank"),
     ""},
    // The exact host name of a UTF-8 directory, in the C locale.
    {"Utf8HostDirectory",
     HomeFolder,
     {"%/DOCS/Spiele/W\xC3\xBCrfel/"},
     Reported("@\\DOCS\\SPIELE\\W\x9A"
              "RFEL\\BRIEF.000   ",
              "Wuerfel"),
     ""},
    // In a UTF-8 locale a UTF-8 argument is read in code page 437, so that
    // it matches DOS names as DOS matches them: "\xC3\x9C" (capital U with
    // diaeresis) is the DOS upper case of the host name's "\xC3\xBC". The
    // report is asked for in the DOS bytes.
    {"Utf8DirectoryInAUtf8Locale",
     HomeFolder,
     {"%/DOCS/spiele/w\xC3\xBCrfel/", "--cp437"},
     Reported("@\\DOCS\\SPIELE\\W\x9A"
              "RFEL\\BRIEF.000   ",
              "Wuerfel"),
     "",
     0,
     false,
     true},
    {"Utf8FileNameInAUtf8Locale",
     HomeFolder,
     {"\xC3\x9C"
      "BER.000",
      "--cp437"},
     Reported("@\\DOCS\\\x9A"
              "BER.000    ",
              "Ueber"),
     "",
     0,
     false,
     true},
    // Two specifications: each is searched in turn, and a document that
    // both reach is reported once. When none selects anything, the
    // not-found line names the first pattern, once.
    {"TwoSpecificationsReachingTheSameDocument",
     HomeFolder,
     {"MEMO.000", "*.000", "memo.000"},
     Reported("@\\DOCS\\MEMO.000    ", "Memo") + Reported("@\\DOCS\\CAF\x90.000    ", "Cafe") +
         Reported("@\\DOCS\\\x9A"
                  "BER.000    ",
                  "Ueber"),
     ""},
    {"SeveralSpecificationsSelectingNothing",
     HomeFolder,
     {"X1.000", "old pc/X2.000"},
     "\"X1.000\" ...GWE-Datei(en) nicht gefunden!\r\n",
     "Datei oder Verzeichnis nicht gefunden: @\\DOCS\\X1.000\r\n"
     "Datei oder Verzeichnis nicht gefunden: [DOCS/old pc]\\X2.000\r\n",
     2},
    // A name without wildcards (a DOS name, an alias or a host name) that
    // names nothing is said on the console device, as other tools say a
    // missing name, and the run is incomplete (2, also before 3); the other
    // specifications are still reported.
    {"ANameThatNamesNothingBesideAHostName",
     HomeFolder,
     {"nothere.000", "old pc/Help Files"},
     Reported("[DOCS/old pc/Help Files]\\HELP.000    ", "Help") +
         Reported("{DOCS/old pc/Help Files/read me.000}", "Readme"),
     "Datei oder Verzeichnis nicht gefunden: @\\DOCS\\NOTHERE.000\r\n",
     2},
    {"ANameThatNamesNothingWinsOverMissingFonts",
     HomeFolder,
     {"memo.000", "--missing-status", "nothere"},
     Reported("@\\DOCS\\MEMO.000    ", "Memo"),
     "Datei oder Verzeichnis nicht gefunden: @\\DOCS\\NOTHERE\r\n",
     2},
    {"ANameThatNamesNothingInEnglish",
     HomeFolder,
     {"/L", "nothere.000"},
     "\"NOTHERE.000\" ...GWE-File(s) not found!\r\n",
     "File or directory not found: @\\DOCS\\NOTHERE.000\r\n",
     2},
    {"ANameThatNamesNothingInTheWholeTree",
     HomeFolder,
     {"/S", "nothere.000"},
     "\"NOTHERE.000\" ...GWE-Datei(en) nicht gefunden!\r\n",
     kProgress + "Datei oder Verzeichnis nicht gefunden: @\\DOCS\\NOTHERE.000\r\n",
     2},
    // A name found only below the start directory names something.
    {"ANameFoundInASubdirectory",
     HomeFolder,
     {"/S", "brief.000"},
     Reported("@\\DOCS\\SPIELE\\W\x9A"
              "RFEL\\BRIEF.000   ",
              "Wuerfel"),
     kProgress},
    // A name kept out by the date bounds is there: only the not-found line.
    {"ANameKeptOutByItsDate",
     HomeFolder,
     {"memo.000", "/N:01.01.2099"},
     "\"MEMO.000\" ...GWE-Datei(en) nicht gefunden!\r\n",
     ""},
    {"AnAliasThatNamesNothing",
     HomeFolder,
     {"OLD~ZZZZ.000"},
     "\"OLD~ZZZZ.000\" ...GWE-Datei(en) nicht gefunden!\r\n",
     "Datei oder Verzeichnis nicht gefunden: @\\DOCS\\OLD~ZZZZ.000\r\n",
     2},
    // A start directory that is not there keeps its message and status 1,
    // which wins over 2.
    {"AMissingStartDirectoryBesideANameThatNamesNothing",
     HomeFolder,
     {"nowhere/x.000", "nothere.000"},
     "\r\nUnzul\x84ssiges Inhaltsverzeichniss angegeben!\r\n(\"@\\DOCS\\NOWHERE \")\r\n"
     "\"X.000\" ...GWE-Datei(en) nicht gefunden!\r\n",
     "Datei oder Verzeichnis nicht gefunden: @\\DOCS\\NOTHERE.000\r\n",
     1},
    // Directories that cannot be read are named on the console device, the
    // rest of the walk goes on, and the run ends as incomplete.
    {"UnreadableSubdirectories",
     LockedDirectories,
     {"/S"},
     kLetter,
     "Lese Unterverzeichnis-Informationen...\r\n"
     "Verzeichnis ist nicht lesbar: @\\DOCS\\LOCKED\r\n"
     "Verzeichnis ist nicht lesbar: @\\DOCS\\NOSEARCH\r\n"
     "Suche nach Dateien...\r\n",
     2,
     true},
    {"UnreadableSubdirectoriesNotSearched", LockedDirectories, {}, kLetter, "", 0, true},
    // A start directory that is there but cannot be read is no illegal
    // path: it is named, and the run fails.
    {"UnreadableStartDirectory",
     LockedDirectories,
     {"LOCKED\\"},
     "",
     "Verzeichnis ist nicht lesbar: @\\DOCS\\LOCKED\r\n",
     1,
     true},
    {"UnsearchableStartDirectoryInEnglish",
     LockedDirectories,
     {"/L", "%/DOCS/NOSEARCH"},
     "",
     "Directory cannot be read: @\\DOCS\\NOSEARCH\r\n",
     1,
     true},
    // Every directory of a tree of 630 is searched, in sorted order.
    {"SixHundredDirectories", ManyDirectories, {"/S"}, ManyDirectoriesReported(), kProgress},
    // An odd number of /L reads the English letters: A after, B before, O
    // on, T every date. German runs keep the German letters.
    {"EnglishAfter",
     DatedDocuments,
     {"/L", "/A:01.01.94"},
     EnglishReported("@\\DOCS\\NEW.000     ", "New") +
         EnglishReported("@\\DOCS\\Y1999.000   ", "Y1999") +
         EnglishReported("@\\DOCS\\Y2005.000   ", "Y2005"),
     ""},
    {"EnglishBefore",
     DatedDocuments,
     {"/L", "/B:01.01.94"},
     EnglishReported("@\\DOCS\\OLD.000     ", "Old"),
     ""},
    {"EnglishOn",
     DatedDocuments,
     {"/L", "/O:01.06.95"},
     EnglishReported("@\\DOCS\\NEW.000     ", "New"),
     ""},
    {"EnglishAllDates",
     DatedDocuments,
     {"/L", "/B:01.01.94", "/T"},
     EnglishReported("@\\DOCS\\NEW.000     ", "New") +
         EnglishReported("@\\DOCS\\OLD.000     ", "Old") +
         EnglishReported("@\\DOCS\\Y1999.000   ", "Y1999") +
         EnglishReported("@\\DOCS\\Y2005.000   ", "Y2005"),
     ""},
    {"GermanOn", DatedDocuments, {"/A:01.06.95"}, Reported("@\\DOCS\\NEW.000     ", "New"), ""},
    // Two-digit years 00 to 79 are 2000 to 2079; four-digit years are read
    // as they are.
    {"TwoDigitYearAfter1999",
     DatedDocuments,
     {"/N:01.01.05"},
     Reported("@\\DOCS\\Y2005.000   ", "Y2005"),
     ""},
    {"FourDigitYear",
     DatedDocuments,
     {"/N:01.02.2005"},
     Reported("@\\DOCS\\Y2005.000   ", "Y2005"),
     ""},
    {"BeforeTheYear2000",
     DatedDocuments,
     {"/N:01.01.99", "/V:01.01.00"},
     Reported("@\\DOCS\\Y1999.000   ", "Y1999"),
     ""},
    // FIFOs are no documents: passed over without a word, and the run is
    // complete.
    {"FifoInTheTree",
     TreeWithAFifo,
     {"/S"},
     kLetter + Reported("@\\DOCS\\SUB\\NOTE.000    ", "Note"),
     kProgress},
};

class HostTrees : public ::testing::TestWithParam<TreeCase> {};

TEST_P(HostTrees, AreReportedWhole) {
  const TreeCase& c = GetParam();
  if (c.unprivileged && !PermissionsBind()) {
    GTEST_SKIP() << "running as the superuser, who cannot become user 65534: permissions "
                    "would not bind the program";
  }
  if (c.utf8 && !HasUtf8Locale()) GTEST_SKIP() << "no C.UTF-8 locale on this host";
  Installation installation;
  c.tree(installation);
  const ProgramResult outcome = installation.Run(c.arguments, "DOCS", c.unprivileged, c.utf8);
  EXPECT_FALSE(outcome.timedOut);
  EXPECT_EQ(outcome.standardOutput, installation.Expand(c.standardOutput));
  EXPECT_EQ(outcome.standardError, installation.Expand(c.standardError));
  EXPECT_EQ(outcome.exitStatus, c.exitStatus);
}

INSTANTIATE_TEST_SUITE_P(Paths, HostTrees, ::testing::ValuesIn(kTrees),
                         [](const ::testing::TestParamInfo<TreeCase>& info) {
                           return std::string(info.param.name);
                         });

// --- What a run left out ---------------------------------------------------

// A report saved to a file shows what the run left out, although the notes
// went to the console device: the JSON summary lists each host path with
// its reason, and the text summary ends with a line that counts them.
TEST(LeftOut, ASavedReportShowsWhatWasLeftOut) {
  if (!PermissionsBind()) {
    GTEST_SKIP() << "running as the superuser, who cannot become user 65534: permissions "
                    "would not bind the program";
  }
  Installation installation;
  LockedDirectories(installation);
  installation.Write("DOCS/SECRET.000", "Secret");
  fs::permissions(installation.Host("DOCS/SECRET.000"), fs::perms::none);

  const ProgramResult json = installation.Run({"/S", "--json"}, "DOCS", true);
  EXPECT_EQ(json.exitStatus, 2);
  const std::string& out = json.standardOutput;
  const std::size_t last = out.rfind('\n', out.size() - 2);
  ASSERT_NE(last, std::string::npos) << out;
  const nlohmann::json leftOut = nlohmann::json::parse(out.substr(last + 1))["summary"]["left_out"];
  const auto item = [&](std::string_view relative, std::string_view reason) {
    return nlohmann::json({{"path", installation.Host(relative)}, {"reason", reason}});
  };
  EXPECT_EQ(leftOut, nlohmann::json({{"count", 3},
                                     {"paths",
                                      {item("DOCS/LOCKED", "unreadable_directory"),
                                       item("DOCS/NOSEARCH", "unreadable_directory"),
                                       item("DOCS/SECRET.000", "unreadable_file")}}}));
  EXPECT_NE(
      json.standardError.find(installation.Expand("Datei ist nicht lesbar: @\\DOCS\\SECRET.000")),
      std::string::npos)
      << json.standardError;

  const ProgramResult text = installation.Run({"/S", "--summary", "/L"}, "DOCS", true);
  EXPECT_EQ(text.exitStatus, 2);
  EXPECT_TRUE(text.standardOutput.ends_with(
      ".\r\n3 files or directories left out: not readable or not found (see the notes).\r\n"))
      << text.standardOutput;
}

// A document whose host name is UTF-8 and whose long name holds GeoWorks
// characters (0xD1 an em dash, 0x9F u with diaeresis), and one that cannot
// be read, as every output form shows them: the locale's character set
// decides for files and pipes, --cp437 and --utf8 override it, and
// --host-paths gives the names on disk in each form, in the notes too.
void CharacterSets(const Installation& i) {
  i.Write(
      "DOCS/\xC3\xBC"
      "ber.000",
      "Memo\xD1W\x9F"
      "rfel");
  i.Write("DOCS/t\xC3\xBCr.000", "Locked");
  fs::permissions(i.Host("DOCS/t\xC3\xBCr.000"), fs::perms::none);
}

struct FormCase {
  const char* name;
  bool utf8Locale;                     // run in C.UTF-8, or in `locale` when it is given
  std::vector<std::string> arguments;  // expanded as Installation::Expand does
  std::string standardOutput;          // likewise
  std::string standardError;           // likewise
  const char* locale = "C.UTF-8";
};

void PrintTo(const FormCase& c, std::ostream* os) { *os << c.name; }

const std::string kUtf8Report =
    "\n"
    "@\\DOCS\\\xC3\x9C"
    "BER.000\n"
    "\"Memo\xE2\x80\x94W\xC3\xBC"
    "rfel                     \"  von: WP00-1     ein GWEv2 Dokument\n"
    "   2000 *Times Roman PS\n";
const std::string kCp437Report = Reported(
    "@\\DOCS\\\x9A"
    "BER.000    ",
    "Memo-W\x81"
    "rfel");

const FormCase kForms[] = {
    // The C locale keeps the DOS bytes with CR LF; a host path is the bytes
    // on disk.
    {"CLocale", false, {"*.000"}, kCp437Report, "Datei ist nicht lesbar: @\\DOCS\\T\x9AR.000\r\n"},
    {"CLocaleHostPaths",
     false,
     {"*.000", "--host-paths"},
     Reported("%/DOCS/\xC3\xBC"
              "ber.000",
              "Memo-W\x81"
              "rfel"),
     "Datei ist nicht lesbar: %/DOCS/t\xC3\xBCr.000\r\n"},
    // --utf8 in the C locale: the host path is not encoded a second time.
    {"CLocaleUtf8HostPaths",
     false,
     {"*.000", "--utf8", "--host-paths"},
     "\n%/DOCS/\xC3\xBC"
     "ber.000\n"
     "\"Memo\xE2\x80\x94W\xC3\xBC"
     "rfel                     \"  von: WP00-1     ein GWEv2 Dokument\n"
     "   2000 *Times Roman PS\n",
     "Datei ist nicht lesbar: %/DOCS/t\xC3\xBCr.000\n"},
    // A UTF-8 locale gives what --utf8 gives.
    {"Utf8Locale",
     true,
     {"*.000"},
     kUtf8Report,
     "Datei ist nicht lesbar: @\\DOCS\\T\xC3\x9CR.000\n"},
    {"Utf8LocaleHostPaths",
     true,
     {"*.000", "--host-paths"},
     "\n%/DOCS/\xC3\xBC"
     "ber.000\n"
     "\"Memo\xE2\x80\x94W\xC3\xBC"
     "rfel                     \"  von: WP00-1     ein GWEv2 Dokument\n"
     "   2000 *Times Roman PS\n",
     "Datei ist nicht lesbar: %/DOCS/t\xC3\xBCr.000\n"},
    // A UTF-8 locale that is not installed still names the character set.
    {"Utf8LocaleNotInstalled",
     true,
     {"*.000"},
     kUtf8Report,
     "Datei ist nicht lesbar: @\\DOCS\\T\xC3\x9CR.000\n",
     "xx_YY.UTF-8"},
    // --cp437 in a UTF-8 locale: the DOS bytes, host names in the code page.
    {"Utf8LocaleCp437",
     true,
     {"*.000", "--cp437"},
     kCp437Report,
     "Datei ist nicht lesbar: @\\DOCS\\T\x9AR.000\r\n"},
    {"Utf8LocaleCp437HostPaths",
     true,
     {"*.000", "--cp437", "--host-paths"},
     Reported("%/DOCS/\x81"
              "ber.000",
              "Memo-W\x81"
              "rfel"),
     "Datei ist nicht lesbar: %/DOCS/t\x81r.000\r\n"},
    // JSON is UTF-8 in any locale; these are pieces of its line.
    {"Json",
     false,
     {"\xC3\xBC"
      "ber.000",
      "--json"},
     "\"long_name\":\"Memo\xE2\x80\x94W\xC3\xBC"
     "rfel\",\"path\":\"%/DOCS/\xC3\xBC"
     "ber.000\"}\n",
     ""},
    // Where the output is converted (a UTF-8 locale), every character
    // beyond ASCII is an escape, so that none is turned twice.
    {"JsonInAUtf8Locale",
     true,
     {"\xC3\xBC"
      "ber.000",
      "--json"},
     "\"long_name\":\"Memo\\u2014W\\u00fcrfel\",\"path\":\"%/DOCS/\\u00fcber.000\"}\n",
     ""},
};

class OutputForms : public ::testing::TestWithParam<FormCase> {};

TEST_P(OutputForms, ShowEachCharacterAsItIs) {
  const FormCase& c = GetParam();
  if (!PermissionsBind()) {
    GTEST_SKIP() << "running as the superuser, who cannot become user 65534: permissions "
                    "would not bind the program";
  }
  if (c.utf8Locale && !HasUtf8Locale()) GTEST_SKIP() << "no C.UTF-8 locale on this host";
  Installation installation;
  CharacterSets(installation);
  const ProgramResult outcome = installation.Run(c.arguments, "DOCS", true, c.utf8Locale, c.locale);
  EXPECT_FALSE(outcome.timedOut);
  const std::string expected = installation.Expand(c.standardOutput);
  if (c.arguments.back() == "--json") {
    EXPECT_NE(outcome.standardOutput.find(expected), std::string::npos) << outcome.standardOutput;
  } else {
    EXPECT_EQ(outcome.standardOutput, expected);
  }
  EXPECT_EQ(outcome.standardError, installation.Expand(c.standardError));
}

INSTANTIATE_TEST_SUITE_P(Paths, OutputForms, ::testing::ValuesIn(kForms),
                         [](const ::testing::TestParamInfo<FormCase>& info) {
                           return std::string(info.param.name);
                         });

// --- A glob expanded by the shell -------------------------------------------

// The host paths of the files in `directory` whose names end in `suffix`,
// sorted, as a shell expands "directory/*suffix".
std::vector<std::string> Glob(const std::string& directory, std::string_view suffix) {
  std::vector<std::string> paths;
  for (const fs::directory_entry& entry : fs::directory_iterator(directory)) {
    const std::string name = entry.path().filename().string();
    if (name.size() >= suffix.size() &&
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
      paths.push_back(entry.path().string());
    }
  }
  std::sort(paths.begin(), paths.end());
  return paths;
}

// Twenty documents given as twenty host paths are each reported once, in
// the order given; a further specification that reaches them again, by a
// pattern or by the directory's host path, adds nothing.
TEST(ShellGlob, EveryDocumentOnce) {
  Installation installation;
  std::string expected;
  for (int n = 20; n >= 1; --n) {
    const std::string name = DirectoryName("L", n) + ".000";
    installation.Write("DOCS/" + name, name);
  }
  for (int n = 1; n <= 20; ++n) {
    const std::string name = DirectoryName("L", n) + ".000";
    expected += Reported("@\\DOCS\\" + Pad(name, 12), name);
  }
  installation.dir().WriteFile("DOCS/README.TXT", "not a document\r\n");
  std::vector<std::string> arguments = Glob(installation.Host("DOCS"), ".000");
  ASSERT_EQ(arguments.size(), 20u);
  for (const std::vector<std::string>& extra :
       {std::vector<std::string>{}, std::vector<std::string>{"*.*"},
        std::vector<std::string>{"%/DOCS/"}}) {
    std::vector<std::string> all = arguments;
    all.insert(all.end(), extra.begin(), extra.end());
    SCOPED_TRACE(all.size());
    const ProgramResult outcome = installation.Run(all);
    EXPECT_EQ(outcome.standardOutput, installation.Expand(expected));
    EXPECT_EQ(outcome.standardError, "");
    EXPECT_EQ(outcome.exitStatus, 0);
  }
}

// --- A sibling added between two runs ---------------------------------------

// A settings file that names the GeoWorks directory by its alias keeps
// reading that installation when a sibling with a similar long name is
// added beside it: the alias of a name does not depend on its neighbours.
TEST(StableAliases, ASiblingLeavesTheSettingsFileOnItsInstallation) {
  Installation installation;
  const TempDir& dir = installation.dir();
  fs::rename(installation.Host("GEO"), installation.Host("GeoWorks Ensemble"));
  // The document uses the installed font 1000 and the font 3000, which is
  // installed only in the other installation: the report tells which of
  // the two was read.
  dir.WriteFile("DOCS/LETTER.000",
                DocumentWithFonts({.version = 2, .longName = "Letter", .token = "WP00"},
                                  {0x1000, 0x3000}, 1024, 160, 64));
  const std::string alias = dir.Dos("GeoWorks Ensemble");
  ASSERT_TRUE(IsDosComponent(alias.substr(alias.rfind('\\') + 1))) << alias;
  const std::string settings = "geospath = " + alias + "\r\n";
  dir.WriteFile("PROG/VELOR.INI", settings);
  const std::string expected =
      Lines({"", "@\\DOCS\\LETTER.000  ",
             "\"Letter                          \"  von: WP00-1     ein GWEv2 Dokument",
             Pad("   3000  ..unbekannt..", 72)}) +
      "\r\n";

  for (const char* sibling : {"", "GeoWorks Archive", "GeoWorks Backup"}) {
    SCOPED_TRACE(sibling);
    if (*sibling != '\0') {
      dir.WriteFile(std::string(sibling) + "/FONT/FONTBUF", FontBufferBytes({{0x3000, "Archive"}}));
    }
    EXPECT_EQ(dir.Dos("GeoWorks Ensemble"), alias);
    const ProgramResult outcome = installation.Run({});
    EXPECT_EQ(outcome.standardOutput, installation.Expand(expected));
    EXPECT_EQ(outcome.standardError, "");
    EXPECT_EQ(outcome.exitStatus, 0);
    EXPECT_EQ(dir.ReadFile("PROG/VELOR.INI"), settings);
  }
}

}  // namespace
}  // namespace velor::testing
