// End-to-end runs of the built program, the way a user starts it: a program
// directory with a copy of velor, its VELOR.DAT and VELOR.INI, a GeoWorks
// directory with a font buffer file, and a document tree, all in a fresh
// directory below /tmp (on Windows, below the directory for temporary
// files). The program runs without a controlling terminal (on Windows,
// without a console), so that what it writes to the console device arrives
// on its standard error.
// Each case compares the complete standard output, standard error and exit
// status.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/file_times.h"
#include "support/geos_fixture.h"
#include "support/host_files.h"
#include "support/process.h"
#include "support/text_lines.h"
#ifdef _WIN32
#include "support/windows_paths.h"
#endif

namespace velor::testing {
namespace {

namespace fs = std::filesystem;

// Kept as a thin wrapper so that the fixture and the test share one way of writing. The
// Installation constructor counts on missing parent directories being made here: it creates only
// PROG itself, yet writes to GEO/FONT and DOCS/A/Z.
void WriteFile(const fs::path& file, const std::string& bytes) { WriteHostFile(file, bytes); }

// The bytes are compared with their CR LF line ends in place, as the check of VELOR.INI searches
// for "\r\n".
std::string ReadFile(const fs::path& file) { return ReadHostFile(file); }

// Builds a document of 1024 bytes whose font records start at offset 160 and lie 64 bytes apart.
// The four fonts of LETTER.000 thus sit at 160, 224, 288 and 352, well inside the file; a longer
// list must still fit below 1024.
std::string Document(const GeosHeader& header, std::initializer_list<std::uint16_t> fonts) {
  return DocumentWithFonts(header, fonts, 1024, 160, 64);
}

// Sets the modification time that the date switches are tested against, given as local time. The
// fixture uses even seconds throughout, because DOS file times count in steps of two seconds and
// OnBoundWithTime needs an exact hit on 03:03:04.
void Stamp(const fs::path& file, int year, int month, int day, int hour, int minute, int second) {
  SetModified(file.string(), LocalTime(year, month, day, hour, minute, second));
}

#ifdef _WIN32
// Relative to the installation's root; the same path serves for copying the program in and for
// starting it.
constexpr const char* kProgram = "PROG/velor.exe";
#else
constexpr const char* kProgram = "PROG/velor";
#endif

// The whole installation of one test: a root directory whose name is a
// plain 8.3 name, so that its DOS path ("C:\TMP\Vnnnnnnn") is known. On
// Windows the DOS path is the one the volume's short names give.
class Installation {
 public:
  // Builds the whole tree before the program is started. The documents are chosen so that each
  // switch has something to select and something to leave out; changing a font, token or time here
  // shifts the expected output of several cases at once.
  Installation() {
#ifdef _WIN32
    root_ = NewTemporaryDirectory();
    dos_ = DosShortPath(root_);
    // ADD_FAILURE only records the failure. The ASSERT macros return from the function they stand
    // in, which a constructor does not permit.
    if (root_.empty() || dos_.empty()) ADD_FAILURE() << "no temporary directory with a DOS path";
#else
    // Starting from a multiple of the process ID keeps test processes that run side by side apart;
    // a name already taken moves on to the next number. Process 1234 starts at 1234 * 7919 =
    // 9772046, which is hexadecimal 951C0E, and so tries V0951C0E first.
    for (unsigned n = static_cast<unsigned>(getpid()) * 7919u;; ++n) {
      char name[16];
      // The mask leaves 28 bits, which are at most seven hexadecimal digits, and the format pads
      // to seven. With the "V" the name has exactly eight characters, the longest base a DOS name
      // can have, so it needs no alias.
      std::snprintf(name, sizeof name, "V%07X", n & 0xFFFFFFFu);
      root_ = fs::path("/tmp") / name;
      // mkdir both tests and claims the name in one step: it fails when the directory exists, so
      // two processes cannot end up sharing a root.
      if (mkdir(root_.c_str(), 0755) == 0) {
        dos_ = std::string("C:\\TMP\\") + name;
        break;
      }
    }
#endif
    // copy_file does not create directories, so PROG has to exist before the program is copied.
    fs::create_directories(root_ / "PROG");
    // The program works on a copy so that its VELOR.DAT and VELOR.INI belong to this test alone; a
    // case that has VELOR.INI rewritten leaves other runs untouched.
    fs::copy_file(VELOR_BINARY, root_ / kProgram);
    // The IDs are hexadecimal: these lines name the fonts 0x2000 and 0x5200 of the documents
    // below. Both are absent from FONTBUF, so they are reported, with the "*" that marks a name
    // taken from this file.
    WriteFile(root_ / "PROG/VELOR.DAT",
              "; fonts for the tests\r\n2000 Times Roman PS\r\n5200 NimbusSans\r\n");
    // A path that leads to a usable GeoWorks directory keeps the program from prompting. Cases
    // that want the prompt replace this file through settingsBefore.
    WriteFile(root_ / "PROG/VELOR.INI", "geospath = " + (root_ / "GEO").string() + "\r\n");
    // These two fonts count as installed. A report leaves them out unless /K is given, and a
    // document that uses nothing else gets the note that only known fonts were found.
    WriteFile(root_ / "GEO/FONT/FONTBUF",
              FontBufferBytes({{0x1000, "URW Roman"}, {0x1200, "URW Sans"}}));
    // Holds one font of each kind: 0x1000 is installed, 0x2000 is in VELOR.DAT and 0x7ABC is in
    // neither. 0x1000 occurs twice so that the /K report shows that a repeated font is listed
    // once.
    WriteFile(root_ / "DOCS/LETTER.000",
              Document({.version = 2, .longName = "Letter", .token = "WP00", .headerNumber = 3},
                       {0x1000, 0x2000, 0x1000, 0x7ABC}));
    // Exactly the moment that AfterBound and BeforeBound name. The letter is expected in both
    // reports, which pins down that either bound includes its own time.
    Stamp(root_ / "DOCS/LETTER.000", 1994, 2, 1, 10, 0, 0);
    // The one document with the token DP00, so /F:DP00 must select it and nothing else. It is also
    // the one file in SUB, which the argument "SUB" alone has to find.
    WriteFile(root_ / "DOCS/SUB/DRAWING.000",
              Document({.version = 2, .longName = "Drawing", .token = "DP00", .headerNumber = 1},
                       {0x5200}));
    Stamp(root_ / "DOCS/SUB/DRAWING.000", 1995, 6, 15, 12, 0, 0);
    // The oldest document, and the one of version 1. Besides the letter it is all that the bound
    // /V:01.02.94-10:00:00 lets through.
    WriteFile(root_ / "DOCS/OLD/MEMO.000",
              Document({.version = 1, .longName = "Memo", .token = "WP00", .headerNumber = 42},
                       {0x1200}));
    Stamp(root_ / "DOCS/OLD/MEMO.000", 1990, 1, 1, 8, 0, 0);
    // Version 2 in the header together with protocol 1 is what brings up the note on a document
    // not completely updated, in place of its fonts.
    WriteFile(
        root_ / "DOCS/OLD/HALF.000",
        Document(
            {.version = 2, .longName = "Half", .token = "WP00", .headerNumber = 2, .protocol = 1},
            {0x1000}));
    // The last even second of the day. AfterAndBeforeBounds expects this file under /V:31.12.99,
    // so a "before" date without a time has to reach to the end of that day, not to its midnight.
    Stamp(root_ / "DOCS/OLD/HALF.000", 1999, 12, 31, 23, 59, 58);
    // DOCS/A holds no document of its own, so finding this one shows that the walk goes on down
    // through a directory without a hit. In sorted order A comes before OLD and SUB.
    WriteFile(
        root_ / "DOCS/A/Z/DEEP.000",
        Document({.version = 2, .longName = "Deep", .token = "WP00", .headerNumber = 5}, {0x1200}));
    Stamp(root_ / "DOCS/A/Z/DEEP.000", 1996, 3, 3, 3, 3, 4);
    WriteFile(root_ / "DOCS/README.TXT", "not a document\r\n");
    // The same time as the letter, so that the date bounds which admit the letter cannot be the
    // reason why this file is missing from a report.
    Stamp(root_ / "DOCS/README.TXT", 1994, 2, 1, 10, 0, 0);
  }
  // The overload with an error code is used because the other one throws on failure, and an
  // exception leaving a destructor ends the whole test program.
  ~Installation() {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  const fs::path& root() const { return root_; }
  // `text` with every "@" replaced by the root's DOS path and every "%" by
  // its host path. On Windows the "/" of a host path (up to a blank, a
  // quote or a line end) is "\".
  std::string Expand(std::string_view text) const {
    std::string out;
#ifdef _WIN32
    // True from a "%" up to the next blank, quote or line end. It keeps the change of slashes away
    // from switches and other text with "/" in it.
    bool hostPath = false;
#endif
    // Only `text` itself is scanned; what is put in for a mark is not looked at again. As both
    // marks are replaced wherever they stand, an expected text cannot contain a literal "@" or
    // "%".
    for (char c : text) {
#ifdef _WIN32
      // The end of a path is checked before the slash is changed and the start after it, so the
      // flag affects only characters that follow the "%". "geospath = %/GEO" becomes "geospath =
      // ", the root, and "\GEO".
      if (c == ' ' || c == '"' || c == '\r' || c == '\n') hostPath = false;
      if (c == '/' && hostPath) c = '\\';
      if (c == '%') hostPath = true;
#endif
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
  // The host path of the directory this object owns; the destructor deletes it with all its
  // contents.
  fs::path root_;
  // Has no backslash at its end, which is why expected paths are written as "@\\DOCS".
  std::string dos_;
};

// One run and what it must produce. The rows of kCases fill the members by position, so a new
// member belongs at the end and needs a default, or the existing rows shift.
struct Case {
  // Becomes part of the test's name, so it must be unique in the table and consist of letters,
  // digits and underscores, as GoogleTest demands.
  const char* name;
  // Passed to the program as they stand: unlike the input and the expected texts they do not go
  // through Expand, so "@" and "%" have no special meaning here.
  std::vector<std::string> arguments;
  std::string standardOutput;  // "@" stands for the root's DOS path
  // Also receives what the program writes to the console device, such as progress lines and
  // prompts, because the run has no terminal.
  std::string standardError;
  int exitStatus;
  // Relative to the installation's root. Patterns such as "OLD/M*.000" are resolved from here.
  const char* workingDirectory = "DOCS";
  std::string input = "";
  // When set: VELOR.INI before the run, and what it holds afterwards (a
  // line "*" stands for any framed comment line of 35 characters).
  const char* settingsBefore = nullptr;
  // The lines without their CR LF, complete and in order: the test also fails when the file holds
  // more. Looked at only when settingsBefore is set.
  std::vector<std::string> settingsAfter = {};
};

// Lines of the fixture's documents.
const std::string kLetterGerman = Lines({
    "",
    "@\\DOCS\\LETTER.000  ",
    "\"Letter                          \"  von: WP00-3     ein GWEv2 Dokument",
    Pad("   2000 *Times Roman PS    7ABC  ..unbekannt..  ", 72),
});
// The same document after /L. The wording has other lengths than the German one, yet the font line
// is filled up to the same 72 columns.
const std::string kLetterEnglish = Lines({
    "",
    "@\\DOCS\\LETTER.000  ",
    "\"Letter                          \"   by: WP00-3       a GWEv2 Document",
    Pad("   2000 *Times Roman PS    7ABC   ..unknown..   ", 72),
});
// With /K the installed font 1000 joins the list, without a "*" before its name. Each entry takes
// 24 columns, so these three fill the line of 72 and no padding is needed.
const std::string kLetterKnown = Lines({
    "",
    "@\\DOCS\\LETTER.000  ",
    "\"Letter                          \"  von: WP00-3     ein GWEv2 Dokument",
    "   1000 URW Roman          2000 *Times Roman PS    7ABC  ..unbekannt..  ",
});
// The file name is padded to 12 characters, the length of a full 8.3 name: "DEEP.000" has eight
// and is followed by four blanks. The only font, 0x1200, is installed, so the note stands where
// the font line would be.
const std::string kDeep = Lines({
    "",
    "@\\DOCS\\A\\Z\\DEEP.000    ",
    "\"Deep                            \"  von: WP00-5     ein GWEv2 Dokument",
    "      [ nur bekannte Fonts in dieser Datei gefunden ]",
});
// The note on the incomplete update takes the place of the font line, and the first line still
// says GWEv2, after the version in the header.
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
// A single font still gives a line of 72 columns: blanks fill the room of the two missing entries.
const std::string kDrawing = Lines({
    "",
    "@\\DOCS\\SUB\\DRAWING.000 ",
    "\"Drawing                         \"  von: DP00-1     ein GWEv2 Dokument",
    Pad("   5200 *NimbusSans", 72),
});
// Expected on standard error in the runs with /S. It goes to the console device, so a redirected
// report stays free of it.
const std::string kProgress = "Lese Unterverzeichnis-Informationen...\r\nSuche nach Dateien...\r\n";

// Lines puts CR LF between its parts but not after the last, so the end of each document's last
// line is added here. The blank line ahead of a document comes from the empty first string in its
// text.
std::string Report(std::initializer_list<std::string_view> documents) {
  std::string out;
  for (std::string_view d : documents) out += std::string(d) + "\r\n";
  return out;
}

// GoogleTest finds this function by the type of its argument and uses it in failure messages;
// without it a failing case would be shown as the raw bytes of the struct.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// The help screens as they are written, line by line.
const char* const kGermanHelp[] = {
    "------------------------------------------------------------------------------",
    "\t\t  VELOR 1.00",
    "",
    "VELOR  durchsucht die angegebenen GeoWorks-Dateien nach Font-IDs und VERSUCHT",
    "       die Namen der Fonts die nicht in Deinem USERDATA\\FONT\\ Pfad vorkommen",
    "       herauszufinden.  Dies kann eine gro\xE1"
    "e Hilfe sein, vorallem dann, wenn",
    "       Du mal Deinen \\FONT\\ Pfad aufgeraeumt oder wenn Du ein Dokument von",
    "       jemand anderem mit unbekannten Fonts bekommen hast.",
    "",
    "       Um die unbekannten Font-Namen mit diesen IDs zu verbinden, benutzt",
    "       VELOR sowohl die IDs und Font-Namen aus der \"GIDI\" Datenbank des",
    "       GeosUserClubs (Stand: Juli 1993) als auch Daten aus Deiner Datei",
    "       \"FONTBUF\" (wird von GWE 2.0 im Untererzeichniss USERDATA\\ und von",
    "       Ensemble 1.x im FONT\\ angelegt). Es kann nat\x81"
    "rlich vorkommen, da\xE1"
    " Du",
    "       Fonts hast, die nicht im GIDI eingetragen sind...  Du kannst die Datei",
    "       \"VELOR.DAT\" jederzeit aendern, um die \"GIDI\" Font-IDs und -Namen zu",
    "       aktualisieren. Ein \"*\" vor den Font-Name bedeutet, da\xE1"
    " dieses ID im",
    "       VELOR.DAT gefunden wurde.",
    "",
    "       Kann VELOR ein gefundenes ID nicht mit einem Namen entweder aus GIDI",
    "       oder aus Deinem FONTBUF verbinden, wird es als \"..unbekannt..\"",
    "       angezeigt.  Bitte beachten, da\xE1"
    " dieser Font-ID nicht unbedingt ein",
    "       Font-ID sein mu\xE1"
    "!  Ich habe \x81"
    "berhaupt keine Dokumentation \x81"
    "ber die",
    "       Struktur von GeoWorks-Dateien...",
    "",
    "       Es ist es auch m\x94"
    "glich, da\xE1"
    " Du ein Font-ID ge\x84"
    "ndert hast (es gibt",
    "       Shareware-Programme um dieses zu tun...). Aus diesem Grund kann es auch",
    "       vorkommen, da\xE1"
    " ein aus GIDI angezeigter Font-Name nicht mit Deinem",
    "       Font-Name \x81"
    "bereinstimmt. In diesem Fall, sollst Du die Eintragungen in",
    "       der Datei \"VELOR.DAT\" mit einem Text-Editor \x84"
    "ndern.",
    "",
    "",
    "Syntax: VELOR [fname] [/F] [/K] [/L] [/P] [/S] [/N] [/V] [/A] [/H|?]",
    "    fname        Anzuzeigende Dateien (Ersatzzeichen sind erlaubt)",
    "                 (Du darfst auch den \"*\" mehrfach verwenden!)",
    "    /F:nnnn      Nur dieser GWE File-Typ (nnnn = GWE-Name der anlegendes App)",
    "                 (WP00=GeoWrite, DP00=GeoDraw, Scrp=Scrapbook, usw.)",
    "    /H or /?     Anzeige dieses Hilfetexts",
    "    /K           Auch bekannte Fonts (aus FONTBUF) werden angezeigt",
    "    /L           Language: Englische Ausgaben",
    "    /P           Ausgabe nach jeder Seite anhalten",
    "    /S           Anzeigen von Dateien in Unterverzeichnissen",
    "    /N:datetime  Dateien die NACH datetime angelegt waren (inkl. datetime)",
    "    /V:datetime  Dateien die VOR datetime angelegt waren (inkl. datetime)",
    "       datetime als:  tt.mm.jj:hh:mm:ss, tt.mm.jj, hh:mm:ss, oder hh:mm",
    "    /A:tt.mm.jj  Dateien die AM tt.mm.jj angelegt waren",
    "       GESTern und HEUte d\x81"
    "rfen f\x81"
    "r tt.mm.jj eingegeben werden",
    "",
};
// The place of each line counts: the runs with a rejected command line expect the help from its
// "Syntax:" line on, which is index 31 here and 32 in the German text. A line added or removed
// above it means changing those numbers too. The German literals are split after some escapes
// because a hexadecimal escape takes in every hex digit that follows, such as the "e" after \xE1.
const char* const kEnglishHelp[] = {
    "------------------------------------------------------------------------------",
    "\t\t  VELOR 1.00",
    "",
    "VELOR  TRIES to find font-IDs which occur in GeoWorks documents which are not",
    "       currently in your USERDATA\\FONT\\ path and associate them with known",
    "       names of the fonts . This can be helpful if you have cleaned-up your",
    "       \\FONT\\ path, or if you receive a document from someone else which",
    "       contains fonts you do not have.",
    "",
    "       VELOR bases it's guesses as to which fonts it has found based on the",
    "       \"GIDI\" database from the GeosUserClub (status: July, 1993) and on your",
    "       current version of FONTBUF (which GWE 2.0 creates in USERDATA\\ and",
    "       Ensemble 1.x creates in FONT\\). However, it is entirely possible that",
    "       you have fonts which are not logged in GIDI. The file \"VELOR.DAT\"",
    "       contains the \"GIDI\" data and can be modified with a text editor at any",
    "       time. A \"*\" in front of the Font Name in the output indicates that the",
    "       ID was found in VELOR.DAT.",
    "",
    "       If VELOR cannot match a POSSIBLE font ID it finds with either the",
    "       information in GIDI or the information in your FONTBUF, then it will",
    "       show this as \"..unknown..\". Please note that this may, or may NOT, be",
    "       an actual font ID in your document! I have absolutely no documentation",
    "       from GeoWorks concerning their document file structure (\"VM files\")...",
    "",
    "       Furthermore, you can theoretically change the ID of a font at any time.",
    "       Indeed, there are Shareware tools available to do this. Therefore, the",
    "       name of a font from the GIDI database displayed may not necessarily",
    "       match the font file you have on your disc... (Change VELOR.DAT's ID",
    "       number for the font in question to match te one on your system.)",
    "",
    "",
    "Syntax: VELOR [fname] [/F] [/K] [/L] [/P] [/S] [/A] [/B] [/O] [/H|?]",
    "    fname        File(s) to be displayed (Wildcards are allowed)",
    "                 (You may use multiple occurrances of the \"*\"!)",
    "    /F:nnnn      Only this GWE File Type (nnnn = GWE-name of creating app)",
    "                 (WP00=GeoWrite, DP00=GeoDraw, Scrp=Scrapbook, etc.)",
    "    /H or /?     Displays this Help text",
    "    /K           Known fonts (in FONTBUF) are also displayed",
    "    /L           Language: German output text",
    "    /P           Pause at the end of a full screen",
    "    /S           Displays file(s) in Subdirectories",
    "    /A:datetime  Display file(s) created AFTER datetime (includes datetime)",
    "    /B:datetime  Display file(s) created BEFORE datetime (includes datetime)",
    "       datetime as:  dd.mm.yy:hh:mm:ss, dd.mm.yy, hh:mm:ss, or hh:mm",
    "    /O:dd.mm.yy  Display file(s) created ON dd.mm.yy",
    "       NOTE: YESTerday and TODay may be input for \"dd.mm.yy\"",
    "",
};

// Help lines from `first` on as the pager writes them: every 24th line
// follows a pause, whose prompt is blanked and overwritten by the line. An
// empty `prompt`: the output is no terminal, and nothing pauses.
template <std::size_t N>
std::string PagedHelp(const char* const (&lines)[N], std::size_t first, std::string_view prompt,
                      std::string_view before = "") {
  // `before` is the error message that precedes the help after a rejected command line; it begins
  // with its own line break.
  std::string out(before);
  int counter = 0;
  for (std::size_t i = first; i < N; ++i) {
    if (!prompt.empty() && ++counter == 24) {
      counter = 0;
      out += "\r\n" + std::string(prompt) + "  \r" + std::string(77, ' ') + "\r" + lines[i];
    } else {
      // The line break goes in front of a line, not after it. This separates the first help line
      // from a message in `before`, and leaves no blank line at the top when there is none.
      if (!out.empty()) out += "\r\n";
      out += lines[i];
    }
  }
  return out + "\r\n";
}

// Needs no state of its own: each test makes its own Installation, so the cases can run in any
// order.
class EndToEnd : public ::testing::TestWithParam<Case> {};

TEST_P(EndToEnd, OutputAndStatus) {
  const Case& c = GetParam();
  Installation installation;
  const fs::path settings = installation.root() / "PROG/VELOR.INI";
  // Has to happen before the program starts. Without settingsBefore the file made by the
  // constructor stays, and no prompt appears.
  if (c.settingsBefore != nullptr) WriteFile(settings, installation.Expand(c.settingsBefore));
  const ProgramResult result =
      RunProgram((installation.root() / kProgram).string(), c.arguments,
                 (installation.root() / c.workingDirectory).string(), installation.Expand(c.input));
  // These checks do not stop the test, so that one failing run shows its output, its messages and
  // its status together.
  EXPECT_EQ(result.standardOutput, installation.Expand(c.standardOutput));
  EXPECT_EQ(result.standardError, installation.Expand(c.standardError));
  EXPECT_EQ(result.exitStatus, c.exitStatus);
  // The settings file is compared only for cases that supplied one.
  if (c.settingsBefore == nullptr) return;
  const std::string after = ReadFile(settings);
  // Start of the next line not yet compared. For "; no path here\r\n" the line end is found at 14,
  // the line taken is 14 characters long, and the position moves to 16, the size of the file.
  std::size_t pos = 0;
  for (const std::string& line : c.settingsAfter) {
    const std::size_t end = after.find("\r\n", pos);
    // Must end the test at once: without a line end the position would be computed from npos, wrap
    // round to 1 and make the following comparisons meaningless.
    ASSERT_NE(end, std::string::npos) << "VELOR.INI ends early:\n" << after;
    const std::string got = after.substr(pos, end - pos);
    // Checks the width and the semicolons at both ends but not the words between them, so the text
    // of that comment line is not fixed by this test.
    if (line == "*") {
      EXPECT_EQ(got.size(), 35u) << got;
      EXPECT_EQ(got.front(), ';');
      EXPECT_EQ(got.back(), ';');
    } else {
      EXPECT_EQ(got, installation.Expand(line));
    }
    pos = end + 2;
  }
  // Catches lines after the expected ones, which the loop does not reach, and a last line that
  // lacks its CR LF has already failed above.
  EXPECT_EQ(pos, after.size()) << "VELOR.INI holds more:\n" << after;
}

// Must stay below the report texts: they are strings built at start-up in the order of their
// definition, and this table copies them while it is being built itself. Among the expected
// statuses, 0 also covers a pattern that matches nothing, 1 is a run that was refused or broken
// off, and 2 one that missed a file named outright.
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
    {"AfterBound",
     {"/S", "/N:01.02.94-10:00:00"},
     Report({kLetterGerman, kDeep, kHalf, kDrawing}),
     kProgress,
     0},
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
    // A name without wildcards that names nothing is also said on the
    // console device, and the run is incomplete.
    {"NotFoundEnglish",
     {"/L", "NOTHING.000"},
     "\"NOTHING.000\" ...GWE-File(s) not found!\r\n",
     "File or directory not found: @\\DOCS\\NOTHING.000\r\n",
     2},
    {"NotFoundByAPattern",
     {"/L", "NOTH?NG.*"},
     "\"NOTH?NG.*\" ...GWE-File(s) not found!\r\n",
     "",
     0},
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
    // Standard output is a pipe: the help is written whole, without a pause
    // and without waiting for the key that is there.
    {"RedirectedHelpIsWrittenWhole", {"/H"}, PagedHelp(kGermanHelp, 0, ""), "", 0, "DOCS", "x"},
    {"EnglishHelp", {"/L", "/H"}, PagedHelp(kEnglishHelp, 0, ""), "", 0},
    {"LongHelpOptionIsTheHelp", {"--help"}, PagedHelp(kGermanHelp, 0, ""), "", 0},
    {"ShortHelpOptionAfterLanguageSwitch", {"/L", "-h"}, PagedHelp(kEnglishHelp, 0, ""), "", 0},
    // The language is that of every L switch on the line, also after /H.
    {"HelpBeforeLanguageSwitchIsEnglish", {"/H", "/L"}, PagedHelp(kEnglishHelp, 0, ""), "", 0},
    {"LongHelpBeforeLanguageSwitchIsEnglish",
     {"--help", "/L"},
     PagedHelp(kEnglishHelp, 0, ""),
     "",
     0},
    {"Version", {"--version"}, "velor 1.00\r\n", "", 0},
    // After /L the English letters are read: /B is "before" and wants its
    // ":"; the message and the help are English.
    {"RejectedCommandLineShowsHelpFromSyntax",
     {"/L", "/B"},
     PagedHelp(kEnglishHelp, 31, "", "\r\nSyntax Error!\r\nBad date input (missing \":\")"),
     "",
     1},
    // One dash is no long option: "-x" is a file specification like any.
    {"SingleDashIsAFileSpecification",
     {"-x"},
     "\"-X\" ...GWE-Datei(en) nicht gefunden!\r\n",
     "Datei oder Verzeichnis nicht gefunden: @\\DOCS\\-X\r\n",
     2},
    {"UnknownLongOptionIsABadParameter",
     {"--x"},
     PagedHelp(kGermanHelp, 32, "", "\r\nUnzul\x84ssiges Option!\r\nFalsche Parameter eingegeben!"),
     "",
     1},
    {"RejectedDateShowsItsMessage",
     {"/N:01.02.94-14:30/S"},
     PagedHelp(kGermanHelp, 32, "", "\r\nUnzul\x84ssiges Option!\r\n Zeit ist falsch!"),
     "",
     1},
    {"SettingsPromptUntilTheFontBufferIsFound",
     {"/L"},
     Report({kLetterEnglish}),
     "Enter your GeoWorks PATH please: No GeoWorks installation: none of %/NOWHERE/GEOS.INI, "
     "%/NOWHERE/FONT/FONTBUF, %/NOWHERE/PRIVDATA/FONTBUF, %/NOWHERE/USERDATA/FONT/*.FNT, "
     "%/NOWHERE/FONT/*.FNT, %/NOWHERE/USERDATA/FONT/TTF/ or %/NOWHERE/FONT/TTF/ found\r\n"
     "Enter your GeoWorks PATH please: ",
     0,
     "DOCS",
     "%/NOWHERE\n%/GEO  \n",
     "",
     {";---------------------------------;", "; This is VELOR.INI               ;", "*",
      ";---------------------------------;", "geospath = %/GEO"}},
    {"SettingsPromptUntilTheInputEnds",
     {},
     "",
     "Dein GeoWorks-PFAD, bitte: Keine GeoWorks-Installation: nichts von %/NOWHERE/GEOS.INI, "
     "%/NOWHERE/FONT/FONTBUF, %/NOWHERE/PRIVDATA/FONTBUF, %/NOWHERE/USERDATA/FONT/*.FNT, "
     "%/NOWHERE/FONT/*.FNT, %/NOWHERE/USERDATA/FONT/TTF/ oder %/NOWHERE/FONT/TTF/ gefunden\r\n"
     "Dein GeoWorks-PFAD, bitte: \r\n",
     1,
     "DOCS",
     "%/NOWHERE\n",
     "; no path here\r\n",
     // A refused answer is never stored.
     {"; no path here"}},
};

// ValuesIn copies the table, and each row becomes a test of its own that can be picked by name,
// such as Runs/EndToEnd.OutputAndStatus/GermanReport.
INSTANTIATE_TEST_SUITE_P(Runs, EndToEnd, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           // Without this function the tests would carry only the index of their
                           // row, which changes whenever a case is inserted.
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace velor::testing
