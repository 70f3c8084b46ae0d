// The pager shows long output a screen at a time. Every writer of report or
// help lines keeps a LineCount and writes each line through EmitLine: the
// count grows by one, Page pauses when 24 lines fill the screen (prompt, one
// key, prompt blanked), and Escape or Ctrl-C at the pause turns the count
// into the stop request kStopRequest, on which every writer ends its work
// and the run ends. A line written right after a pause overwrites the
// blanked prompt.
//
// Pauses are made only where someone can see them: on a terminal. There the
// count is of screen rows, so that nothing scrolls away unseen: a line
// longer than the terminal is wide takes several rows, and the console
// device's notes count too when both channels are the same screen. With 80
// columns and short lines every line is one row.
#ifndef VELOR_CONSOLE_PAGER_H_
#define VELOR_CONSOLE_PAGER_H_

#include <cstdint>
#include <string_view>

#include "base/language.h"
#include "console/record.h"
#include "platform/platform.h"

namespace velor {

// Lines written since the last pause. It is wide enough never to wrap, so
// it reaches kStopRequest only by a stop at a pause.
using LineCount = std::int64_t;
inline constexpr LineCount kStopRequest = -999;
inline constexpr LineCount kPageLength = 24;

// One key as DOS direct console input delivers it.
struct KeyPress {
  std::int16_t code = 0;  // the byte taken as signed; for an extended key its second byte
  bool special = false;   // control characters, bytes from 128 up and extended keys
  bool ended = false;     // the input has ended: no key was read
};

// Waits for one key without echo.
KeyPress ReadKey(Platform& platform);

// The pause check, called after the caller has added 1 to `counter` and
// before it writes its line. Pauses only when `channel` is a terminal.
void Page(LineCount& counter, Language language, Console& console, Channel channel);

// The screen rows `text` takes as one line on a terminal `columns` wide
// (TAB to the next multiple of 8): at least 1.
LineCount ScreenRows(std::string_view text, int columns);

// Writes one line by the paging protocol: count it, page when `paging` is
// on, and write `text` as a new line, or over the blanked prompt right after
// a pause; `text` is in the character set `set`. Returns false, having
// written nothing, when the run is to stop (a stop request at the pause, or
// an earlier fatal failure).
bool EmitLine(Console& console, Channel channel, LineCount& counter, bool paging, Language language,
              std::string_view text, TextSet set = TextSet::kOwn);

// Writes one note (a list-directed record of `text`, in the character set
// `set`) on the console device.
// When both channels are the same screen it is a line of that screen and
// follows the paging protocol as EmitLine does; otherwise it does not
// touch `counter`. Returns false when the run is to stop.
bool EmitNote(Console& console, LineCount& counter, bool paging, Language language,
              std::string_view text, TextSet set = TextSet::kOwn);

}  // namespace velor

#endif  // VELOR_CONSOLE_PAGER_H_
