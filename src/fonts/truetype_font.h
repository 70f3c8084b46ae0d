// The rules by which the system takes a TrueType file as a font, names it
// and gives it an identifier: the refusals, the family name from the name
// table, the identifier from GEOS.INI [FontMapping] or else from the font
// group and a hash of the family name. CheckTrueTypeFile first makes sure
// the bytes are a whole TrueType file.
#ifndef VELOR_FONTS_TRUETYPE_FONT_H_
#define VELOR_FONTS_TRUETYPE_FONT_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fonts/geos_ini.h"
#include "fonts/inventory.h"
#include "fonts/truetype_facts.h"

namespace velor {

// What the bytes of a file in the TrueType directory are. The first four
// bytes tell a font file (TrueType, OpenType, a collection) from any other
// file, such as the licence texts installed beside the fonts.
enum class TrueTypeFileKind {
  kTrueType,     // a TrueType file whose tables all lie inside it
  kNotTrueType,  // no font file at all
  kDamaged,      // a font file cut short: its directory or a table ends past its end
  kNoOutlines,   // a font without TrueType outlines: PostScript outlines or a collection
};
TrueTypeFileKind CheckTrueTypeFile(const std::uint8_t* data, std::size_t size);

// The name the system takes for `nameId` (1 family, 2 style): the first
// record for it, in table order, that is platform 3 / encoding 1 / language
// 0x0409 or platform 1 / encoding 0 / language 0, or has encoding 3. Of the
// 16-bit kinds the low byte of every unit is kept, the Macintosh kind is
// taken byte for byte; the name ends at its first zero byte. None when there
// is no such record or it holds no character.
std::optional<std::string> TrueTypeNameOf(const TrueTypeFacts& facts, std::uint16_t nameId);

// The reason the system refuses a font with these facts, checked in the
// system's order; none when it takes it.
std::optional<RefusalReason> TrueTypeRefusal(const TrueTypeFacts& facts);

// The 9-bit part of a generated identifier: h starts as the name's length
// and becomes h * 7 + c for every character c (a byte above 0x7F counts as
// negative), in 16-bit arithmetic; the result is h % 0x1F0 + 15.
std::uint16_t TrueTypeNameHash(std::string_view family);

// The font group from the OS/2 table: 0xA00 mono (PANOSE proportion 9);
// else by the high byte of sFamilyClass 0x000 serif (1-5, 7), 0x200 sans
// serif (8), 0x600 ornament (9), 0x800 symbol (12); else 0x400 script
// (PANOSE family type 2); else 0xE00 non-portable.
std::uint16_t TrueTypeGroup(const TrueTypeFacts& facts);

// The identifier of the family: 0x5000 | the low 12 bits of its
// [FontMapping] value, else 0x5000 | group | hash.
std::uint16_t TrueTypeFontId(std::string_view family, const TrueTypeFacts& facts,
                             const GeosIni& ini);

}  // namespace velor

#endif  // VELOR_FONTS_TRUETYPE_FONT_H_
