/*
 * Sorts the bytes of a file by kind, and turns the facts read from a font into a refusal, a name
 * and an identifier. CheckTrueTypeFile works on the raw bytes, while the other functions start
 * from a filled TrueTypeFacts or a family name. TrueTypeRefusal finds its names through
 * TrueTypeNameOf, and TrueTypeFontId joins TrueTypeGroup and TrueTypeNameHash when the ini maps no
 * identifier. No state is kept between calls.
 */
#include "fonts/truetype_font.h"

#include "fonts/font_maker.h"

namespace velor {

namespace {

constexpr std::uint16_t kMinOs2Version = 2;
constexpr std::uint16_t kMaxOutlinePoints = 750;
constexpr std::uint16_t kMaxGlyphs = 2000;

// Each high byte is widened before its shift, since p[0] << 24 as an int could run into the sign
// bit.
std::uint32_t Big32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
         static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}
std::uint16_t Big16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] << 8 | p[1]); }

}  // namespace

TrueTypeFileKind CheckTrueTypeFile(const std::uint8_t* data, std::size_t size) {
  constexpr std::size_t kDirectoryStart = 12;
  constexpr std::size_t kEntrySize = 16;
  if (size < 4) return TrueTypeFileKind::kNotTrueType;
  const std::uint32_t version = Big32(data);
  const bool outlines = version == 0x00010000 || version == 0x74727565 /* true */;
  const bool other = version == 0x4F54544F /* OTTO */ || version == 0x74746366 /* ttcf */;
  if (!outlines && !other) return TrueTypeFileKind::kNotTrueType;
  // This comes before the test for `other`, so a collection cut inside its first 12 bytes counts
  // as damaged, not as a font without outlines.
  if (size < kDirectoryStart) return TrueTypeFileKind::kDamaged;
  if (other) return TrueTypeFileKind::kNoOutlines;
  const std::size_t tables = Big16(data + 4);
  if (tables == 0 || kDirectoryStart + tables * kEntrySize > size) {
    return TrueTypeFileKind::kDamaged;
  }
  bool hasOutlines = false;
  for (std::size_t i = 0; i < tables; ++i) {
    const std::uint8_t* entry = data + kDirectoryStart + i * kEntrySize;
    // Held in 64 bits so that the sum below cannot wrap: 0xFFFFFFF0 + 0x20 would be 0x10 in 32
    // bits and seem to fit.
    const std::uint64_t offset = Big32(entry + 8);
    const std::uint64_t length = Big32(entry + 12);
    // A table that reaches past the end: the file was cut short.
    if (offset + length > size) return TrueTypeFileKind::kDamaged;
    // The loop goes on after a match, because a later table may still reach past the end.
    if (Big32(entry) == 0x676C7966 /* glyf */) hasOutlines = true;
  }
  return hasOutlines ? TrueTypeFileKind::kTrueType : TrueTypeFileKind::kNoOutlines;
}

std::optional<std::string> TrueTypeNameOf(const TrueTypeFacts& facts, std::uint16_t nameId) {
  for (const TrueTypeName& record : facts.names) {
    if (record.nameId != nameId) continue;
    const bool windows = record.platform == 3 && record.encoding == 1 && record.language == 0x0409;
    const bool macintosh = record.platform == 1 && record.encoding == 0 && record.language == 0;
    if (!windows && !macintosh && record.encoding != 3) continue;
    std::string name;
    if (macintosh) {
      name = record.bytes;
    } else {
      // The low byte of a big-endian unit is its second one, hence the start at 1; a lone last
      // byte is dropped.
      for (std::size_t i = 1; i < record.bytes.size(); i += 2) name.push_back(record.bytes[i]);
    }
    // The first record of a kind decides, even when it is empty.
    if (name.empty()) return std::nullopt;
    const std::size_t zero = name.find('\0');
    if (zero != std::string::npos) name.resize(zero);
    return name;
  }
  return std::nullopt;
}

std::optional<RefusalReason> TrueTypeRefusal(const TrueTypeFacts& facts) {
  if (!facts.hasOs2 || facts.os2Version < kMinOs2Version) return RefusalReason::kOs2Table;
  if (facts.maxPoints > kMaxOutlinePoints) return RefusalReason::kTooManyPoints;
  if (facts.numGlyphs > kMaxGlyphs) return RefusalReason::kTooManyGlyphs;
  if (!facts.hasUnicodeMap) return RefusalReason::kNoCharacterMap;
  if (!TrueTypeNameOf(facts, 1)) return RefusalReason::kNoFamilyName;
  if (!TrueTypeNameOf(facts, 2)) return RefusalReason::kNoStyleName;
  return std::nullopt;
}

std::uint16_t TrueTypeNameHash(std::string_view family) {
  std::uint16_t h = static_cast<std::uint16_t>(family.size());
  for (char c : family) {
    // The character as a signed byte, as the system's compiler reads it.
    const int value = static_cast<signed char>(c);
    h = static_cast<std::uint16_t>(h * 7 + value);
  }
  return static_cast<std::uint16_t>(h % 0x1F0 + 15);
}

std::uint16_t TrueTypeGroup(const TrueTypeFacts& facts) {
  if (facts.panose[3] == 9) return 0xA00;
  // Made unsigned before the shift, so that -1 gives 0xFF and falls to the default instead of
  // staying negative.
  switch (static_cast<std::uint16_t>(facts.familyClass) >> 8) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
    case 7:
      return 0x000;
    case 8:
      return 0x200;
    case 9:
      return 0x600;
    case 12:
      return 0x800;
    default:
      break;
  }
  if (facts.panose[0] == 2) return 0x400;
  return 0xE00;
}

std::uint16_t TrueTypeFontId(std::string_view family, const TrueTypeFacts& facts,
                             const GeosIni& ini) {
  if (const auto mapped = ini.FontMapping(family)) {
    return static_cast<std::uint16_t>(kMakerTrueType | (*mapped & 0x0FFF));
  }
  // The hash is at most 495 + 15 = 510 and the groups are multiples of 0x200, so the parts share
  // no bits.
  return static_cast<std::uint16_t>(kMakerTrueType | TrueTypeGroup(facts) |
                                    (TrueTypeNameHash(family) & 0x01FF));
}

}  // namespace velor
