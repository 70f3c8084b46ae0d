// DosNames holds the pure rules by which a host file name becomes a DOS
// name, shared by the POSIX and the Windows view of the disk: the shape of
// an 8.3 name, the DOS name of a host name that is one, the stable aliases
// of names that are none, DOS wildcard matching, and the UTF-16 spellings
// of code page 437 text the Windows view needs. Host names are UTF-8 (the
// Windows view converts its UTF-16 names first), so that both views give a
// name the same DOS name. Nothing here touches the operating system.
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

// True when `name` is an 8.3 name as DOS stores it: a base of 1 to 8 and,
// after at most one dot, an extension of 1 to 3 characters, each a digit,
// an upper-case letter, one of !#$%&'()-@^_`{}~ or a byte from 0x80 up.
bool IsDosName(std::string_view name);

// The DOS name of a host name that is an 8.3 name once spelled in code page
// 437 (a UTF-8 name that the code page can spell counts in that spelling)
// and upper-cased as DOS does; empty for every other name. A name with
// bytes from 0x80 up that is no such UTF-8 text is never an 8.3 name.
std::string ShortDosName(std::string_view host);
std::string ShortDosName(std::u16string_view host);

// The alias of a host name that has no DOS name of its own, at the given
// attempt (0 first; a clash in the directory tries the next): up to three
// characters of its base, "~", four characters of a hash of the name, and
// up to three of its extension, such as "LET~K3M9.000". The alias depends
// on the name alone, so that other entries coming and going never change
// it.
std::string DosAlias(std::string_view host, std::uint32_t attempt);
std::string DosAlias(std::u16string_view host, std::uint32_t attempt);

// The name a long-named (aliased) entry is ordered by in its directory:
// its host name as the user sees it, spelled in code page 437 where a
// UTF-8 name can be, and upper-cased as DOS does. For an 8.3 host name
// this is its DOS name, so that entries ordered by their DOS names and
// entries ordered by this name interleave as the user reads them.
std::string OrderName(std::string_view host);
std::string OrderName(std::u16string_view host);

// Compares two names or paths as if both were padded with blanks to the
// same width, byte by byte as unsigned values: below 0, 0 or above 0.
int CompareBlankPadded(std::string_view a, std::string_view b);

// True when `text` holds a DOS wildcard ("*" or "?").
bool HasWildcard(std::string_view text);

// The 11 characters DOS find first compares: a name's base blank-padded to
// 8 and its extension to 3. In a pattern "*" fills the rest of its part
// with "?" and characters beyond a part's width are ignored; "." and ".."
// as names are themselves. Letters are upper-cased as DOS does.
void PatternForm(std::string_view pattern, char out[11]);
void NameForm(std::string_view dosName, char out[11]);
// True when a name's form matches a pattern's: "?" matches any character
// (the blanks of a shorter name too), every other must be the same.
bool FormsMatch(const char pattern[11], const char name[11]);

// True when the DOS name `name` matches the DOS pattern `pattern` as DOS
// find first matches them (the forms above).
bool PatternMatches(std::string_view pattern, std::string_view name);

// True when the two names are equal once upper-cased as DOS does.
bool SameDosName(std::string_view a, std::string_view b);

}  // namespace velor::dosnames

#endif  // VELOR_PLATFORM_DOS_NAMES_H_
