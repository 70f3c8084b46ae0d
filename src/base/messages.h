// The message tables: every text the program shows, in English and German,
// as code page 437 bytes (ä 0x84, ö 0x94, ü 0x81, ß 0xE1). The command-line
// messages and the switch letters are tables filled once at start-up
// (Messages); the other texts are chosen by language where they are used.
#ifndef VELOR_BASE_MESSAGES_H_
#define VELOR_BASE_MESSAGES_H_

#include <string_view>

#include "base/fixed_text.h"
#include "base/language.h"
#include "base/status.h"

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
// The note behind that notice for an archive where libarchive, which reads
// archives, is not installed.
inline std::string_view ArchivesNeedLibarchive(Language l) {
  return Pick(l, "Archives cannot be read: libarchive is not installed.",
              "Archive sind nicht lesbar: libarchive ist nicht installiert.");
}
// Why a disk image or archive, or an entry of one, cannot be read, for the
// parentheses behind the notice that names it; empty for any other status
// (and for a missing libarchive, which has a notice of its own).
inline std::string_view ContainerReason(int status, Language l) {
  switch (status) {
    case kContainerNotRecognised:
      return Pick(l, "not a disk image or archive", "kein Datentr\x84gerabbild und kein Archiv");
    case kContainerTooDeep:
      return Pick(l, "containers nested too deep", "zu tief verschachtelt");
    case kContainerDamaged:
      return Pick(l, "damaged disk image or archive",
                  "Datentr\x84gerabbild oder Archiv besch\x84"
                  "digt");
    case kContainerUnsupported:
      return Pick(l, "unsupported disk image", "Datentr\x84gerabbild nicht unterst\x81tzt");
    case kFatChainLoops:
      return Pick(l, "cluster chain loops", "Cluster-Kette l\x84uft im Kreis");
    case kFatChainCrosses:
      return Pick(l, "cluster chains cross", "Cluster-Ketten kreuzen sich");
    case kFatChainLeavesFat:
      return Pick(l, "cluster chain leaves the FAT", "Cluster-Kette verl\x84\xE1t die FAT");
    case kFatSizePastChain:
      return Pick(l, "file size past its cluster chain",
                  "Dateigr\x94\xE1"
                  "e \x81"
                  "ber die Cluster-Kette hinaus");
    case kFatDirectoryLoops:
      return Pick(l, "directory contains itself", "Verzeichnis enth\x84lt sich selbst");
    case kArchiveEncrypted:
      return Pick(l, "encrypted archive entry", "verschl\x81sselter Archiveintrag");
    case kArchiveDamaged:
      return Pick(l, "damaged archive entry",
                  "Archiveintrag besch\x84"
                  "digt");
    case kArchiveBomb:
      return Pick(l, "archive expands past its bound", "Archiv entpackt mehr als erlaubt");
    default:
      return {};
  }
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

// Font repair (--replace-fonts, --font-map).
inline std::string_view FontMapLineLead(Language l) {
  return Pick(l, "Font map, line ", "Font-Tabelle, Zeile ");
}
inline std::string_view FontMapNoEquals(Language l) {
  return Pick(l, ": OLD = NEW expected", ": ALT = NEU erwartet");
}
inline std::string_view FontMapUnknownFont(Language l) {
  return Pick(l, ": unknown font: ", ": unbekannter Font: ");
}
inline std::string_view FontMapNotInstalled(Language l) {
  return Pick(l, ": replacement not installed: ", ": Ersatz nicht installiert: ");
}
inline std::string_view FontMapFaceKinds(Language l) {
  return Pick(
      l, ": symbol and text faces differ (end the line with ! to map anyway)",
      ": Symbol- und Textschrift verschieden (Zeile mit ! beenden, um trotzdem zu ersetzen)");
}
inline std::string_view FontMapTwice(Language l) {
  return Pick(l, ": font mapped twice: ", ": Font doppelt ersetzt: ");
}
inline std::string_view FontMapCannotBeRead(Language l) {
  return Pick(l, "Font map cannot be read: ", "Font-Tabelle ist nicht lesbar: ");
}
inline std::string_view RepairDirectorySearched(Language l) {
  return Pick(l, "The copies' directory is a searched directory: ",
              "Das Verzeichnis der Kopien wird selbst durchsucht: ");
}
inline std::string_view RepairDirectoryUnusable(Language l) {
  return Pick(l, "The copies' directory cannot be used: ",
              "Das Verzeichnis der Kopien ist nicht verwendbar: ");
}
inline std::string_view RepairNeedsDirectory(Language l) {
  return Pick(l, "--replace-fonts needs a directory", "--replace-fonts braucht ein Verzeichnis");
}
inline std::string_view RepairOptionAlone(Language l) {
  return Pick(l, " only goes with --replace-fonts", " nur zusammen mit --replace-fonts");
}
// The line of the text report for a copied document, before its
// replacements.
inline std::string_view CopyLineLead(Language l) { return Pick(l, "  Copy: ", "  Kopie: "); }
inline std::string_view DryCopyLineLead(Language l) {
  return Pick(l, "  Copy (dry run): ", "  Kopie (Probelauf): ");
}
inline std::string_view UnchangedWord(Language l) {
  return Pick(l, "unchanged",
              "unver\x84"
              "ndert");
}
inline std::string_view PlacesWord(Language l) { return Pick(l, " places", " Stellen"); }
inline std::string_view PlaceWord(Language l) { return Pick(l, " place", " Stelle"); }
inline std::string_view DefaultAttrObjectsNote(Language l) {
  return Pick(l, " text objects with default attributes left as they are",
              " Textobjekte mit Standardattributen unver\x84"
              "ndert");
}
// The notes of a document that is not copied, after its path.
inline std::string_view NotCopiedLead(Language l) {
  return Pick(l, "Not copied: ", "Nicht kopiert: ");
}
inline std::string_view RefusedVersion1(Language l) {
  return Pick(l, " (version-1 document)", " (Dokument der Version 1)");
}
inline std::string_view RefusedNotVm(Language l) {
  return Pick(l, " (no VM file)", " (keine VM-Datei)");
}
inline std::string_view RefusedCompressed(Language l) {
  return Pick(l, " (compressed blocks)",
              " (komprimierte Bl\x94"
              "cke)");
}
inline std::string_view RefusedBackup(Language l) {
  return Pick(l, " (backup or duplicate blocks)",
              " (Sicherungs- oder Doppelbl\x94"
              "cke)");
}
inline std::string_view RefusedDamaged(Language l) {
  return Pick(l, " (damaged structure)",
              " (besch\x84"
              "digte Struktur)");
}
inline std::string_view RefusedOutside(Language l) {
  return Pick(l, " (a font to replace lies outside the verified structures: ",
              " (ein zu ersetzender Font liegt au\xE1"
              "erhalb der gepr\x81"
              "ften Strukturen: ");
}
inline std::string_view CopiesWord(Language l) { return Pick(l, "Copies: ", "Kopien: "); }
inline std::string_view NotCopiedWord(Language l) {
  return Pick(l, ", not copied: ", ", nicht kopiert: ");
}
inline std::string_view NoteWord(Language l) { return Pick(l, "Note: ", "Hinweis: "); }
inline std::string_view OutsideStructureNote(Language l) {
  return Pick(l, " font(s) outside the verified structures, not replaced: ",
              " Font(s) au\xE1"
              "erhalb der gepr\x81"
              "ften Strukturen, nicht ersetzt: ");
}
inline std::string_view CopyExists(Language l) {
  return Pick(
      l, "Copy not written, the file exists: ", "Kopie nicht geschrieben, die Datei existiert: ");
}
inline std::string_view CopyFailed(Language l) {
  return Pick(l, "Copy cannot be written: ", "Kopie kann nicht geschrieben werden: ");
}

}  // namespace velor

#endif  // VELOR_BASE_MESSAGES_H_
