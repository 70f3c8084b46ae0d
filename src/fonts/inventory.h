// FontInventory is the set of fonts a GeoWorks installation has: those of
// its font cache, its font files and its TrueType files, one entry per
// identifier. It answers, in constant time per identifier, whether a font is
// installed and what the system draws for a document's font that is not:
// the same face from another maker, or else the default font.
// LoadFontInventory builds it from the files below the GeoWorks directory.
#ifndef VELOR_FONTS_INVENTORY_H_
#define VELOR_FONTS_INVENTORY_H_

#include <bitset>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/language.h"
#include "console/record.h"
#include "platform/platform.h"

namespace velor {

// Where an installed font was found.
enum class FontSource {
  kFontCache,  // the font cache FONTBUF
  kFontFile,   // a .FNT file
  kTrueType,   // a TrueType file
};

struct InstalledFont {
  std::uint16_t id = 0;
  std::uint16_t maker = 0;  // the top four bits: 0x0000 bitmap, 0x1000 Nimbus, 0x5000 TrueType
  std::string name;         // whole name, code page 437
  std::string source;       // "FONTBUF" or the file's DOS name; empty for a stand-in
  FontSource kind = FontSource::kFontCache;
};

// A TrueType file the system does not take, and why.
enum class RefusalReason {
  kOs2Table,        // no OS/2 table, or one below version 2
  kTooManyPoints,   // a glyph may have more than 750 outline points
  kTooManyGlyphs,   // more than 2000 glyphs
  kNoCharacterMap,  // no Unicode character map (platform 3, encoding 1)
  kNoFamilyName,    // no usable family name
  kNoStyleName,     // no usable style name
  kNoOutlines,      // a font without TrueType outlines (PostScript outlines, a collection)
  // Files VELOR cannot read as fonts.
  kNotTrueType,  // no font file at all (a licence text beside the fonts)
  kDamaged,      // a font file that does not hold together (cut short, no font inside)
  kUnreadable,   // a font file that cannot be opened or read
  kTooLarge,     // a font file larger than 32 MiB, passed over unread
  kNoFreeType,   // a TrueType file not read: FreeType cannot be loaded
};

// True for a font file that is of no use although it should be one: the
// user is told about it. The system's refusals and files that are no font
// files at all are only listed.
inline bool IsDamagedFontFile(RefusalReason reason) {
  return reason == RefusalReason::kDamaged || reason == RefusalReason::kUnreadable ||
         reason == RefusalReason::kTooLarge || reason == RefusalReason::kNoFreeType;
}

struct RefusedFont {
  std::string source;  // the file's DOS name
  RefusalReason reason;
  std::string hostPath;  // for a damaged font file: its host path, for the note
};

class FontInventory {
 public:
  // Adds a font; false (and nothing changes) when its identifier is already
  // installed: a font found a second time is the same font.
  bool Add(InstalledFont font);
  // Notes a font file that is not taken: one the system refuses, or one
  // that cannot be read as a font.
  void AddRefused(RefusedFont refused) { refused_.push_back(std::move(refused)); }
  // Sets the name `GEOS.INI` gives the default font ([system] fontid);
  // empty for none.
  void SetDefaultFontName(std::string_view name);
  // Removes everything.
  void Clear();

  // The installed font with this identifier, or nullptr.
  const InstalledFont* Find(std::uint16_t id) const;
  // What the system draws for a document's `id`: the font itself when it is
  // installed; else the first installed non-bitmap font with the same low
  // 12 bits (TrueType first, then the other makers in the order of their
  // values); else the default font. nullptr only when nothing is installed.
  const InstalledFont* DrawnAs(std::uint16_t id) const;
  // True when what DrawnAs gives for `id` is drawn in the font's own face:
  // the font itself, or a font of another maker found by its low 12 bits.
  // False when the default font stands in (whatever its identifier) or
  // nothing is installed.
  bool DrawnInOwnFace(std::uint16_t id) const;
  // The bitmap font `[system] fontid` names (compared without regard to the
  // case of a-z); without that name, or when no bitmap font has it,
  // Berkeley 0x0202. When no Berkeley is installed either, a stand-in
  // {0x0202, bitmap, "Berkeley"} with an empty `source` is returned, so that
  // the report still says what the system asks for. nullptr when nothing is
  // installed.
  const InstalledFont* DefaultFont() const;
  // True when DefaultFont() is an installed font, not the stand-in.
  bool DefaultFontInstalled() const;

  // Every installed font, sorted by identifier.
  const std::vector<InstalledFont>& fonts() const;
  // The files not taken, in the order they were found.
  const std::vector<RefusedFont>& refused() const { return refused_; }
  bool empty() const { return fonts_.empty(); }

 private:
  static constexpr std::int32_t kNone = -1;
  // Sorts the fonts and builds the lookup tables once after a change.
  void Index() const;

  // Added in any order, sorted by Index.
  mutable std::vector<InstalledFont> fonts_;
  std::bitset<65536> present_;
  std::vector<RefusedFont> refused_;
  std::string defaultName_;
  InstalledFont standIn_{0x0202, 0x0000, "Berkeley", "", FontSource::kFontFile};
  // The position in fonts_ of the font of `id`, or kNone (a search of the
  // sorted fonts: a table of every identifier would take 256 KiB of each
  // run's memory for the few hundred an installation has).
  std::int32_t PositionOf(std::uint16_t id) const;

  // The position in fonts_ of the font drawn for every face (4,096
  // entries), and that of the default font (kNone for the stand-in).
  mutable std::vector<std::int32_t> byFace_;
  mutable std::int32_t default_ = kNone;
  mutable bool indexed_ = false;
};

// Loads the fonts of the installation at `geosPath` (a DOS path, blanks at
// its end left out) into `inventory`: the font cache (FONT\FONTBUF., else
// PRIVDATA\FONTBUF.), every *.FNT file in USERDATA\FONT\ and FONT\, every
// file in USERDATA\FONT\TTF\ and FONT\TTF\, with GEOS.INI at the top of the
// directory for the TrueType identifiers and the default font. A file that
// cannot be read as a font is passed over and kept in refused() with its
// reason (WriteFontFileNotes names the damaged ones). Returns
// kStatusNotFound when the installation has no font cache and no font file
// at all (the inventory is then empty); the status of a failure to read the
// font cache (reported as the cache loader reports it, the fonts found are
// kept); otherwise 0.
int LoadFontInventory(Platform& platform, Console& console, std::string_view geosPath,
                      FontInventory& inventory);
// The same with FreeType loaded by the loader's name `freeTypeLibrary` (or
// linked, for nullptr): where it cannot be loaded, each TrueType file is
// refused for kNoFreeType.
int LoadFontInventory(Platform& platform, Console& console, std::string_view geosPath,
                      FontInventory& inventory, const char* freeTypeLibrary);

}  // namespace velor

#endif  // VELOR_FONTS_INVENTORY_H_
