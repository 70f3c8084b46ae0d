#include "platform/console_text.h"

#include <gtest/gtest.h>

#include <string>

namespace velor {
namespace {

// Control bytes show as the characters of code page 437 on a UTF-8
// terminal, as a "?" on one that shows the code page's bytes; TAB and every
// other byte stay as they would be without them.
TEST(ConsoleText, ControlBytesShowAsCharacters) {
  const struct {
    std::string bytes;
    std::string utf8;
    std::string raw;
  } cases[] = {
      {"\x1B[2J", "\xE2\x86\x90[2J", "?[2J"},        // arrow to the left
      {"\x07", "\xE2\x80\xA2", "?"},                 // bullet
      {std::string(1, '\0'), " ", " "},              // a blank
      {"\r\n", "\xE2\x99\xAA\xE2\x97\x99", "??"},    // note, inverse circle
      {"\x7F", "\xE2\x8C\x82", "?"},                 // the house
      {"a\tb", "a\tb", "a\tb"},                      // TAB moves, as it did
      {"\x81\xE1", "\xC3\xBC\xC3\x9F", "\x81\xE1"},  // code page letters
  };
  for (const auto& c : cases) {
    std::string utf8;
    AppendTextAsUtf8(utf8, c.bytes);
    EXPECT_EQ(utf8, c.utf8) << ::testing::PrintToString(c.bytes);
    std::string raw;
    AppendTextAsBytes(raw, c.bytes);
    EXPECT_EQ(raw, c.raw) << ::testing::PrintToString(c.bytes);
    EXPECT_EQ(HasControlBytes(c.bytes), c.raw != c.bytes) << ::testing::PrintToString(c.bytes);
  }
}

}  // namespace
}  // namespace velor
