// The pager shows long output a screen at a time. Every writer of report or
// help lines keeps a LineCount and writes each line through EmitLine: the
// count grows by one, Page pauses when 24 lines fill the screen (prompt, one
// key, prompt blanked), and Escape or Ctrl-C at the pause turns the count
// into the stop request kStopRequest, on which every writer ends its work
// and the run ends. A line written right after a pause overwrites the
// blanked prompt.
#ifndef VELOR_CONSOLE_PAGER_H_
#define VELOR_CONSOLE_PAGER_H_

#include <cstdint>
#include <string_view>

#include "console/record.h"
#include "common/language.h"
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
// before it writes its line.
void Page(LineCount& counter, Language language, Console& console, Channel channel);

// Writes one line by the paging protocol: count it, page when `paging` is
// on, and write `text` as a new line, or over the blanked prompt right after
// a pause. Returns false, having written nothing, when the run is to stop
// (a stop request at the pause, or an earlier fatal failure).
bool EmitLine(Console& console, Channel channel, LineCount& counter, bool paging, Language language,
              std::string_view text);

}  // namespace velor

#endif  // VELOR_CONSOLE_PAGER_H_
