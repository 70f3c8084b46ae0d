/*
 * Converts between code page 437 bytes, Unicode code points and UTF-8, upper-cases the accented
 * bytes, and asks the C library whether the environment's locale is UTF-8. One table drives both
 * directions: output indexes it by byte and encodes the result, while input decodes and checks a
 * UTF-8 sequence and then searches the table for its code point. Bytes below 0x20 pass through
 * both ways unchanged.
 */
#include "platform/code_page.h"

#ifndef _WIN32
#include <langinfo.h>
#endif

#include <clocale>
#include <cstdint>
#include <cstring>

namespace velor {
namespace {

// Indexed by byte minus 0x80. The 16-bit entries keep every character within the three-byte UTF-8
// form, the longest AppendCodePointAsUtf8 writes.
constexpr std::uint16_t kHighHalf[128] = {
#include "platform/cp437_table.inc"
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

}  // namespace

char32_t UnicodeOfCp437(unsigned char byte) {
  if (byte < 0x7F) return byte;
  if (byte == 0x7F) return 0x2302;  // the house sign
  return kHighHalf[byte - 0x80];
}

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
    // Plain char may be signed, and 0x80 would then compare as -128.
    if (static_cast<unsigned char>(c) >= 0x80) return true;
  }
  return false;
}

char DosUpperHigh(char c) {
  const auto b = static_cast<unsigned char>(c);
  // The upper bound keeps the index within the 38 entries: 0xA5 reads the last one, and 0xA6 is
  // returned as it came.
  if (b >= 0x80 && b < 0xA6) return static_cast<char>(kUpperHigh[b - 0x80]);
  return c;
}

bool Utf8ToCp437(std::string_view utf8, std::string& out) {
  out.clear();
  out.reserve(utf8.size());
  std::size_t i = 0;
  while (i < utf8.size()) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    if (lead < 0x80) {
      out.push_back(static_cast<char>(lead));
      ++i;
      continue;
    }
    // The length of the sequence and the smallest code point it may carry,
    // so that overlong forms are refused.
    std::size_t length;
    std::uint32_t cp;
    std::uint32_t least;
    // 0xC0 and 0xC1 could begin only overlong forms, and 0x80 to 0xBF are continuation bytes, so
    // none of them can lead.
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2, cp = lead & 0x1F, least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3, cp = lead & 0x0F, least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4, cp = lead & 0x07, least = 0x10000;
    } else {
      return false;
    }
    if (i + length > utf8.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(utf8[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      // Each continuation byte adds six bits: 0xC3 0xA9 starts as 3 and becomes 0xC0 | 0x29 =
      // 0xE9, which the table finds at byte 0x82.
      cp = (cp << 6) | (next & 0x3F);
    }
    if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    const int byte = Cp437OfUnicode(cp);
    if (byte < 0) return false;
    out.push_back(static_cast<char>(byte));
    i += length;
  }
  return true;
}

void AppendCodePointAsUtf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

void AppendCp437AsUtf8(std::string& out, std::string_view bytes) {
  for (const char ch : bytes) {
    const auto b = static_cast<unsigned char>(ch);
    if (b < 0x7F) {
      out.push_back(ch);
    } else {
      AppendCodePointAsUtf8(out, UnicodeOfCp437(b));
    }
  }
}

bool LocaleIsUtf8() {
#ifdef _WIN32
  // Windows hands the program wide text; no locale spells it.
  return false;
#else
  const char* previous = std::setlocale(LC_CTYPE, nullptr);
  // Copied because a later setlocale call may overwrite the string it returned, and the locale is
  // restored from it below.
  std::string saved = previous ? previous : "C";
  if (std::setlocale(LC_CTYPE, "") == nullptr) return false;
  const char* codeset = nl_langinfo(CODESET);
  const bool utf8 = codeset != nullptr &&
                    (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
  std::setlocale(LC_CTYPE, saved.c_str());
  return utf8;
#endif
}

}  // namespace velor
