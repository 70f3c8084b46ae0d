// Code page 437 is the program's character set. On a terminal that shows
// UTF-8, its bytes are converted on the way out to the characters they
// stand for; control bytes below 0x20 are never converted.
#ifndef VELOR_PLATFORM_CODE_PAGE_H_
#define VELOR_PLATFORM_CODE_PAGE_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace velor {

// Appends the Unicode code point `cp` (below 0x10000) to `out` as UTF-8.
void AppendCodePointAsUtf8(std::string& out, std::uint32_t cp);

// Appends `bytes` (code page 437) to `out` as UTF-8.
void AppendCp437AsUtf8(std::string& out, std::string_view bytes);

// Converts UTF-8 text into code page 437: true with `out` set when `utf8`
// is valid UTF-8 and every character it holds exists in code page 437;
// false (and `out` unspecified) otherwise. Characters below 0x20 and 0x7F
// are taken as the bytes they are.
bool Utf8ToCp437(std::string_view utf8, std::string& out);

// The Unicode character a code page 437 byte stands for: bytes below 0x7F
// are the characters they are (control characters included), 0x7F is the
// house sign.
char32_t UnicodeOfCp437(unsigned char byte);

// The code page 437 byte of a Unicode character, or -1 when the code page
// has none. Characters below 0x80 are the bytes they are.
int Cp437OfUnicode(char32_t cp);

// True when `text` holds a byte from 0x80 up.
bool HasHighBytes(std::string_view text);

// DosUpper for a byte from 0x80 up.
char DosUpperHigh(char c);

// The upper-case form of a code page 437 character as DOS forms it for
// file names: a to z, and the accented letters (0x81 u with diaeresis
// becomes 0x9A, 0x82 e with acute 0x90, ...; those without an upper-case
// form in the code page become their plain letter, as the DOS country table
// of code page 437 has it). Every other byte stays as it is.
inline char DosUpper(char c) {
  const auto b = static_cast<unsigned char>(c);
  if (b < 0x80) return b >= 'a' && b <= 'z' ? static_cast<char>(b - 0x20) : c;
  return DosUpperHigh(c);
}

// True when the locale's character set, as the C library reports it after
// adopting the environment's locale, is UTF-8.
bool LocaleIsUtf8();

}  // namespace velor

#endif  // VELOR_PLATFORM_CODE_PAGE_H_
