#include "console/pager.h"

#include <gtest/gtest.h>

#include <string>

#include "support/test_platform.h"

namespace velor {
namespace {

using testing::TestPlatform;

const std::string kEnglishPrompt = "Press the <ANY KEY> Key to continue...";
const std::string kGermanPrompt =
    "Die <ANY KEY>-Taste dr\x81"
    "cken um weiterzumachen...";
// The blanking record as it reaches the screen behind the held prompt.
const std::string kBlanking = "  \r" + std::string(77, ' ');

TEST(ReadKey, DeliversDosCodes) {
  struct Case {
    std::string keys;
    int code;
    bool special;
  };
  const Case cases[] = {
      {"a", 'a', false},
      {" ", 32, false},
      {"\x7f", 127, false},
      {"\r", 13, true},
      {"\x1f", 31, true},
      {"\x1b", 27, true},
      {"\x03", 3, true},
      {"\x84", -124, true},  // a national letter: negative and special
      {"\xff", -1, true},
      {std::string("\0H", 2), 72, true},       // cursor up
      {std::string("\0\x86", 2), -122, true},  // F12: the second byte taken as signed
  };
  for (const Case& c : cases) {
    TestPlatform platform;
    platform.keys = c.keys + "z";
    const KeyPress key = ReadKey(platform);
    EXPECT_EQ(key.code, c.code) << ::testing::PrintToString(c.keys);
    EXPECT_EQ(key.special, c.special) << ::testing::PrintToString(c.keys);
    EXPECT_FALSE(key.ended);
    EXPECT_EQ(platform.keys, "z") << "a key reads exactly its own bytes";
  }
}

TEST(ReadKey, ReportsTheEndOfInput) {
  TestPlatform platform;
  EXPECT_TRUE(ReadKey(platform).ended);
}

// The pause happens when the caller's count reaches 24; the key decides
// whether the output goes on. The prompt line is blanked either way.
TEST(Page, PausesAtTheFullScreenAndStopsOnEscapeOrCtrlC) {
  struct Case {
    std::string keys;
    LineCount after;
  };
  const Case cases[] = {
      {"x", 0},
      {" ", 0},
      {"\r", 0},
      {"\x84", 0},
      {std::string("\0P", 2), 0},  // cursor down goes on
      {"\x1b", kStopRequest},
      {"\x03", kStopRequest},
      {std::string("\0\x03", 2), kStopRequest},  // an extended key with 3 stops too
      {std::string("\0\x1b", 2), kStopRequest},
      {"", 0},  // the input has ended: go on without a stop
  };
  for (const Case& c : cases) {
    TestPlatform platform;
    platform.keys = c.keys;
    Console console(platform);
    console.Write(Channel::kConsole, Record().Skip(1).Text("before"));
    LineCount counter = 24;
    Page(counter, Language::kEnglish, console, Channel::kConsole);
    EXPECT_EQ(counter, c.after) << ::testing::PrintToString(c.keys);
    EXPECT_EQ(platform.console, "before\r\n" + kEnglishPrompt + kBlanking)
        << ::testing::PrintToString(c.keys);
    EXPECT_TRUE(platform.keys.empty()) << "exactly one key is read";
    EXPECT_TRUE(console.holdNext(Channel::kConsole));
  }
}

TEST(Page, WritesNothingBelowAFullScreenOrAfterAStop) {
  for (LineCount counter : {LineCount{0}, LineCount{23}, kStopRequest}) {
    TestPlatform platform;
    platform.keys = "x";
    Console console(platform);
    const LineCount before = counter;
    Page(counter, Language::kEnglish, console, Channel::kConsole);
    EXPECT_EQ(counter, before);
    EXPECT_EQ(platform.console, "");
    EXPECT_EQ(platform.keys, "x");
  }
}

TEST(Page, PromptsInGermanForEveryLanguageButEnglish) {
  TestPlatform platform;
  platform.keys = "x";
  Console console(platform);
  LineCount counter = 24;
  Page(counter, Language::kGerman, console, Channel::kConsoleDevice);
  EXPECT_EQ(platform.device, kGermanPrompt + kBlanking);
  EXPECT_EQ(platform.console, "");
}

// A caller's lines: 23 normal lines, the 24th over the blanked prompt, and
// so on page after page.
TEST(EmitLine, WritesTheTwentyFourthLineOverThePrompt) {
  TestPlatform platform;
  platform.keys = "ab";
  Console console(platform);
  LineCount counter = 0;
  std::string expected;
  for (int i = 1; i <= 49; ++i) {
    const std::string text = "L" + std::to_string(i);
    ASSERT_TRUE(EmitLine(console, Channel::kConsole, counter, true, Language::kEnglish, text));
    if (i % 24 == 0) {
      expected += "\r\n" + kEnglishPrompt + kBlanking + "\r" + text;
    } else {
      expected += (i == 1 ? "" : "\r\n") + text;
    }
  }
  EXPECT_EQ(platform.console, expected);
  EXPECT_EQ(counter, 1);
  EXPECT_TRUE(platform.keys.empty());
}

TEST(EmitLine, StopsAtTheStopRequestAndWritesNoFurtherLine) {
  TestPlatform platform;
  platform.keys = "\x1b";
  Console console(platform);
  LineCount counter = 0;
  for (int i = 1; i <= 23; ++i) {
    ASSERT_TRUE(EmitLine(console, Channel::kConsole, counter, true, Language::kEnglish, "x"));
  }
  const std::size_t before = platform.console.size();
  EXPECT_FALSE(EmitLine(console, Channel::kConsole, counter, true, Language::kEnglish, "24"));
  EXPECT_EQ(counter, kStopRequest);
  EXPECT_EQ(platform.console.substr(before), "\r\n" + kEnglishPrompt + kBlanking);
  EXPECT_FALSE(EmitLine(console, Channel::kConsole, counter, true, Language::kEnglish, "25"));
  EXPECT_EQ(platform.console.size(), before + 2 + kEnglishPrompt.size() + kBlanking.size());
}

TEST(EmitLine, WithoutPagingOnlyCounts) {
  TestPlatform platform;
  Console console(platform);
  LineCount counter = 0;
  for (int i = 0; i < 100; ++i) {
    ASSERT_TRUE(EmitLine(console, Channel::kConsole, counter, false, Language::kEnglish, "x"));
  }
  EXPECT_EQ(counter, 100);
  EXPECT_EQ(platform.console.find('<'), std::string::npos);
}

}  // namespace
}  // namespace velor
