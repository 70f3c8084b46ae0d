/*
 * Runs the help screens against a TestPlatform that supplies the keys and collects the console
 * output, then compares that output as lines on a screen. ScreenLines turns the raw bytes into
 * such lines, Pauses counts the prompts, and kScreens holds the expected figures for both
 * languages, over which several tests loop. The keys have to be in place before the help is shown,
 * because the pauses use them up while it is being written. Rules that the built-in texts do not
 * reach are checked by calling WriteHelp with small texts made for the purpose.
 */
#include "console/help.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_platform.h"

namespace velor {
namespace {

using testing::TestPlatform;

// The lines as they stand on the screen: the console output split at its
// line ends, each piece shown from its last carriage return (a line written
// after a pause covers the blanked prompt).
std::vector<std::string> ScreenLines(const std::string& output) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = output.find("\r\n", start);
    // At the last piece end is npos, which as a count means the rest of the output.
    std::string piece = output.substr(start, end == std::string::npos ? end : end - start);
    const std::size_t cr = piece.rfind('\r');
    // Drops what was overwritten on the same line: "abc\r   \rxyz" becomes "xyz".
    if (cr != std::string::npos) piece.erase(0, cr + 1);
    // The piece behind the last line end counts too, even when empty: "a\r\n" gives "a" and "".
    // The final empty help line appears in the result this way.
    lines.push_back(piece);
    if (end == std::string::npos) break;
    start = end + 2;
  }
  return lines;
}

std::size_t Pauses(const std::string& output) {
  std::size_t count = 0;
  // Both languages have this part of the prompt in common, so one search serves for either.
  for (std::size_t at = output.find("<ANY KEY>"); at != std::string::npos;
       at = output.find("<ANY KEY>", at + 1)) {
    ++count;
  }
  return count;
}

using ShowHelp = void (*)(float, Language, Console&, bool);

// The figures describe a full run without the error flag. From syntaxLine follows the length of a
// run with it: 47 - 32 + 1 = 16 lines in English, 48 - 33 + 1 = 16 in German.
struct Screen {
  const char* name;
  ShowHelp show;
  std::size_t lines;
  std::size_t pauses;
  std::size_t syntaxLine;                                    // from 1
  std::vector<std::pair<std::size_t, std::string>> samples;  // line, text
};

const Screen kScreens[] = {
    {"English",
     ShowHelpEnglish,
     47,
     1,
     32,
     {{1, std::string(78, '-')},
      {2, "\t\t  VELOR 1.00"},
      {3, ""},
      {5, "       currently in your USERDATA\\FONT\\ path and associate them with known"},
      {11, "       \"GIDI\" database from the GeosUserClub (status: July, 1993) and on your"},
      {32, "Syntax: VELOR [fname] [/F] [/K] [/L] [/P] [/S] [/A] [/B] [/O] [/H|?]"},
      {34, "                 (You may use multiple occurrances of the \"*\"!)"},
      {46, "       NOTE: YESTerday and TODay may be input for \"dd.mm.yy\""},
      {47, ""}}},
    {"German",
     ShowHelpGerman,
     48,
     2,
     33,
     {{1, std::string(78, '-')},
      {2, "\t\t  VELOR 1.00"},
      {6,
       "       herauszufinden.  Dies kann eine gro\xE1"
       "e Hilfe sein, vorallem dann, wenn"},
      {23,
       "       Font-ID sein mu\xE1!  Ich habe \x81"
       "berhaupt keine Dokumentation \x81"
       "ber die"},
      {24, "       Struktur von GeoWorks-Dateien..."},
      {33, "Syntax: VELOR [fname] [/F] [/K] [/L] [/P] [/S] [/N] [/V] [/A] [/H|?]"},
      {47, "       GESTern und HEUte d\x81rfen f\x81r tt.mm.jj eingegeben werden"},
      {48, ""}}},
};

