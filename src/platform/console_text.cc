/*
 * Turns text of a given character set into a form for output, and console output into plain lines.
 * For UTF-8, AppendTextAsUtf8 does the whole job in one step. For code page bytes,
 * AppendTextAsCp437 comes first and leaves control bytes in place; AppendTextAsBytes then masks
 * them in its result, and HasControlBytes tells beforehand whether it would change anything.
 * PlainLines keeps state between calls, so each output stream needs an object of its own.
 */
#include "platform/console_text.h"

#include <algorithm>
#include <cstdint>

#include "base/char_sets.h"

namespace velor {

namespace {

// The characters of code page 437 for the bytes 0x00 to 0x1F; 0x00 is
// shown as a blank.
constexpr std::uint16_t kLowGlyphs[32] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9,
    0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7,
    0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
};

// The set matters for TAB alone, which passes in the program's own texts; 0x7F counts as a control
// in every set.
bool IsControl(unsigned char b, TextSet set) {
  return (b < 0x20 && (b != '\t' || set != TextSet::kOwn)) || b == 0x7F;
}

// The bytes that open a control sequence on a terminal that reads 8-bit
// controls (ISO 6429).
bool OpensControl(unsigned char b) {
  return b == 0x90 || b == 0x98 || b == 0x9B || b == 0x9D || b == 0x9E || b == 0x9F;
}

// The character a control byte shows as.
std::uint32_t Glyph(unsigned char b) {
  // The table has 32 entries, so callers must have checked the byte with IsControl first.
  return b == 0x7F ? 0x2302 : kLowGlyphs[b];  // 0x7F: the house sign
}

}  // namespace

bool HasControlBytes(std::string_view bytes, TextSet set) {
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    // This must stay the same test as in AppendTextAsBytes, or the answer no longer tells what
    // that function changes.
    if (IsControl(b, set) || OpensControl(b)) return true;
  }
  return false;
}

void AppendTextAsUtf8(std::string& out, std::string_view bytes, TextSet set) {
  if (set == TextSet::kHost) {
    std::size_t at = 0;
    while (at < bytes.size()) {
      const char32_t cp = NextUtf8(bytes, at);
      if (cp < 0x80 && IsControl(static_cast<unsigned char>(cp), set)) {
        AppendCodePointAsUtf8(out, Glyph(static_cast<unsigned char>(cp)));
      } else {
        // A C1 control can arrive well-formed: C2 9B decodes to U+009B and is replaced here.
        AppendCodePointAsUtf8(out, cp >= 0x80 && cp < 0xA0 ? 0xFFFD : cp);
      }
    }
    return;
  }
  if (set == TextSet::kGeos) {
    for (const char c : bytes) {
      const auto b = static_cast<unsigned char>(c);
      AppendCodePointAsUtf8(out, IsControl(b, set) ? Glyph(b) : UnicodeOfGeos(b));
    }
    return;
  }
  // `start` is the first byte not yet written. For "a", 0x07, "b" the loop writes "a" and the
  // bullet and sets `start` to 2; the call after the loop writes "b".
  std::size_t start = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (b >= 0x20 || !IsControl(b, set)) continue;
    AppendCp437AsUtf8(out, bytes.substr(start, i - start));
    AppendCodePointAsUtf8(out, Glyph(b));
    start = i + 1;
  }
  // 0x7F is the house sign of code page 437 there.
  AppendCp437AsUtf8(out, bytes.substr(start));
}

void AppendTextAsCp437(std::string& out, std::string_view bytes, TextSet set, bool hostUtf8) {
  if (set == TextSet::kGeos) {
    for (const char c : bytes) out.push_back(Cp437OfGeos(static_cast<unsigned char>(c)));
  } else if (set == TextSet::kHost && hostUtf8) {
    std::size_t at = 0;
    while (at < bytes.size()) {
      const int byte = Cp437OfUnicode(NextUtf8(bytes, at));
      out.push_back(byte < 0 ? '?' : static_cast<char>(byte));
    }
  } else {
    out.append(bytes);
  }
}

void AppendTextAsBytes(std::string& out, std::string_view bytes, TextSet set) {
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (IsControl(b, set) || OpensControl(b)) {
      out.push_back(b == 0 ? ' ' : '?');
    } else {
      out.push_back(c);
    }
  }
}

// Held blanks always precede the held CR. What is still held when the output ends is never
// written.
void PlainLines::Append(std::string& out, std::string_view data) {
  const auto release = [&] {
    out.append(heldBlanks_, ' ');
    heldBlanks_ = 0;
    if (heldCr_) out.push_back('\r');
    heldCr_ = false;
  };
  std::size_t at = 0;
  while (at < data.size()) {
    // A run of other characters goes out at once, after what was held.
    const std::size_t next = std::min(data.find_first_of(" \r\n", at), data.size());
    if (next > at) {
      release();
      out.append(data.substr(at, next - at));
      at = next;
      continue;
    }
    const char c = data[at];
    if (c == '\n') {
      heldBlanks_ = 0;
      heldCr_ = false;
      out.push_back('\n');
      ++at;
    } else if (c == '\r') {
      // Only the last CR before an LF is dropped: CR CR LF gives CR LF.
      if (heldCr_) release();
      heldCr_ = true;
      ++at;
    } else {
      // Blanks after a CR must not be counted with those before it, or they would come out ahead
      // of the CR.
      if (heldCr_) release();
      const std::size_t end = std::min(data.find_first_not_of(' ', at), data.size());
      heldBlanks_ += end - at;
      at = end;
    }
  }
}

}  // namespace velor
