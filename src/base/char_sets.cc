/*
 * Converts between code page 437, the GeoWorks set and Unicode, with UTF-8 as the form of whole
 * texts. The single-byte lookups pass the lower half through, apart from 0x7F in code page 437,
 * and index a table by the byte minus 0x80 for the upper half. AppendCp437AsUtf8 turns bytes into
 * code points and encodes them; Utf8ToCp437 goes back by decoding with NextUtf8 and searching the
 * same table. The tables are constant, so calls share no changing state.
 */
#include "base/char_sets.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace velor {
namespace {

// Read by index in UnicodeOfCp437 and searched by value in Cp437OfUnicode, so both directions
// follow this one table.
constexpr std::uint16_t kHighHalf[128] = {
#include "base/cp437_table.inc"
};

// The DOS upper-case forms of the bytes 0x80 to 0xA5; bytes from 0xA6 up
// have none.
constexpr unsigned char kUpperHigh[0xA6 - 0x80] = {
    0x80, 0x9A, 0x90, 'A',  0x8E, 'A',  0x8F, 0x80,  // 80-87
    'E',  'E',  'E',  'I',  'I',  'I',  0x8E, 0x8F,  // 88-8F
    0x90, 0x92, 0x92, 'O',  0x99, 'O',  'U',  'U',   // 90-97
    'Y',  0x99, 0x9A, 0x9B, 0x9C, 0x9D, 0x9E, 0x9F,  // 98-9F
    'A',  'I',  'O',  'U',  0xA5, 0xA5,              // A0-A5
};

// The Unicode characters of the GeoWorks bytes 0x80 to 0xFF.
constexpr std::uint16_t kGeosHighHalf[128] = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1,  // 80-87
    0x00E0, 0x00E2, 0x00E4, 0x00E3, 0x00E5, 0x00E7, 0x00E9, 0x00E8,  // 88-8F
    0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3,  // 90-97
    0x00F2, 0x00F4, 0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC,  // 98-9F
    0x2020, 0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x2022, 0x00B6, 0x00DF,  // A0-A7
    0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8,  // A8-AF
    0x221E, 0x00B1, 0x2264, 0x2265, 0x00A5, 0x00B5, 0x2202, 0x2211,  // B0-B7
    0x220F, 0x03C0, 0x222B, 0x00AA, 0x00BA, 0x03A9, 0x00E6, 0x00F8,  // B8-BF
    0x00BF, 0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB,  // C0-C7
    0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5, 0x0152, 0x0153,  // C8-CF
    0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0x00F7, 0x25CA,  // D0-D7
    0x00FF, 0x0178, 0x2044, 0x00A4, 0x2039, 0x203A, 0x00FD, 0x00DD,  // D8-DF
    0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1,  // E0-E7
    0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CF, 0x00CC, 0x00D3, 0x00D4,  // E8-EF
    0xFFFD, 0x00D2, 0x00DA, 0x00DB, 0x00D9, 0x0131, 0x02C6, 0x02DC,  // F0-F7
    0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7,  // F8-FF
};

// The code page 437 bytes for the GeoWorks bytes 0x80 to 0xFF: the same
// character, or the nearest, or "?".
constexpr unsigned char kGeosToCp437[128] = {
    0x8E, 0x8F, 0x80, 0x90, 0xA5, 0x99, 0x9A, 0xA0,  // 80-87
    0x85, 0x83, 0x84, 'a',  0x86, 0x87, 0x82, 0x8A,  // 88-8F
    0x88, 0x89, 0xA1, 0x8D, 0x8C, 0x8B, 0xA4, 0xA2,  // 90-97
    0x95, 0x93, 0x94, 'o',  0xA3, 0x97, 0x96, 0x81,  // 98-9F
    '+',  0xF8, 0x9B, 0x9C, '?',  0xF9, '?',  0xE1,  // A0-A7
    '?',  '?',  '?',  '\'', '"',  '?',  0x92, 'O',   // A8-AF
    0xEC, 0xF1, 0xF3, 0xF2, 0x9D, 0xE6, '?',  0xE4,  // B0-B7
    '?',  0xE3, '?',  0xA6, 0xA7, 0xEA, 0x91, 'o',   // B8-BF
    0xA8, 0xAD, 0xAA, 0xFB, 0x9F, 0xF7, '?',  0xAE,  // C0-C7
    0xAF, '.',  0xFF, 'A',  'A',  'O',  'O',  'o',   // C8-CF
    '-',  '-',  '"',  '"',  '\'', '\'', 0xF6, '?',   // D0-D7
    0x98, 'Y',  '/',  '?',  '<',  '>',  'y',  'Y',   // D8-DF
    '+',  0xFA, ',',  '"',  '%',  'A',  'E',  'A',   // E0-E7
    'E',  'E',  'I',  'I',  'I',  'I',  'O',  'O',   // E8-EF
    '?',  'O',  'U',  'U',  'U',  'i',  '^',  '~',   // F0-F7
    '?',  '?',  '?',  '?',  '?',  '?',  '?',  '?',   // F8-FF
};

}  // namespace

