// The texts of the font inventory and its listing, in English and German,
// as code page 437 bytes.
#ifndef VELOR_FONTS_FONT_MESSAGES_H_
#define VELOR_FONTS_FONT_MESSAGES_H_

#include <string_view>

#include "base/language.h"
#include "fonts/inventory.h"

namespace velor {

// The lead of the notice for a damaged font file, followed by the file's
// host path.
inline std::string_view FontFileCannotBeRead(Language l) {
  return Pick(l, "Font file cannot be read: ", "Fontdatei ist nicht lesbar: ");
}
// The note behind those notices where the TrueType files were not read
// because FreeType, which reads them, cannot be loaded.
inline std::string_view TrueTypeNeedsFreeType(Language l) {
  return Pick(l, "TrueType files cannot be read: FreeType is not installed.",
              "TrueType-Dateien sind nicht lesbar: FreeType ist nicht installiert.");
}
inline std::string_view InstalledFontsHeading(Language l) {
  return Pick(l, "Installed fonts in ", "Installierte Fonts in ");
}
inline std::string_view NoInstalledFonts(Language l) {
  return Pick(l, "No fonts are installed.", "Keine Fonts installiert.");
}
inline std::string_view DefaultFontLead(Language l) {
  return Pick(l, "Default font: ", "Standardfont: ");
}
inline std::string_view NotInstalledMark(Language l) {
  return Pick(l, " (not installed)", " (nicht installiert)");
}
inline std::string_view RefusedFontLead(Language l) {
  return Pick(l, "Not taken by GeoWorks: ", "Von GeoWorks nicht genommen: ");
}

// Why the system refuses a TrueType file.
inline std::string_view RefusalText(RefusalReason reason, Language l) {
  switch (reason) {
    case RefusalReason::kOs2Table:
      return Pick(l, "OS/2 table missing or below version 2",
                  "OS/2-Tabelle fehlt oder ist \x84lter als Version 2");
    case RefusalReason::kTooManyPoints:
      return Pick(l, "more than 750 points in a glyph", "mehr als 750 Punkte in einem Zeichen");
    case RefusalReason::kTooManyGlyphs:
      return Pick(l, "more than 2000 glyphs", "mehr als 2000 Zeichen");
    case RefusalReason::kNoCharacterMap:
      return Pick(l, "no Unicode character map", "keine Unicode-Zeichentabelle");
    case RefusalReason::kNoFamilyName:
      return Pick(l, "no family name", "kein Familienname");
    case RefusalReason::kNoStyleName:
      return Pick(l, "no style name", "kein Stilname");
    case RefusalReason::kNoOutlines:
      return Pick(l, "no TrueType outlines", "keine TrueType-Umrisse");
    case RefusalReason::kNotTrueType:
      return Pick(l, "no font file", "keine Fontdatei");
    case RefusalReason::kDamaged:
      return Pick(l, "damaged",
                  "besch\x84"
                  "digt");
    case RefusalReason::kUnreadable:
      return Pick(l, "cannot be read", "nicht lesbar");
    case RefusalReason::kTooLarge:
      return Pick(l, "larger than 32 MiB",
                  "gr\x94\xE1"
                  "er als 32 MiB");
    case RefusalReason::kNoFreeType:
      return Pick(l, "FreeType is not installed", "FreeType ist nicht installiert");
  }
  return {};
}

}  // namespace velor

#endif  // VELOR_FONTS_FONT_MESSAGES_H_