TEST(Help, WritesEveryLineWithTheVersionAndPagesEvery24Lines) {
  for (const Screen& screen : kScreens) {
    TestPlatform platform;
    // Two keys are enough for either screen; the number left over shows that each pause took
    // exactly one.
    platform.keys = "xx";
    Console console(platform);
    screen.show(1.0f, Language::kEnglish, console, false);
    const std::vector<std::string> lines = ScreenLines(platform.console);
    ASSERT_EQ(lines.size(), screen.lines) << screen.name;
    for (const auto& [number, text] : screen.samples) {
      EXPECT_EQ(lines[number - 1], text) << screen.name << " line " << number;
    }
    EXPECT_EQ(Pauses(platform.console), screen.pauses) << screen.name;
    EXPECT_EQ(platform.keys.size(), 2 - screen.pauses) << screen.name;
    // The last line stays open until the end of the run.
    EXPECT_TRUE(console.lineOpen(Channel::kConsole));
  }
}

TEST(Help, StartsAtTheSyntaxLineAfterARejectedCommandLine) {
  for (const Screen& screen : kScreens) {
    // No keys are supplied: the 16 lines from the syntax line on are fewer than the 23 that fit
    // before the first pause.
    TestPlatform platform;
    Console console(platform);
    screen.show(1.0f, Language::kGerman, console, true);
    const std::vector<std::string> lines = ScreenLines(platform.console);
    ASSERT_EQ(lines.size(), screen.lines - screen.syntaxLine + 1) << screen.name;
    EXPECT_EQ(lines.front().substr(0, 7), "Syntax:") << screen.name;
    EXPECT_EQ(Pauses(platform.console), 0u);
    EXPECT_EQ(platform.console.find("VELOR 1.00"), std::string::npos);
  }
}

TEST(Help, StopsAtThePauseBeforeLine24) {
  // The keys are Esc (0x1B) and Ctrl-C (0x03).
  for (const char* key : {"\x1b", "\x03"}) {
    for (const Screen& screen : kScreens) {
      TestPlatform platform;
      platform.keys = key;
      Console console(platform);
      screen.show(1.0f, Language::kEnglish, console, false);
      const std::vector<std::string> lines = ScreenLines(platform.console);
      // 23 lines, then the prompt line, blanked.
      ASSERT_EQ(lines.size(), 24u) << screen.name;
      // The blanks are what follows the last carriage return, so the prompt was covered and no
      // help text came after it.
      EXPECT_EQ(lines.back(), std::string(77, ' ')) << screen.name;
      EXPECT_EQ(Pauses(platform.console), 1u);
    }
  }
}

TEST(Help, PausesInTheCallersLanguage) {
  TestPlatform platform;
  platform.keys = "x";
  Console console(platform);
  // The text and the language differ on purpose, to show that the prompt follows the argument and
  // not the help text.
  ShowHelpEnglish(1.0f, Language::kGerman, console, false);
  EXPECT_NE(platform.console.find("Die <ANY KEY>-Taste dr\x81"
                                  "cken um weiterzumachen..."),
            std::string::npos);
}

// Every line of both texts is exactly as long as its stored length, except
// the header, whose stored length leaves room for the version.
TEST(Help, StoredLengthsMatchTheTexts) {
  for (const auto& text : {EnglishHelpText(), GermanHelpText()}) {
    ASSERT_LE(text.size(), static_cast<std::size_t>(kHelpLines));
    for (std::size_t i = 0; i < text.size(); ++i) {
      const HelpLine& line = text[i];
      if (i == 1) {
        // The text has only 14 characters, but WriteHelp looks for the version only in lines with
        // a stored length above 30.
        EXPECT_EQ(line.storedLength, 47);
        EXPECT_EQ(line.text, "\t\t  VELOR vx.y");
      } else if (line.text.empty()) {
        // A stored length of 0 would drop the line instead of leaving it empty.
        EXPECT_EQ(line.storedLength, 1) << "line " << i + 1;
      } else {
        // Both sides count bytes, so a code page 437 letter written as an escape counts as one
        // column.
        EXPECT_EQ(static_cast<std::size_t>(line.storedLength), line.text.size())
            << "line " << i + 1 << ": " << line.text;
      }
    }
  }
}

