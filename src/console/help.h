// The help screens, one per language. A help text is a grid of 57 lines of
// 80 columns with a stored length per line (0: the line does not exist, 1
// with a blank cell: an empty line). It is written to the console line by
// line through the pager, which always pauses every 24 lines. After a
// rejected command line the help starts at its "Syntax" line; otherwise
// the header line shows the program version in place of its "vx.y".
#ifndef VELOR_CONSOLE_HELP_H_
#define VELOR_CONSOLE_HELP_H_

#include <cstdint>
#include <span>
#include <string_view>

#include "base/language.h"
#include "console/record.h"

namespace velor {

inline constexpr int kHelpLines = 57;
inline constexpr int kHelpColumns = 80;
// No help line is written wider than this.
inline constexpr int kHelpLineLimit = 79;

// One line of a help text: its stored length and the characters of its
// first columns (the columns behind them are blanks).
struct HelpLine {
  std::int16_t storedLength = 0;
  std::string_view text;
};

// The version as the header shows it: "1.00" for 1.0, "0.75" and 0xE1 (ß)
// for a version before 1; a part that needs more than one digit shows "*".
struct VersionText {
  char bytes[5] = {};
  int size = 0;
  std::string_view view() const { return std::string_view(bytes, static_cast<std::size_t>(size)); }
};
VersionText FormatVersion(float version);

// Writes a help text to the console. Line n of the grid is text[n - 1];
// lines past the end of `text` (up to 57) have stored length 0.
void WriteHelp(std::span<const HelpLine> text, float version, Language language, Console& console,
               bool errorFlag);

// The two help screens. `language` only picks the pager's prompt.
void ShowHelpEnglish(float version, Language language, Console& console, bool errorFlag);
void ShowHelpGerman(float version, Language language, Console& console, bool errorFlag);

// The texts themselves, for tests.
std::span<const HelpLine> EnglishHelpText();
std::span<const HelpLine> GermanHelpText();

}  // namespace velor

#endif  // VELOR_CONSOLE_HELP_H_
