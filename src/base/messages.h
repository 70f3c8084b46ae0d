// The message tables: every text the program shows, in English and German,
// as code page 437 bytes (ä 0x84, ö 0x94, ü 0x81, ß 0xE1). The command-line
// messages and the switch letters are tables filled once at start-up
// (Messages); the other texts are chosen by language where they are used.
#ifndef VELOR_BASE_MESSAGES_H_
#define VELOR_BASE_MESSAGES_H_

#include <string_view>

#include "base/fixed_text.h"
#include "base/language.h"

namespace velor {

// Rows of the command-line message table.
enum class ParseMessage : int {
  kFilenameTwice = 1,
  kFilenameTooLong = 2,
  kDateColonMissing = 3,
  kBadDate = 4,
  kBadParameter = 5,
  kSwitchTwice = 6,
  kCannotMix = 7,
};

// The switches whose letters depend on the language.
enum class SwitchKind : int {
  kAfter = 0,
  kBefore = 1,
  kOn = 2,
  kAllDates = 3,
  kToken = 4,
  kKnownFonts = 5,
};

using MessageText = FixedText<40>;

class Messages {
 public:
  // Fills both tables.
  Messages();

  // The 40-character message of a row.
  const MessageText& Get(ParseMessage row, Language language) const;
  // Row 4 in its time form: "Bad time input", " Zeit ist falsch!".
  MessageText BadTime(Language language) const;
  // Row 6 or 7 with its placeholder "x" replaced by `letter`.
  MessageText WithLetter(ParseMessage row, Language language, char letter) const;
  // The letter of a switch.
  char Letter(SwitchKind kind, Language language) const;

 private:
  MessageText rows_[7][2];
  char letters_[6][2];
};

// Texts outside the tables.
inline std::string_view SyntaxErrorHeading(Language l) {
  return Pick(l, "Syntax Error!", "Unzul\x84ssiges Option!");
}
inline std::string_view PathPrompt(Language l) {
  return Pick(l, "Enter your GeoWorks PATH please: ", "Dein GeoWorks-PFAD, bitte: ");
}
inline std::string_view SearchingForFiles(Language l) {
  return Pick(l, "Searching for files...", "Suche nach Dateien...");
}
inline std::string_view GettingSubdirectories(Language l) {
  return Pick(l, "Getting subdirectory information...", "Lese Unterverzeichnis-Informationen...");
}
inline std::string_view IllegalPathName(Language l) {
  return Pick(l, "Illegal Path name!", "Unzul\x84ssiges Inhaltsverzeichniss angegeben!");
}
inline std::string_view FilesNotFound(Language l) {
  return Pick(l, "GWE-File(s) not found!", "GWE-Datei(en) nicht gefunden!");
}
// The notices of the subdirectory collection when directories are left
// out: the lead, a number (the table's capacity, or how many paths were too
// long), the tail.
inline std::string_view TooManyDirectoriesLead(Language l) {
  return Pick(l, "Too many subdirectories! Only the first ",
              "Zu viele Unterverzeichnisse! Nur die ersten ");
}
inline std::string_view TooManyDirectoriesTail(Language l) {
  return Pick(l, " are searched.", " werden durchsucht.");
}
inline std::string_view PathsTooLongLead(Language l) {
  return Pick(l, "Path too long! Subdirectories left out: ",
              "Pfad zu lang! Ausgelassene Unterverzeichnisse: ");
}
// The lead of the notice for a selected file that cannot be read, followed
// by the file's path.
// The note of a run without a font database, before the places looked at.
inline std::string_view NoFontDatabase(Language l) {
  return Pick(l, "No font database VELOR.DAT found in ",
              "Keine Font-Datenbank VELOR.DAT gefunden in ");
}
inline std::string_view OrWord(Language l) { return Pick(l, " or ", " oder "); }
inline std::string_view FileCannotBeRead(Language l) {
  return Pick(l, "File cannot be read: ", "Datei ist nicht lesbar: ");
}
// The lead of the notice for a directory that exists but cannot be read,
// followed by its path.
inline std::string_view DirectoryCannotBeRead(Language l) {
  return Pick(l, "Directory cannot be read: ", "Verzeichnis ist nicht lesbar: ");
}
// The lead of the notice for a file specification without wildcards that
// names nothing, followed by the path it names.
inline std::string_view NotFoundNote(Language l) {
  return Pick(l, "File or directory not found: ", "Datei oder Verzeichnis nicht gefunden: ");
}
// The lead of the notice for a document whose structure could not be read
// for want of memory (its scan's fonts are reported), followed by its path.
inline std::string_view StructureNotReadNote(Language l) {
  return Pick(l, "Not enough memory, structure not read: ",
              "Nicht genug Speicher, Struktur nicht gelesen: ");
}
// The report of a run ended by a failed allocation, on standard error (in
// ASCII, as the other reports there).
inline std::string_view OutOfMemoryReport(Language l) {
  return Pick(l, "Not enough memory: the run ends here, its output is not complete.",
              "Nicht genug Speicher: der Lauf endet hier, die Ausgabe ist nicht komplett.");
}
inline std::string_view OnlyKnownFonts(Language l) {
  return Pick(l, "      [ only known fonts found in this file ]",
              "      [ nur bekannte Fonts in dieser Datei gefunden ]");
}
inline std::string_view NoFontsFound(Language l) {
  return Pick(l, "      { no fonts found in this file }",
              "      { keine Fonts in dieser Datei gefunden }");
}
inline std::string_view NotCompletelyUpdated(Language l) {
  return Pick(l, "      | GWE v1 document not completely updated to v2 |",
              "      | GWE v1 Dokument nicht komplett auf v2 geupdatet |");
}
// The 16-character name field of an unknown font.
inline std::string_view UnknownFontName(Language l) {
  return Pick(l, "  ..unknown..   ", " ..unbekannt..  ");
}
// The line shown when the font buffer file holds more fonts than the table:
// the lead, the table's capacity, the tail.
inline std::string_view FontBufferFullLead(Language l) {
  return Pick(l, "FONTBUF lists more than ", "FONTBUF hat mehr als ");
}
inline std::string_view FontBufferFullTail(Language l) {
  return Pick(l, " fonts: the others show as not installed!",
              " Fonts: die \x81"
              "brigen gelten nicht als installiert!");
}

}  // namespace velor

#endif  // VELOR_BASE_MESSAGES_H_
