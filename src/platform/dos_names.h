// DosNames holds the pure rules by which a host file name becomes a DOS
// name: code page 437 spellings of UTF-16 and UTF-8 text, DOS upper-casing,
// the shape of an 8.3 name, DOS wildcard matching and the stable aliases of
// names that are no DOS names. The Windows platform builds its directory
// view from them; nothing here touches the operating system.
#ifndef VELOR_PLATFORM_DOS_NAMES_H_
#define VELOR_PLATFORM_DOS_NAMES_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace velor::dosnames {

// The UTF-16 character a code page 437 byte stands for. Bytes below 0x20
// stay the control characters they are; 0x7F is the house sign.
char16_t Utf16OfCp437(unsigned char byte);

// Code page 437 text as UTF-16.
std::u16string Utf16FromCp437(std::string_view bytes);

// The code page 437 byte of a UTF-16 unit, or -1 when the code page has no
// such character. Units below 0x20 and 0x7F are taken as the bytes they are.
int Cp437OfUtf16(char16_t unit);

// True with `out` set when every character of `text` exists in code page
// 437; false (and `out` unspecified) otherwise.
bool Cp437FromUtf16(std::u16string_view text, std::string& out);

// UTF-16 text as UTF-8 (an unpaired surrogate becomes U+FFFD).
std::string Utf8FromUtf16(std::u16string_view text);

// The upper-case form of a code page 437 character as DOS forms it for
// file names (a to z, and the accented letters: 0x81 becomes 0x9A, those
// without an upper-case form become their plain letter).
char DosUpper(char c);

// True when `name` is an 8.3 name as DOS stores it: a base of 1 to 8 and,
// after at most one dot, an extension of 1 to 3 characters, each a digit,
// an upper-case letter, one of !#$%&'()-@^_`{}~ or a byte from 0x80 up.
bool IsDosName(std::string_view name);

// The DOS name of a host name whose code page 437 spelling, upper-cased as
// DOS does, is an 8.3 name; empty for every other name.
std::string ShortDosName(std::u16string_view host);

// The alias of a host name that has no DOS name of its own, at the given
// attempt (0 first; a clash in the directory tries the next): up to three
// characters of its base, "~", four characters of a hash of the name's
// UTF-8 form, and up to three of its extension, such as "LET~K3M9.000".
// The alias depends on the name alone, so that other entries coming and
// going never change it.
std::string DosAlias(std::u16string_view host, std::uint32_t attempt);

// True when `text` holds a DOS wildcard ("*" or "?").
bool HasWildcard(std::string_view text);

// True when the DOS name `name` matches the DOS pattern `pattern` as DOS
// find first matches them: both are taken as an 8-character base and a
// 3-character extension, "*" fills the rest of its part with "?", "?"
// matches any character (the blanks of a shorter name too), and letters
// are compared upper-cased.
bool PatternMatches(std::string_view pattern, std::string_view name);

// True when the two names are equal once upper-cased as DOS does.
bool SameDosName(std::string_view a, std::string_view b);

}  // namespace velor::dosnames

#endif  // VELOR_PLATFORM_DOS_NAMES_H_
