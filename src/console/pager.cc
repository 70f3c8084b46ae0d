#include "console/pager.h"

namespace velor {

KeyPress ReadKey(Platform& platform) {
  KeyPress key;
  int byte = platform.ReadKeyByte();
  if (byte < 0) {
    key.ended = true;
    return key;
  }
  if (byte == 0) {
    byte = platform.ReadKeyByte();
    if (byte < 0) byte = 0;
    key.code = static_cast<std::int8_t>(static_cast<std::uint8_t>(byte));
    key.special = true;
    return key;
  }
  key.code = static_cast<std::int8_t>(static_cast<std::uint8_t>(byte));
  key.special = key.code <= 31;
  return key;
}

void Page(LineCount& counter, Language language, Console& console, Channel channel) {
  if (counter < kPageLength) return;
  // Redirected output is written whole: nobody could answer a pause.
  if (!console.platform().IsTerminal(channel)) return;
  counter = 0;
  Record prompt;
  prompt
      .Text(Pick(language, " Press the <ANY KEY> Key to continue...",
                 " Die <ANY KEY>-Taste dr\x81"
                 "cken um weiterzumachen..."))
      .Hold();
  console.Write(channel, prompt);
  if (console.failed()) return;
  const KeyPress key = ReadKey(console.platform());
  if (!key.ended && key.special && (key.code == 3 || key.code == 27)) {
    counter = kStopRequest;
  }
  Record blank;
  blank.Skip(2)
      .Char(13)
      .Text(std::string_view(
          "                                                                             ", 77))
      .Hold();
  console.Write(channel, blank);
}

LineCount ScreenRows(std::string_view text, int columns) {
  const auto width = static_cast<std::size_t>(columns > 0 ? columns : 80);
  std::size_t column = 0;
  for (const char c : text) column = c == '\t' ? (column / 8 + 1) * 8 : column + 1;
  if (column <= width) return 1;
  return static_cast<LineCount>((column + width - 1) / width);
}

namespace {

// The paging protocol for one line of `rows` screen rows written as
// `record` (its text) on `channel`: count it, page, and write it as a new
// line or over the blanked prompt.
bool EmitRows(Console& console, Channel channel, LineCount& counter, bool paging, Language language,
              std::string_view text, LineCount rows, TextSet set) {
  if (console.failed() || counter == kStopRequest) return false;
  // The rows after the first count as lines of their own; a pause comes
  // before a line that would not fit on the screen any more.
  ++counter;
  counter += rows - 1;
  if (paging) Page(counter, language, console, channel);
  if (counter == kStopRequest || console.failed()) return false;
  Record line;
  if (counter > 0) {
    line.Skip(1);
  } else {
    line.Char(13);
    // The line starts on the prompt's row; its further rows are on the new
    // screen.
    counter = rows - 1;
  }
  line.Text(text).In(set);
  console.Write(channel, line);
  return !console.failed();
}

LineCount RowsOn(Console& console, Channel channel, bool paging, std::string_view text) {
  Platform& platform = console.platform();
  if (!paging || !platform.IsTerminal(channel)) return 1;
  return ScreenRows(text, platform.TerminalColumns(channel));
}

}  // namespace

bool EmitLine(Console& console, Channel channel, LineCount& counter, bool paging, Language language,
              std::string_view text, TextSet set) {
  return EmitRows(console, channel, counter, paging, language, text,
                  RowsOn(console, channel, paging, text), set);
}

bool EmitNote(Console& console, LineCount& counter, bool paging, Language language,
              std::string_view text, TextSet set) {
  if (console.failed() || counter == kStopRequest) return false;
  if (!console.platform().ChannelsShareLine()) {
    console.WriteFree(Channel::kConsoleDevice, {text}, set);
    // Standard output may go to the same pipe or file (2>&1): the note's
    // line ends now, so that what the report writes next starts a line.
    console.EndLine(Channel::kConsoleDevice);
    return !console.failed();
  }
  return EmitRows(console, Channel::kConsoleDevice, counter, paging, language, text,
                  RowsOn(console, Channel::kConsoleDevice, paging, text), set);
}

}  // namespace velor