TEST(FormatVersion, GivesItsFourOrFiveCharacters) {
  struct Case {
    float version;
    std::string_view text;
  };
  // 1e30 is first held at 1000000, which leaves no fraction and gives "*.00".
  const Case cases[] = {
      {1.0f, "1.00"}, {0.75f, "0.75\xE1"}, {12.5f, "*.50"},
      {2.5f, "2.50"}, {0.0f, "0.00\xE1"},  {1e30f, "*.00"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatVersion(c.version).view(), c.text) << c.version;
}

TEST(Help, WritesAnyVersionIntoTheHeader) {
  TestPlatform platform;
  Console console(platform);
  // The English screen pauses once, so it needs one key to run to its end.
  platform.keys = "x";
  ShowHelpEnglish(0.75f, Language::kEnglish, console, false);
  EXPECT_EQ(ScreenLines(platform.console)[1], "\t\t  VELOR 0.75\xE1");
}

// Texts made for the rules the real texts do not reach.
TEST(WriteHelp, FollowsTheGridRules) {
  // One character more than kHelpLineLimit lets through.
  const std::string wide(80, 'w');
  struct Case {
    const char* name;
    std::vector<std::pair<std::int16_t, std::string>> lines;
    bool errorFlag;
    std::vector<std::string> screen;
  };
  // In the column 25 case, 25 blanks put the word at column 26, where it is not found, and 24
  // blanks put it at column 25, the last one tried. The stored length of -1 is treated like 0.
  const std::vector<Case> cases = {
      {"lines of stored length 0 do not exist",
       {{1, "a"}, {0, "hidden"}, {3, "b  "}, {-1, "negative"}, {1, ""}},
       false,
       {"a", "b", ""}},
      {"at most 79 characters, never past the stored length",
       {{80, wide}, {3, "abcdef"}},
       false,
       {wide.substr(0, 79), "abc"}},
      {"the version needs a stored length above 30",
       {{30, "VELOR vx.y"}, {31, "VELOR vx.y"}},
       false,
       {"VELOR vx.y", "VELOR 1.00"}},
      {"the version must begin by column 25",
       {{40, std::string(25, ' ') + "VELOR vx.y"}, {40, std::string(24, ' ') + "VELOR vx.y"}},
       false,
       {std::string(25, ' ') + "VELOR vx.y", std::string(24, ' ') + "VELOR 1.00"}},
      {"only the first version line gets the version",
       {{40, "VELOR vx.y"}, {40, "VELOR vx.y"}},
       false,
       {"VELOR 1.00", "VELOR vx.y"}},
      {"the syntax line needs a stored length above 6",
       {{1, "a"}, {6, "Syntax"}, {7, "Syntax:"}},
       true,
       {"Syntax:"}},
      {"without a syntax line the help starts at line 1, without the version",
       {{31, "VELOR vx.y"}, {3, "abc"}},
       true,
       {"VELOR vx.y", "abc"}},
  };
  for (const Case& c : cases) {
    TestPlatform platform;
    Console console(platform);
    std::vector<HelpLine> text;
    // A HelpLine only views its characters, so they must outlive the call. Binding by reference
    // makes the views point into the strings held by cases; a copy would be gone after each round.
    for (const auto& [stored, cells] : c.lines) text.push_back({stored, cells});
    WriteHelp(text, 1.0f, Language::kEnglish, console, c.errorFlag);
    // Compares the whole list, so a line too many or too few fails as well as a wrong text.
    EXPECT_EQ(ScreenLines(platform.console), c.screen) << c.name;
  }
}

}  // namespace
}  // namespace velor
