#include "console/pager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

namespace velor {
namespace {

TEST(ScreenRows, LongLinesTakeSeveralRows) {
  const struct {
    std::string text;
    int columns;
    LineCount rows;
  } cases[] = {
      {"", 80, 1},
      {std::string(80, 'x'), 80, 1},
      {std::string(81, 'x'), 80, 2},
      {std::string(100, 'x'), 80, 2},
      {std::string(161, 'x'), 80, 3},
      {std::string(100, 'x'), 40, 3},
      {"\t\t  VELOR 1.00", 16, 2},   // TAB to the next multiple of 8: 28 columns
      {std::string(10, 'x'), 0, 1},  // an unknown width counts as 80
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ScreenRows(c.text, c.columns), c.rows) << c.text.size() << " in " << c.columns;
  }
}

// Writes `lines` by the paging protocol with paging on and returns where the
// pauses came: the number of lines written before each.
std::vector<int> PausesOf(TestPlatform& platform, const std::vector<std::string>& lines) {
  platform.keys = std::string(lines.size(), 'k');
  Console console(platform);
  LineCount counter = 0;
  std::vector<int> pauses;
  std::size_t seen = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_TRUE(EmitLine(console, Channel::kConsole, counter, true, Language::kEnglish, lines[i]));
    const std::size_t at = platform.console.find("<ANY KEY>", seen);
    if (at != std::string::npos) {
      pauses.push_back(static_cast<int>(i));
      seen = at + 1;
    }
  }
  return pauses;
}

// On an 80-column terminal with short lines the pauses are every 24 lines;
// long lines and narrow terminals bring them earlier, so that no line
// scrolls away unseen; output that is no terminal never pauses.
TEST(EmitLine, PausesByScreenRowsOnATerminalOnly) {
  const std::vector<std::string> shortLines(50, "line");
  std::vector<std::string> longLines(30, "line");
  longLines[5] = std::string(100, 'x');  // two rows
  longLines[6] = std::string(170, 'x');  // three rows
  struct Case {
    const char* name;
    bool terminal;
    int columns;
    std::vector<std::string> lines;
    std::vector<int> pauses;
  };
  const Case cases[] = {
      {"short lines", true, 80, shortLines, {23, 47}},
      {"long lines", true, 80, longLines, {20}},
      {"narrow", true, 40, std::vector<std::string>(30, std::string(41, 'x')), {11, 23}},
      {"redirected", false, 80, shortLines, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestPlatform platform;
    platform.terminal = c.terminal;
    platform.columns = c.columns;
    EXPECT_EQ(PausesOf(platform, c.lines), c.pauses);
    if (!c.terminal) {
      EXPECT_EQ(platform.keys.size(), c.lines.size()) << "no key is read";
      EXPECT_EQ(platform.console.find('\r' + std::string(77, ' ')), std::string::npos);
    }
  }
}

// A note on the console device is a line of the screen when both channels
// share it, and pages like one; otherwise it leaves the count alone.
TEST(EmitNote, CountsOnASharedScreenOnly) {
  for (const bool shared : {true, false}) {
    SCOPED_TRACE(shared ? "shared" : "separate");
    TestPlatform platform;
    platform.shareLine = shared;
    platform.keys = "k";
    Console console(platform);
    LineCount counter = 23;
    EXPECT_TRUE(EmitNote(console, counter, true, Language::kEnglish, "File cannot be read: X"));
    if (shared) {
      // The note would be the 24th line: the pause comes before it, and it
      // is written over the blanked prompt.
      EXPECT_EQ(counter, 0);
      EXPECT_EQ(platform.both, kEnglishPrompt + kBlanking + "\rFile cannot be read: X");
    } else {
      // Ended at once: standard output may go to the same pipe.
      EXPECT_EQ(counter, 23);
      EXPECT_EQ(platform.device, "File cannot be read: X\r\n");
    }
  }
}

}  // namespace
}  // namespace velor
