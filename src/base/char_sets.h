// The character sets the program's texts are in: code page 437 (the
// program's own), the GeoWorks character set of document texts, and UTF-8.
// Code page 437 is the program's character set. On a terminal that shows
// UTF-8, its bytes are converted on the way out to the characters they
// stand for; control bytes below 0x20 are never converted.
#ifndef VELOR_BASE_CHAR_SETS_H_
#define VELOR_BASE_CHAR_SETS_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace velor {

// Appends the Unicode code point `cp` to `out` as UTF-8.
void AppendCodePointAsUtf8(std::string& out, std::uint32_t cp);

// Appends `bytes` (code page 437) to `out` as UTF-8.
void AppendCp437AsUtf8(std::string& out, std::string_view bytes);

// Decodes the UTF-8 sequence at `text[at]`: its code point, with `at` moved
// past it; an ill-formed sequence (it ends at the first byte that cannot
// continue it) gives U+FFFD.
char32_t NextUtf8(std::string_view text, std::size_t& at);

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

// The Unicode character of a byte in the GeoWorks character set (its
// Include/char.def): bytes below 0x80 are ASCII, the upper half is close to
// Mac OS Roman (0x9F u with diaeresis, 0xD1 em dash, 0xDB the currency sign,
// 0xDE and 0xDF y and Y with acute); the GeoWorks logo 0xF0 has no Unicode
// character and is U+FFFD.
char32_t UnicodeOfGeos(unsigned char byte);

// The code page 437 byte for a byte in the GeoWorks character set: the same
// character where the code page has it, else the nearest one (a letter
// without its accent, "-" for the dashes, plain quotes), else "?". Bytes
// below 0x80 stay as they are.
char Cp437OfGeos(unsigned char byte);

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

}  // namespace velor

#endif  // VELOR_BASE_CHAR_SETS_H_
