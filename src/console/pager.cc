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

bool EmitLine(Console& console, Channel channel, LineCount& counter, bool paging, Language language,
              std::string_view text) {
  if (console.failed() || counter == kStopRequest) return false;
  ++counter;
  if (paging) Page(counter, language, console, channel);
  if (counter == kStopRequest || console.failed()) return false;
  Record line;
  if (counter > 0) {
    line.Skip(1);
  } else {
    line.Char(13);
  }
  line.Text(text);
  console.Write(channel, line);
  return !console.failed();
}

}  // namespace velor