char32_t UnicodeOfGeos(unsigned char byte) {
  return byte < 0x80 ? byte : kGeosHighHalf[byte - 0x80];
}

char Cp437OfGeos(unsigned char byte) {
  return static_cast<char>(byte < 0x80 ? byte : kGeosToCp437[byte - 0x80]);
}

char32_t UnicodeOfCp437(unsigned char byte) {
  if (byte < 0x7F) return byte;
  if (byte == 0x7F) return 0x2302;  // the house sign
  return kHighHalf[byte - 0x80];
}

// A linear search, in which the lowest byte wins. U+007F and U+2302 both give 0x7F, so a DEL comes
// back from UnicodeOfCp437 as the house sign.
int Cp437OfUnicode(char32_t cp) {
  if (cp < 0x80) return static_cast<int>(cp);
  if (cp == 0x2302) return 0x7F;
  for (int i = 0; i < 128; ++i) {
    if (kHighHalf[i] == cp) return 0x80 + i;
  }
  return -1;
}

bool HasHighBytes(std::string_view text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return true;
  }
  return false;
}

char DosUpperHigh(char c) {
  const auto b = static_cast<unsigned char>(c);
  // The upper bound keeps the index inside the 38 entries. For 0x81 the index is 1, which gives
  // 0x9A.
  if (b >= 0x80 && b < 0xA6) return static_cast<char>(kUpperHigh[b - 0x80]);
  return c;
}

// `out` is cleared before `utf8` is read, so `utf8` must not view the same string. On failure
// `out` keeps the characters converted so far.
bool Utf8ToCp437(std::string_view utf8, std::string& out) {
  out.clear();
  out.reserve(utf8.size());
  std::size_t at = 0;
  while (at < utf8.size()) {
    const auto lead = static_cast<unsigned char>(utf8[at]);
    if (lead < 0x80) {
      out.push_back(static_cast<char>(lead));
      ++at;
      continue;
    }
    // An ill-formed sequence decodes as U+FFFD, which the code page lacks
    // as it lacks every other character it has no byte for.
    const int byte = Cp437OfUnicode(NextUtf8(utf8, at));
    if (byte < 0) return false;
    out.push_back(static_cast<char>(byte));
  }
  return true;
}

// Past ASCII, the lead byte takes the top bits and each byte after it takes six: U+2554 becomes
// 0xE2 0x95 0x94.
void AppendCodePointAsUtf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

void AppendCp437AsUtf8(std::string& out, std::string_view bytes) {
  for (const char ch : bytes) {
    const auto b = static_cast<unsigned char>(ch);
    // The bound is 0x7F, not 0x80, because 0x7F is the house sign here and takes three bytes in
    // UTF-8.
    if (b < 0x7F) {
      out.push_back(ch);
    } else {
      AppendCodePointAsUtf8(out, UnicodeOfCp437(b));
    }
  }
}

// `at` must be below text.size(), as the lead byte is read without a check. Each call moves it by
// at least one byte, so a loop over ill-formed text still ends.
char32_t NextUtf8(std::string_view text, std::size_t& at) {
  const auto lead = static_cast<unsigned char>(text[at++]);
  if (lead < 0x80) return lead;
  std::size_t length;
  std::uint32_t cp;
  std::uint32_t least;
  // 0x80 to 0xBF cannot lead, 0xC0 and 0xC1 could only start overlong forms, and 0xF5 up would
  // pass U+10FFFF.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, cp = lead & 0x1F, least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, cp = lead & 0x0F, least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, cp = lead & 0x07, least = 0x10000;
  } else {
    return 0xFFFD;
  }
  for (std::size_t k = 1; k < length; ++k) {
    if (at >= text.size()) return 0xFFFD;
    const auto next = static_cast<unsigned char>(text[at]);
    // `at` stays on the byte that breaks the sequence, which is decoded next: 0xC3 then 'A' gives
    // U+FFFD, then 'A'.
    if ((next & 0xC0) != 0x80) return 0xFFFD;
    cp = (cp << 6) | (next & 0x3F);
    ++at;
  }
  // Well-formed bits can still be invalid: 0xE0 0x80 0x80 gives 0, below `least`; 0xF4 0x90 0x80
  // 0x80 gives 0x110000; 0xED 0xA0 0x80 gives the surrogate 0xD800.
  if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0xFFFD;
  return cp;
}

}  // namespace velor
