// Small helpers for writing expected console output in tests: lines joined
// by CR LF, and a line padded with blanks to a width.
#ifndef VELOR_TESTS_SUPPORT_TEXT_LINES_H_
#define VELOR_TESTS_SUPPORT_TEXT_LINES_H_

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

namespace velor::testing {

// Lines joined by CR LF.
inline std::string Lines(std::initializer_list<std::string_view> lines) {
  std::string out;
  bool first = true;
  for (std::string_view line : lines) {
    if (!first) out += "\r\n";
    out += line;
    first = false;
  }
  return out;
}

// `text` padded with blanks to `width`.
inline std::string Pad(std::string_view text, std::size_t width) {
  std::string out(text);
  out.resize(width, ' ');
  return out;
}

}  // namespace velor::testing

#endif  // VELOR_TESTS_SUPPORT_TEXT_LINES_H_
