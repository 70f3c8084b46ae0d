/*
 * Checks AppendCp437AsUtf8 against the expected UTF-8 for ASCII, accented letters, box drawing,
 * the house sign and control bytes.
 */
#include "platform/code_page.h"

#include <gtest/gtest.h>

namespace velor {
namespace {

TEST(CodePage, ConvertsTheUpperHalfAndKeepsControlBytes) {
  struct Case {
    std::string_view cp437;
    std::string_view utf8;
  };
  // The first accented byte, 0x84, is U+00E4: 0xC0 | 3 gives 0xC3, and 0x80 | 0x24 gives 0xA4.
  const Case cases[] = {
      {"plain ASCII", "plain ASCII"},
      {"\x84\x94\x81\xE1", "\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F"},  // ä ö ü ß
      {"\x8E\x99\x9A", "\xC3\x84\xC3\x96\xC3\x9C"},              // Ä Ö Ü
      {"\xC9\xCD\xBB", "\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97"},  // box drawing
      {"\xFF", "\xC2\xA0"},                                      // no-break space
      {"\x7F", "\xE2\x8C\x82"},                                  // house
      {std::string_view("\r\n\t\x0C\x08\x1A\x01", 7),
       std::string_view("\r\n\t\x0C\x08\x1A\x01", 7)},
  };
  for (const Case& c : cases) {
    // Each case needs a fresh string, since the function appends.
    std::string out;
    AppendCp437AsUtf8(out, c.cp437);
    EXPECT_EQ(out, c.utf8);
  }
}

}  // namespace
}  // namespace velor
