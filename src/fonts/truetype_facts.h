// TrueTypeFacts are the facts of a TrueType file that decide whether the
// system takes it and which identifier and name it gives it. ReadTrueTypeFacts
// gets them from the file's bytes with FreeType (the functions of a
// FreeTypeApi); it is the only code that calls FreeType, so that another
// build can put another reader in its place.
#ifndef VELOR_FONTS_TRUETYPE_FACTS_H_
#define VELOR_FONTS_TRUETYPE_FACTS_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace velor {

struct FreeTypeApi;

// One record of the name table, its string as stored (big-endian UTF-16
// for the Unicode and Microsoft platforms, bytes for the Macintosh).
struct TrueTypeName {
  std::uint16_t platform = 0;
  std::uint16_t encoding = 0;
  std::uint16_t language = 0;
  std::uint16_t nameId = 0;
  std::string bytes;
};

struct TrueTypeFacts {
  bool hasOs2 = false;
  std::uint16_t os2Version = 0;
  std::uint8_t panose[10] = {};
  std::int16_t familyClass = 0;  // sFamilyClass
  std::uint16_t maxPoints = 0;   // maxp: points in a simple glyph
  std::uint16_t numGlyphs = 0;
  bool hasUnicodeMap = false;  // a character map for platform 3, encoding 1
  // The records for the family name (1) and the style name (2), in table
  // order; the others are left out.
  std::vector<TrueTypeName> names;
};

// 0 with `facts` filled, or kTrueTypeUnreadable when FreeType cannot open
// the bytes as a font.
inline constexpr int kTrueTypeUnreadable = 1;
int ReadTrueTypeFacts(const FreeTypeApi& api, const std::uint8_t* data, std::size_t size,
                      TrueTypeFacts& facts);

}  // namespace velor

#endif  // VELOR_FONTS_TRUETYPE_FACTS_H_
