// Text helpers for the fuzz targets that check JSON output: a reference
// code page 437 table built straight from the program's table of the upper
// half (so that a fault in the conversion code shows against it), a strict
// UTF-8 decoder, and the lines of captured output.
#ifndef VELOR_TESTS_FUZZ_TEXT_CHECKS_H_
#define VELOR_TESTS_FUZZ_TEXT_CHECKS_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velor::fuzz {

// The character a code page 437 byte stands for on output: the bytes below
// 0x7F are themselves, 0x7F is the house sign, the upper half comes from the
// table.
inline char32_t Cp437Character(unsigned char byte) {
  static constexpr std::uint16_t kUpper[128] = {
#include "base/cp437_table.inc"
  };
  if (byte < 0x7F) return byte;
  if (byte == 0x7F) return 0x2302;
  return kUpper[byte - 0x80];
}

// The characters the code page 437 bytes stand for.
inline std::u32string Cp437Characters(std::string_view bytes) {
  std::u32string characters;
  characters.reserve(bytes.size());
  for (const char c : bytes) characters.push_back(Cp437Character(static_cast<unsigned char>(c)));
  return characters;
}

// The characters of `text` when it is valid UTF-8 (no overlong forms, no
// surrogates, nothing above U+10FFFF); none otherwise.
inline std::optional<std::u32string> DecodeUtf8(std::string_view text) {
  std::u32string out;
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
      out.push_back(lead);
      ++i;
      continue;
    }
    std::size_t length = 0;
    char32_t cp = 0;
    char32_t least = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2, cp = lead & 0x1F, least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3, cp = lead & 0x0F, least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4, cp = lead & 0x07, least = 0x10000;
    } else {
      return std::nullopt;
    }
    if (i + length > text.size()) return std::nullopt;
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return std::nullopt;
      cp = cp << 6 | (next & 0x3F);
    }
    if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
    out.push_back(cp);
    i += length;
  }
  return out;
}

// True when every byte is below 0x80.
inline bool IsAscii(std::string_view text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// The lines of captured output, each without its LF (and a CR before it).
inline std::vector<std::string> LinesOf(std::string_view output) {
  std::vector<std::string> lines;
  while (!output.empty()) {
    const std::size_t end = output.find('\n');
    std::string_view line = output.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.emplace_back(line);
    if (end == std::string_view::npos) break;
    output.remove_prefix(end + 1);
  }
  return lines;
}

// The identifier as the JSON output writes it: four upper-case hex digits.
inline std::string Hex4(std::uint16_t id) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text(4, '0');
  for (int i = 0; i < 4; ++i)
    text[static_cast<std::size_t>(i)] = kDigits[(id >> (12 - 4 * i)) & 0xF];
  return text;
}

// The characters the GeoWorks character set's bytes stand for (its
// Include/char.def: Mac OS Roman but for 0xDB, 0xDE, 0xDF and the logo at
// 0xF0), written out apart from the program's own table.
inline std::u32string GeosCharacters(std::string_view bytes) {
  static const std::u32string kUpper =
      U"ÄÅÇÉÑÖÜáàâäãåçéè"        // 80-8F
      U"êëíìîïñóòôöõúùûü"        // 90-9F
      U"†°¢£§•¶ß®©™´¨≠ÆØ"        // A0-AF
      U"∞±≤≥¥µ∂∑∏π∫ªºΩæø"        // B0-BF
      U"¿¡¬√ƒ≈∆«»…\u00A0ÀÃÕŒœ"   // C0-CF
      U"–—“”‘’÷◊ÿŸ⁄¤‹›ýÝ"        // D0-DF
      U"‡·‚„‰ÂÊÁËÈÍÎÏÌÓÔ"        // E0-EF
      U"\uFFFDÒÚÛÙıˆ˜¯˘˙˚¸˝˛ˇ";  // F0-FF
  std::u32string characters;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    characters.push_back(byte < 0x80 ? byte : kUpper[byte - 0x80]);
  }
  return characters;
}

}  // namespace velor::fuzz

#endif  // VELOR_TESTS_FUZZ_TEXT_CHECKS_H_
