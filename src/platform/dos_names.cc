#include "platform/dos_names.h"

#include <algorithm>
#include <cstring>

namespace velor::dosnames {

namespace {

constexpr std::uint16_t kHighHalf[128] = {
#include "platform/cp437_table.inc"
};

constexpr char16_t kHouse = 0x2302;

// The DOS upper-case forms of the bytes 0x80 to 0xA5; bytes from 0xA6 up
// have none.
constexpr unsigned char kUpperHigh[0xA6 - 0x80] = {
    0x80, 0x9A, 0x90, 'A',  0x8E, 'A',  0x8F, 0x80,  // 80-87
    'E',  'E',  'E',  'I',  'I',  'I',  0x8E, 0x8F,  // 88-8F
    0x90, 0x92, 0x92, 'O',  0x99, 'O',  'U',  'U',   // 90-97
    'Y',  0x99, 0x9A, 0x9B, 0x9C, 0x9D, 0x9E, 0x9F,  // 98-9F
    'A',  'I',  'O',  'U',  0xA5, 0xA5,              // A0-A5
};

bool IsDosSpecial(char c) { return c != '\0' && std::strchr("!#$%&'()-@^_`{}~", c) != nullptr; }

// A character an 8.3 name may hold as DOS stores it (upper case).
bool IsNameCharacter(char c) {
  const auto b = static_cast<unsigned char>(c);
  return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || IsDosSpecial(c) || b >= 0x80;
}

// A part of a name as it goes into an alias: blanks and dots left out,
// letters upper-cased, every character DOS does not allow as "_".
std::string AliasPart(std::u16string_view part, std::size_t limit) {
  std::string out;
  for (const char16_t unit : part) {
    if (out.size() == limit) break;
    if (unit == u' ' || unit == u'.') continue;
    const int byte = Cp437OfUtf16(unit);
    const char c = byte < 0 ? '_' : DosUpper(static_cast<char>(byte));
    out += IsNameCharacter(c) ? c : '_';
  }
  return out;
}

// 32 characters DOS accepts in names, for the hash part of an alias.
constexpr char kAliasDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUV";

// FNV-1a over the name and the attempt number.
std::uint32_t AliasHash(std::string_view name, std::uint32_t attempt) {
  std::uint32_t h = 2166136261u;
  const auto mix = [&](unsigned char b) {
    h ^= b;
    h *= 16777619u;
  };
  for (const char c : name) mix(static_cast<unsigned char>(c));
  for (int k = 0; k < 4; ++k) mix(static_cast<unsigned char>(attempt >> (8 * k)));
  return h;
}

// A name or pattern in the form DOS compares them: the base blank-padded to
// 8, the extension to 3; "*" fills the rest of its part with "?"; letters
// are upper-cased; characters beyond a part's width are ignored.
void Form(std::string_view text, char out[11]) {
  std::memset(out, ' ', 11);
  if (text == "." || text == "..") {
    std::memcpy(out, text.data(), text.size());
    return;
  }
  std::size_t i = 0;
  const auto fill = [&](std::size_t from, std::size_t to) {
    std::size_t pos = from;
    while (i < text.size() && text[i] != '.') {
      if (pos < to) {
        if (text[i] == '*') {
          while (pos < to) out[pos++] = '?';
        } else {
          out[pos++] = DosUpper(text[i]);
        }
      }
      ++i;
    }
  };
  fill(0, 8);
  if (i < text.size() && text[i] == '.') {
    ++i;
    fill(8, 11);
  }
}

}  // namespace

char16_t Utf16OfCp437(unsigned char byte) {
  if (byte < 0x7F) return byte;
  if (byte == 0x7F) return kHouse;
  return static_cast<char16_t>(kHighHalf[byte - 0x80]);
}

std::u16string Utf16FromCp437(std::string_view bytes) {
  std::u16string out;
  out.reserve(bytes.size());
  for (const char c : bytes) out.push_back(Utf16OfCp437(static_cast<unsigned char>(c)));
  return out;
}

int Cp437OfUtf16(char16_t unit) {
  if (unit <= 0x7F) return unit;
  if (unit == kHouse) return 0x7F;
  for (int i = 0; i < 128; ++i) {
    if (kHighHalf[i] == unit) return 0x80 + i;
  }
  return -1;
}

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
  return out;
}

char DosUpper(char c) {
  const auto b = static_cast<unsigned char>(c);
  if (b >= 'a' && b <= 'z') return static_cast<char>(b - 0x20);
  if (b >= 0x80 && b < 0xA6) return static_cast<char>(kUpperHigh[b - 0x80]);
  return c;
}

bool IsDosName(std::string_view name) {
  const std::size_t dot = name.find('.');
  const std::string_view base = name.substr(0, dot);
  const std::string_view ext =
      dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
  if (base.empty() || base.size() > 8) return false;
  if (dot != std::string_view::npos && (ext.empty() || ext.size() > 3)) return false;
  return std::all_of(base.begin(), base.end(), IsNameCharacter) &&
         std::all_of(ext.begin(), ext.end(), IsNameCharacter);
}

std::string ShortDosName(std::u16string_view host) {
  std::string spelled;
  if (!Cp437FromUtf16(host, spelled)) return {};
  for (char& c : spelled) c = DosUpper(c);
  return IsDosName(spelled) ? spelled : std::string();
}

std::string DosAlias(std::u16string_view host, std::uint32_t attempt) {
  std::u16string_view name = host;
  while (!name.empty() && name.front() == u'.') name.remove_prefix(1);
  const std::size_t dot = name.rfind(u'.');
  std::string alias = AliasPart(name.substr(0, dot), 3);
  const std::string ext =
      dot == std::u16string_view::npos ? std::string() : AliasPart(name.substr(dot + 1), 3);
  if (alias.empty()) alias = "_";
  alias += '~';
  std::uint32_t h = AliasHash(Utf8FromUtf16(host), attempt);
  for (int k = 0; k < 4; ++k) {
    alias += kAliasDigits[h & 31];
    h >>= 5;
  }
  if (!ext.empty()) alias += "." + ext;
  return alias;
}

bool HasWildcard(std::string_view text) {
  return text.find_first_of("*?") != std::string_view::npos;
}

bool PatternMatches(std::string_view pattern, std::string_view name) {
  char p[11];
  char n[11];
  Form(pattern, p);
  Form(name, n);
  for (int k = 0; k < 11; ++k) {
    if (p[k] != '?' && p[k] != n[k]) return false;
  }
  return true;
}

bool SameDosName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (DosUpper(a[i]) != DosUpper(b[i])) return false;
  }
  return true;
}

}  // namespace velor::dosnames
