/*
 * Replaces control bytes with characters that show, and strips line-end blanks and CRs from
 * console output. The two Append functions work on a whole text at once, whereas PlainLines
 * carries its held blanks and CR from one call to the next, so one object must serve one stream
 * from start to end.
 */
#include "platform/console_text.h"

#include <cstdint>

#include "platform/code_page.h"

namespace velor {

namespace {

// The characters of code page 437 for the bytes 0x00 to 0x1F; 0x00 is
// shown as a blank.
constexpr std::uint16_t kLowGlyphs[32] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9,
    0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7,
    0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
};

bool IsControl(unsigned char b) { return (b < 0x20 && b != '\t') || b == 0x7F; }

}  // namespace

bool HasControlBytes(std::string_view bytes) {
  for (const char c : bytes) {
    if (IsControl(static_cast<unsigned char>(c))) return true;
  }
  return false;
}

void AppendTextAsUtf8(std::string& out, std::string_view bytes) {
  // The first byte not yet written, so that ordinary bytes go out in whole runs.
  std::size_t start = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (b >= 0x20 || b == '\t') continue;
    AppendCp437AsUtf8(out, bytes.substr(start, i - start));
    AppendCodePointAsUtf8(out, kLowGlyphs[b]);
    start = i + 1;
  }
  // 0x7F is the house sign of code page 437 there.
  AppendCp437AsUtf8(out, bytes.substr(start));
}

void AppendTextAsBytes(std::string& out, std::string_view bytes) {
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (!IsControl(b)) {
      out.push_back(c);
    } else {
      out.push_back(b == 0 ? ' ' : '?');
    }
  }
}

void PlainLines::Append(std::string& out, std::string_view data) {
  // Blanks go out before the CR because that is the order they came in: a blank after a held CR
  // releases it first.
  const auto release = [&] {
    out.append(heldBlanks_, ' ');
    heldBlanks_ = 0;
    if (heldCr_) out.push_back('\r');
    heldCr_ = false;
  };
  for (const char c : data) {
    // "a \r\n" becomes "a\n", while "\r\r\n" keeps its first CR.
    if (c == '\n') {
      heldBlanks_ = 0;
      heldCr_ = false;
      out.push_back('\n');
    } else if (c == '\r') {
      if (heldCr_) release();
      heldCr_ = true;
    } else if (c == ' ') {
      if (heldCr_) release();
      ++heldBlanks_;
    } else {
      release();
      out.push_back(c);
    }
  }
}

}  // namespace velor
