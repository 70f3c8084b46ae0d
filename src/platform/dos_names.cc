#include "platform/dos_names.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "base/char_sets.h"

namespace velor::dosnames {

namespace {

// The characters below 0x80 a DOS name may hold: letters, digits and a
// few punctuation marks, looked up in a table since every name of every
// directory listing is checked.
constexpr std::array<bool, 128> kDosCharacters = [] {
  std::array<bool, 128> table{};
  for (int c = 0; c < 128; ++c) {
    table[static_cast<std::size_t>(c)] =
        (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
  }
  for (const char c : std::string_view("!#$%&'()-@^_`{}~")) {
    table[static_cast<std::size_t>(c)] = true;
  }
  return table;
}();

bool IsDosCharacter(char c) {
  const auto b = static_cast<unsigned char>(c);
  return b < 0x80 && kDosCharacters[b];
}

// A character of a name in code page 437: as above, and every byte from
// 0x80 up, which DOS takes in names.
bool IsDosCharacterHigh(char c) {
  return IsDosCharacter(c) || static_cast<unsigned char>(c) >= 0x80;
}

// A character of a name as DOS stores it: no lower-case letters.
bool IsStoredCharacter(char c) { return !(c >= 'a' && c <= 'z') && IsDosCharacterHigh(c); }

// The shape of an 8.3 name: a base of 1 to 8 characters and, after at most
// one dot, an extension of 1 to 3, all of them accepted by `allowed`.
template <typename Allowed>
bool HasShortShape(std::string_view name, Allowed allowed) {
  const std::size_t dot = name.find('.');
  const std::string_view base = name.substr(0, dot);
  const std::string_view ext =
      dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
  if (base.empty() || base.size() > 8) return false;
  if (dot != std::string_view::npos && (ext.empty() || ext.size() > 3)) return false;
  return std::all_of(base.begin(), base.end(), allowed) &&
         std::all_of(ext.begin(), ext.end(), allowed);
}

// A part of a name as it goes into an alias: blanks and dots left out,
// letters upper-cased, every character DOS does not allow as "_". With
// `high` the part is code page 437 text, whose bytes from 0x80 up are kept.
std::string AliasPart(std::string_view part, std::size_t limit, bool high) {
  std::string out;
  for (const char c : part) {
    if (out.size() == limit) break;
    if (c == ' ' || c == '.') continue;
    out += (high ? IsDosCharacterHigh(c) : IsDosCharacter(c)) ? DosUpper(c) : '_';
  }
  return out;
}

// The form of a host name that DOS names are made from: a UTF-8 name that
// code page 437 can spell becomes that spelling; every other name stays as
// it is. `high` tells which of the two it is. The code page 437 spelling
// is made in `scratch`; a name that stays as it is is not copied.
std::string_view DosSpelling(std::string_view host, std::string& scratch, bool& high) {
  high = HasHighBytes(host) && Utf8ToCp437(host, scratch);
  return high ? std::string_view(scratch) : host;
}

// 32 characters DOS accepts in names, for the hash part of an alias.
constexpr char kAliasDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUV";

// FNV-1a over the host name and the attempt number, so that the alias of a
// name depends on that name alone (and, after a clash, on the attempt).
std::uint32_t AliasHash(std::string_view host, std::uint32_t attempt) {
  std::uint32_t h = 2166136261u;
  const auto mix = [&](unsigned char b) {
    h ^= b;
    h *= 16777619u;
  };
  for (const char c : host) mix(static_cast<unsigned char>(c));
  for (int k = 0; k < 4; ++k) mix(static_cast<unsigned char>(attempt >> (8 * k)));
  return h;
}

}  // namespace

char16_t Utf16OfCp437(unsigned char byte) { return static_cast<char16_t>(UnicodeOfCp437(byte)); }

std::u16string Utf16FromCp437(std::string_view bytes) {
  std::u16string out;
  out.reserve(bytes.size());
  for (const char c : bytes) out.push_back(Utf16OfCp437(static_cast<unsigned char>(c)));
  return out;
}

int Cp437OfUtf16(char16_t unit) { return Cp437OfUnicode(unit); }

bool Cp437FromUtf16(std::u16string_view text, std::string& out) {
  out.clear();
  out.reserve(text.size());
  for (const char16_t unit : text) {
    const int byte = Cp437OfUtf16(unit);
    if (byte < 0) return false;
    out.push_back(static_cast<char>(byte));
  }
  return true;
}

std::string Utf8FromUtf16(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::uint32_t cp = text[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;
    }
    AppendCodePointAsUtf8(out, cp);
  }
  return out;
}

bool IsDosName(std::string_view name) { return HasShortShape(name, IsStoredCharacter); }

std::string ShortDosName(std::string_view host) {
  // Twelve characters of code page 437 take at most 36 bytes of UTF-8.
  if (host.size() > 36) return {};
  bool high = false;
  std::string scratch;
  const std::string_view spelled = DosSpelling(host, scratch, high);
  if (!HasShortShape(spelled, high ? IsDosCharacterHigh : IsDosCharacter)) return {};
  std::string upper;
  upper.reserve(spelled.size());
  for (const char c : spelled) upper += DosUpper(c);
  return upper;
}

std::string ShortDosName(std::u16string_view host) { return ShortDosName(Utf8FromUtf16(host)); }

std::string DosAlias(std::string_view host, std::uint32_t attempt) {
  bool high = false;
  std::string scratch;
  std::string_view name = DosSpelling(host, scratch, high);
  while (!name.empty() && name.front() == '.') name.remove_prefix(1);
  const std::size_t dot = name.rfind('.');
  std::string alias = AliasPart(name.substr(0, dot), 3, high);
  const std::string ext =
      dot == std::string_view::npos ? std::string() : AliasPart(name.substr(dot + 1), 3, high);
  if (alias.empty()) alias = "_";
  alias += '~';
  std::uint32_t h = AliasHash(host, attempt);
  for (int k = 0; k < 4; ++k) {
    alias += kAliasDigits[h & 31];
    h >>= 5;
  }
  if (!ext.empty()) alias += "." + ext;
  return alias;
}

std::string DosAlias(std::u16string_view host, std::uint32_t attempt) {
  return DosAlias(Utf8FromUtf16(host), attempt);
}

std::string OrderName(std::string_view host) {
  bool high = false;
  std::string scratch;
  const std::string_view spelled = DosSpelling(host, scratch, high);
  std::string upper;
  upper.reserve(spelled.size());
  for (const char c : spelled) upper += DosUpper(c);
  return upper;
}

std::string OrderName(std::u16string_view host) { return OrderName(Utf8FromUtf16(host)); }

int CompareBlankPadded(std::string_view a, std::string_view b) {
  const std::size_t n = std::max(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const auto x = static_cast<unsigned char>(i < a.size() ? a[i] : ' ');
    const auto y = static_cast<unsigned char>(i < b.size() ? b[i] : ' ');
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

bool HasWildcard(std::string_view text) {
  return text.find_first_of("*?") != std::string_view::npos;
}

void NameForm(std::string_view dosName, char out[11]) {
  std::memset(out, ' ', 11);
  if (dosName == "." || dosName == "..") {
    std::memcpy(out, dosName.data(), dosName.size());
    return;
  }
  const std::size_t dot = dosName.find('.');
  const std::string_view base = dosName.substr(0, std::min<std::size_t>(dot, 8));
  std::transform(base.begin(), base.end(), out, DosUpper);
  if (dot != std::string_view::npos) {
    const std::string_view ext = dosName.substr(dot + 1, 3);
    std::transform(ext.begin(), ext.end(), out + 8, DosUpper);
  }
}

void PatternForm(std::string_view pattern, char out[11]) {
  std::memset(out, ' ', 11);
  std::size_t i = 0;
  const auto fill = [&](std::size_t from, std::size_t to) {
    std::size_t pos = from;
    while (i < pattern.size() && pattern[i] != '.') {
      if (pos < to) {
        if (pattern[i] == '*') {
          while (pos < to) out[pos++] = '?';
        } else {
          out[pos++] = DosUpper(pattern[i]);
        }
      }
      ++i;
    }
  };
  fill(0, 8);
  if (i < pattern.size() && pattern[i] == '.') {
    ++i;
    fill(8, 11);
  }
}

bool FormsMatch(const char pattern[11], const char name[11]) {
  for (int k = 0; k < 11; ++k) {
    if (pattern[k] != '?' && pattern[k] != name[k]) return false;
  }
  return true;
}

bool PatternMatches(std::string_view pattern, std::string_view name) {
  char p[11];
  char n[11];
  PatternForm(pattern, p);
  NameForm(name, n);
  return FormsMatch(p, n);
}

bool SameDosName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (DosUpper(a[i]) != DosUpper(b[i])) return false;
  }
  return true;
}

}  // namespace velor::dosnames
