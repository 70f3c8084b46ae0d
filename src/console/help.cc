/*
 * Holds the English and German help screens as constant tables and writes one of them to the
 * console a line at a time. A ShowHelp function picks the table and WriteHelp does the work: it
 * first looks for the line to start at or the place for the version, then builds each line in a
 * blank-filled buffer and passes it to the pager. The tables are read only through lookups that
 * count lines and columns from 1 and give blanks or length 0 outside the text. Nothing is kept
 * between calls, since the pager's line count lives inside a single WriteHelp call.
 */
#include "console/help.h"

#include <algorithm>
#include <cstring>

#include "base/fixed_text.h"
#include "console/pager.h"

namespace velor {

namespace {

// The two help texts, line by line from line 1, with their stored lengths.
// Line 2 holds the version placeholder "vx.y"; its stored length reaches
// past the text so that a longer version still fits.
constexpr HelpLine kEnglishHelp[] = {
    {78, "------------------------------------------------------------------------------"},
    {47, "\t\t  VELOR vx.y"},
    {1, ""},
    {77, "VELOR  TRIES to find font-IDs which occur in GeoWorks documents which are not"},
    {74, "       currently in your USERDATA\\FONT\\ path and associate them with known"},
    {75, "       names of the fonts . This can be helpful if you have cleaned-up your"},
    {72, "       \\FONT\\ path, or if you receive a document from someone else which"},
    {38, "       contains fonts you do not have."},
    {1, ""},
    {75, "       VELOR bases it's guesses as to which fonts it has found based on the"},
    {77, "       \"GIDI\" database from the GeosUserClub (status: July, 1993) and on your"},
    {73, "       current version of FONTBUF (which GWE 2.0 creates in USERDATA\\ and"},
    {76, "       Ensemble 1.x creates in FONT\\). However, it is entirely possible that"},
    {72, "       you have fonts which are not logged in GIDI. The file \"VELOR.DAT\""},
    {77, "       contains the \"GIDI\" data and can be modified with a text editor at any"},
    {77, "       time. A \"*\" in front of the Font Name in the output indicates that the"},
    {33, "       ID was found in VELOR.DAT."},
    {1, ""},
    {72, "       If VELOR cannot match a POSSIBLE font ID it finds with either the"},
    {75, "       information in GIDI or the information in your FONTBUF, then it will"},
    {76, "       show this as \"..unknown..\". Please note that this may, or may NOT, be"},
    {77, "       an actual font ID in your document! I have absolutely no documentation"},
    {77, "       from GeoWorks concerning their document file structure (\"VM files\")..."},
    {1, ""},
    {78, "       Furthermore, you can theoretically change the ID of a font at any time."},
    {77, "       Indeed, there are Shareware tools available to do this. Therefore, the"},
    {74, "       name of a font from the GIDI database displayed may not necessarily"},
    {74, "       match the font file you have on your disc... (Change VELOR.DAT's ID"},
    {71, "       number for the font in question to match te one on your system.)"},
    {1, ""},
    {1, ""},
    {68, "Syntax: VELOR [fname] [/F] [/K] [/L] [/P] [/S] [/A] [/B] [/O] [/H|?]"},
    {64, "    fname        File(s) to be displayed (Wildcards are allowed)"},
    {63, "                 (You may use multiple occurrances of the \"*\"!)"},
    {74, "    /F:nnnn      Only this GWE File Type (nnnn = GWE-name of creating app)"},
    {68, "                 (WP00=GeoWrite, DP00=GeoDraw, Scrp=Scrapbook, etc.)"},
    {40, "    /H or /?     Displays this Help text"},
    {60, "    /K           Known fonts (in FONTBUF) are also displayed"},
    {45, "    /L           Language: German output text"},
    {50, "    /P           Pause at the end of a full screen"},
    {51, "    /S           Displays file(s) in Subdirectories"},
    {75, "    /A:datetime  Display file(s) created AFTER datetime (includes datetime)"},
    {76, "    /B:datetime  Display file(s) created BEFORE datetime (includes datetime)"},
    {68, "       datetime as:  dd.mm.yy:hh:mm:ss, dd.mm.yy, hh:mm:ss, or hh:mm"},
    {52, "    /O:dd.mm.yy  Display file(s) created ON dd.mm.yy"},
    {60, "       NOTE: YESTerday and TODay may be input for \"dd.mm.yy\""},
    {1, ""},
};
// Letters outside ASCII are single bytes, so a character's column is its byte position plus one. A
// literal is split where the next letter is also a hex digit: "\xE1e" in one piece would be read
// as one longer escape. WriteHelp finds its places by searching for "VELOR v" and "Syntax", so
// those words must stay findable when the text is edited.
constexpr HelpLine kGermanHelp[] = {
    {78, "------------------------------------------------------------------------------"},
    {47, "\t\t  VELOR vx.y"},
    {1, ""},
    {77, "VELOR  durchsucht die angegebenen GeoWorks-Dateien nach Font-IDs und VERSUCHT"},
    {76, "       die Namen der Fonts die nicht in Deinem USERDATA\\FONT\\ Pfad vorkommen"},
    {76,
     "       herauszufinden.  Dies kann eine gro\xE1"
     "e Hilfe sein, vorallem dann, wenn"},
    {74, "       Du mal Deinen \\FONT\\ Pfad aufgeraeumt oder wenn Du ein Dokument von"},
    {58, "       jemand anderem mit unbekannten Fonts bekommen hast."},
    {1, ""},
    {73, "       Um die unbekannten Font-Namen mit diesen IDs zu verbinden, benutzt"},
    {71, "       VELOR sowohl die IDs und Font-Namen aus der \"GIDI\" Datenbank des"},
    {71, "       GeosUserClubs (Stand: Juli 1993) als auch Daten aus Deiner Datei"},
    {72, "       \"FONTBUF\" (wird von GWE 2.0 im Untererzeichniss USERDATA\\ und von"},
    {75, "       Ensemble 1.x im FONT\\ angelegt). Es kann nat\x81rlich vorkommen, da\xE1 Du"},
    {77, "       Fonts hast, die nicht im GIDI eingetragen sind...  Du kannst die Datei"},
    {74, "       \"VELOR.DAT\" jederzeit aendern, um die \"GIDI\" Font-IDs und -Namen zu"},
    {74, "       aktualisieren. Ein \"*\" vor den Font-Name bedeutet, da\xE1 dieses ID im"},
    {32, "       VELOR.DAT gefunden wurde."},
    {1, ""},
    {75, "       Kann VELOR ein gefundenes ID nicht mit einem Namen entweder aus GIDI"},
    {69, "       oder aus Deinem FONTBUF verbinden, wird es als \"..unbekannt..\""},
    {73, "       angezeigt.  Bitte beachten, da\xE1 dieser Font-ID nicht unbedingt ein"},
    {73,
     "       Font-ID sein mu\xE1!  Ich habe \x81"
     "berhaupt keine Dokumentation \x81"
     "ber die"},
    {39, "       Struktur von GeoWorks-Dateien..."},
    {1, ""},
    {72, "       Es ist es auch m\x94glich, da\xE1 Du ein Font-ID ge\x84ndert hast (es gibt"},
    {78, "       Shareware-Programme um dieses zu tun...). Aus diesem Grund kann es auch"},
    {73, "       vorkommen, da\xE1 ein aus GIDI angezeigter Font-Name nicht mit Deinem"},
    {77,
     "       Font-Name \x81"
     "bereinstimmt. In diesem Fall, sollst Du die Eintragungen in"},
    {58, "       der Datei \"VELOR.DAT\" mit einem Text-Editor \x84ndern."},
    {1, ""},
    {1, ""},
    {68, "Syntax: VELOR [fname] [/F] [/K] [/L] [/P] [/S] [/N] [/V] [/A] [/H|?]"},
    {66, "    fname        Anzuzeigende Dateien (Ersatzzeichen sind erlaubt)"},
    {61, "                 (Du darfst auch den \"*\" mehrfach verwenden!)"},
    {77, "    /F:nnnn      Nur dieser GWE File-Typ (nnnn = GWE-Name der anlegendes App)"},
    {68, "                 (WP00=GeoWrite, DP00=GeoDraw, Scrp=Scrapbook, usw.)"},
    {42, "    /H or /?     Anzeige dieses Hilfetexts"},
    {67, "    /K           Auch bekannte Fonts (aus FONTBUF) werden angezeigt"},
    {45, "    /L           Language: Englische Ausgaben"},
    {50, "    /P           Ausgabe nach jeder Seite anhalten"},
    {60, "    /S           Anzeigen von Dateien in Unterverzeichnissen"},
    {74, "    /N:datetime  Dateien die NACH datetime angelegt waren (inkl. datetime)"},
    {73, "    /V:datetime  Dateien die VOR datetime angelegt waren (inkl. datetime)"},
    {71, "       datetime als:  tt.mm.jj:hh:mm:ss, tt.mm.jj, hh:mm:ss, oder hh:mm"},
    {55, "    /A:tt.mm.jj  Dateien die AM tt.mm.jj angelegt waren"},
    {62, "       GESTern und HEUte d\x81rfen f\x81r tt.mm.jj eingegeben werden"},
    {1, ""},
};

// The character in column `column` (from 1) of line `line` (from 1).
char Cell(std::span<const HelpLine> text, int line, int column) {
  // The test for line < 1 comes first, so the cast never turns a negative number into a huge
  // index.
  if (line < 1 || static_cast<std::size_t>(line) > text.size()) return ' ';
  if (column < 1 || column > kHelpColumns) return ' ';
  const std::string_view cells = text[static_cast<std::size_t>(line - 1)].text;
  const auto index = static_cast<std::size_t>(column - 1);
  return index < cells.size() ? cells[index] : ' ';
}

int StoredLength(std::span<const HelpLine> text, int line) {
  if (line < 1 || static_cast<std::size_t>(line) > text.size()) return 0;
  return text[static_cast<std::size_t>(line - 1)].storedLength;
}

// True when `word` stands in line `line` from column `column` on.
bool CellsAre(std::span<const HelpLine> text, int line, int column, std::string_view word) {
  for (std::size_t i = 0; i < word.size(); ++i) {
    // Needs no bounds check of its own, because Cell returns blanks past the end of a line. The
    // match is exact, including upper and lower case.
    if (Cell(text, line, column + static_cast<int>(i)) != word[i]) return false;
  }
  return true;
}

// One digit, or "*" for a value that needs more than one column.
char Digit(std::int32_t value) {
  return value >= 0 && value <= 9 ? static_cast<char>('0' + value) : '*';
}

}  // namespace

// Builds the text digit by digit from the whole part and the hundredths. For 0.75 the whole part
// is 0 and the hundredths are 75, split into 7 and 5, and the mark for a version before 1 makes it
// five bytes.
VersionText FormatVersion(float version) {
  // An integer part of more than one digit shows as "*" whatever its size;
  // holding the value in range keeps the conversion to an integer defined.
  float v = version;
  // Written as a negated comparison so that NaN, which fails every ordered comparison, is also
  // replaced here before the conversion to an integer.
  if (!(v > -1.0e6f)) v = -1.0e6f;
  if (v > 1.0e6f) v = 1.0e6f;
  const auto whole = static_cast<std::int32_t>(v);
  const float fraction = v - static_cast<float>(whole);
  // The conversion drops everything below a hundredth instead of rounding: 1.999 gives 99 and
  // shows as "1.99".
  const auto hundredths = static_cast<std::int32_t>(fraction * 100.0f);
  const std::int32_t tens = hundredths / 10;
  // For a negative version the remainder is negative too: -0.5 gives -50, so tens is -5, which
  // Digit shows as "*", and units is 0.
  const std::int32_t units = hundredths - 10 * tens;
  VersionText text;
  text.bytes[0] = Digit(whole);
  text.bytes[1] = '.';
  text.bytes[2] = Digit(tens);
  text.bytes[3] = Digit(units);
  text.size = 4;
  // This fifth byte fills VersionText::bytes completely; a longer form needs a larger array.
  if (whole <= 0) text.bytes[text.size++] = '\xE1';  // ß marks a version before 1
  return text;
}

void WriteHelp(std::span<const HelpLine> text, float version, Language language, Console& console,
               bool errorFlag) {
  int startLine = 1;
  // 0 means no version line. The output loop starts at 1 or later, so it never matches this value,
  // which is also how the error case leaves the version out.
  int versionLine = 0;
  int versionColumn = 0;
  if (errorFlag) {
    // The error message is already on the screen: start at the syntax.
    for (int line = 1; line <= kHelpLines; ++line) {
      // The length test passes over absent lines and the empty lines of length 1 before any
      // characters are compared.
      if (StoredLength(text, line) > 6 && CellsAre(text, line, 1, "Syntax")) {
        startLine = line;
        break;
      }
    }
  } else {
    // The versionLine == 0 condition ends the outer loop after the first hit, since the break
    // below leaves only the column loop.
    for (int line = 1; line <= kHelpLines && versionLine == 0; ++line) {
      if (StoredLength(text, line) <= 30) continue;
      for (int column = 1; column <= 25; ++column) {
        // The single blank and the small "v" tell the header from the line that begins with
        // "VELOR" and two blanks.
        if (CellsAre(text, line, column, "VELOR v")) {
          versionLine = line;
          // In both tables the header has two tabs and two blanks before the name, so the match is
          // at column 5 and the "v" at column 11.
          versionColumn = column + 6;  // the "v"
          break;
        }
      }
    }
  }

  const VersionText versionText = FormatVersion(version);
  // Starts at 0 for each help screen. On an 80-column terminal the full English text pauses once,
  // before its 24th line; from "Syntax" on, only 16 lines remain and no pause comes.
  LineCount counter = 0;
  char buffer[kHelpColumns];
  for (int line = startLine; line <= kHelpLines; ++line) {
    const int stored = StoredLength(text, line);
    // An absent line is skipped without being counted by the pager, while an empty line has stored
    // length 1 and is still written. Going on instead of stopping lets later lines appear after a
    // gap.
    if (stored <= 0) continue;
    // The buffer is reused, so without this the tail of a longer line would show behind a shorter
    // one.
    std::memset(buffer, ' ', sizeof buffer);
    // The limit is one less than the buffer size, so the last cell stays blank whatever length is
    // stored.
    const int shown = std::min(stored, kHelpLineLimit);
    for (int column = 1; column <= shown; ++column) buffer[column - 1] = Cell(text, line, column);
    if (line == versionLine) {
      const std::string_view v = versionText.view();
      for (std::size_t i = 0; i < v.size(); ++i) {
        // versionColumn counts from 1 and the buffer from 0. A four-byte version covers "vx.y"
        // exactly, in columns 11 to 14, and a fifth byte takes the blank in column 15.
        const std::size_t at = static_cast<std::size_t>(versionColumn - 1) + i;
        if (at < sizeof buffer) buffer[at] = v[i];
      }
    }
    // Paging is requested whatever the user's options are, but the pager pauses only on a
    // terminal. False means a stop key at the pause or a failed console, and the remaining lines
    // are dropped.
    if (!EmitLine(console, Channel::kConsole, counter, true, language,
                  TrimRight(std::string_view(buffer, sizeof buffer)))) {
      return;
    }
  }
}

void ShowHelpEnglish(float version, Language language, Console& console, bool errorFlag) {
  WriteHelp(EnglishHelpText(), version, language, console, errorFlag);
}

void ShowHelpGerman(float version, Language language, Console& console, bool errorFlag) {
  WriteHelp(GermanHelpText(), version, language, console, errorFlag);
}

// The span refers to a constant table that lives as long as the program, so callers may keep it.
// Its size is the number of entries, not kHelpLines.
std::span<const HelpLine> EnglishHelpText() { return kEnglishHelp; }
std::span<const HelpLine> GermanHelpText() { return kGermanHelp; }

}  // namespace velor
