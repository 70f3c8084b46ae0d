// The console channels of the Windows platform: writing them (at once, as
// characters, to a console; collected, as bytes, to files and pipes), the
// console input line and the keys of a pause.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <unordered_set>

#include "base/char_sets.h"
#include "platform/dos_names.h"
#include "platform/windows_detail.h"

namespace velor {

using namespace win;

// Returns the status of its own write first, and the status of the other channel's flush only when
// that write went well. A failed flush does not stop the write, so the bytes are still handed on.
int WindowsPlatform::WriteChannel(Channel channel, std::string_view bytes, bool text, TextSet set) {
  Impl::Output& out = channel == Channel::kConsole ? impl_->console : impl_->device;
  Impl::Output& other = channel == Channel::kConsole ? impl_->device : impl_->console;
  // Whatever waits for the other channel goes first, so that the order of
  // the two channels is the order of the writes.
  const int flushed = impl_->Flush(other);
  const int status = impl_->WriteTo(out, bytes, text, set);
  return status != kStatusOk ? status : flushed;
}

// With text off, WriteTo takes the bytes as code page 437: they become UTF-8 for a console or a
// channel set to UTF-8 and are otherwise collected unchanged.
int WindowsPlatform::WriteConsole(Channel channel, std::string_view bytes) {
  return WriteChannel(channel, bytes, false, TextSet::kOwn);
}

int WindowsPlatform::WriteConsoleText(Channel channel, std::string_view bytes, TextSet set) {
  return WriteChannel(channel, bytes, true, set);
}

bool WindowsPlatform::IsTerminal(Channel channel) {
  return (channel == Channel::kConsole ? impl_->console : impl_->device).console;
}

int WindowsPlatform::TerminalColumns(Channel channel) {
  const Impl::Output& out = channel == Channel::kConsole ? impl_->console : impl_->device;
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (out.console && ::GetConsoleScreenBufferInfo(out.handle, &info)) {
    // Both edges of the window belong to it, hence the 1: Left 0 and Right 119 give 120 columns.
    // The window is measured, not the screen buffer, which can be wider.
    const int columns = info.srWindow.Right - info.srWindow.Left + 1;
    if (columns > 0) return columns;
  }
  return 80;
}

// A console keeps both flags off whatever `on` says. Bytes already pending keep the form in which
// they were collected.
void WindowsPlatform::SetUtf8Output(bool on) {
  for (Impl::Output* out : {&impl_->console, &impl_->device}) {
    out->utf8 = on && !out->console;
    out->plainLines = on && !out->console;
  }
}

std::string WindowsPlatform::StatusText(int status) {
  const DWORD error = ErrorOfStatus(status);
  if (error == 0) return std::string();
  wchar_t buffer[512];
  const DWORD n = ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, error, 0, buffer, 512, nullptr);
  std::wstring text(buffer, n);
  // System messages end in a full stop and a line end, so "Access is denied." with CR LF comes out
  // as "Access is denied".
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ' ||
                           text.back() == L'.')) {
    text.pop_back();
  }
  return Cp437Or(text, '?');
}

bool WindowsPlatform::ChannelsShareLine() { return impl_->shareLine; }

// Both channels are flushed even when the first fails; the console's failure is the one reported.
int WindowsPlatform::FlushConsole() {
  const int a = impl_->Flush(impl_->console);
  const int b = impl_->Flush(impl_->device);
  return a != kStatusOk ? a : b;
}

int WindowsPlatform::ReadConsoleLine(std::string& line) {
  // A prompt may still be pending, and it has to be out before the read blocks.
  FlushConsole();
  Impl& p = *impl_;
  line.clear();
  if (p.inputConsole) {
    // The console's own line editing and echo apply.
    std::wstring text;
    wchar_t chunk[512];
    for (;;) {
      DWORD got = 0;
      if (!::ReadConsoleW(p.input, chunk, 512, &got, nullptr)) return LastStatus();
      if (got == 0) break;
      text.append(chunk, got);
      // A line longer than the chunk arrives in pieces: 600 characters with CR LF come as 512 and
      // then 90.
      if (text.back() == L'\n') break;
    }
    // Tested before the line end is stripped: an empty line still holds its CR LF here and so is
    // not taken for the end of input.
    if (text.empty()) return kStatusEndOfFile;
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r')) text.pop_back();
    line = Cp437Or(text, '?');
    return kStatusOk;
  }
  for (;;) {
    // With "ab\ncd" buffered, this call gives "ab" and leaves the position at 3; the next finds no
    // LF, and Fill drops the three used bytes before it appends more after "cd".
    const std::size_t lf = p.inputBuffer.find('\n', p.inputPos);
    if (lf != std::string::npos) {
      line.assign(p.inputBuffer, p.inputPos, lf - p.inputPos);
      p.inputPos = lf + 1;
      return kStatusOk;
    }
    const int r = p.Fill();
    if (r == 1) continue;
    if (r != 0) return r;
    if (p.inputPos < p.inputBuffer.size()) {  // a last line without line end
      line.assign(p.inputBuffer, p.inputPos, std::string::npos);
      p.inputPos = p.inputBuffer.size();
      return kStatusOk;
    }
    return kStatusEndOfFile;
  }
}

// An extended key takes two calls: Up gives 0, then its scan code 72 from heldScanCode, where -1
// means none is held. The result is -1 when no key can be had.
int WindowsPlatform::ReadKeyByte() {
  Impl& p = *impl_;
  if (p.heldScanCode >= 0) {
    const int scanCode = p.heldScanCode;
    p.heldScanCode = -1;
    return scanCode;
  }
  FlushConsole();
  if (!p.inputConsole) {
    // The buffer is shared with ReadConsoleLine, so bytes left after a line come first. The end of
    // input and a read error both give -1.
    if (p.inputPos >= p.inputBuffer.size() && p.Fill() != 1) return -1;
    // The cast keeps byte 0xFF at 255, apart from the -1 of a failure.
    return static_cast<unsigned char>(p.inputBuffer[p.inputPos++]);
  }
  // One key without echo or line editing; Ctrl-C is a key, not a signal.
  DWORD mode = 0;
  ::GetConsoleMode(p.input, &mode);
  ::SetConsoleMode(p.input, mode & ~static_cast<DWORD>(ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT |
                                                       ENABLE_ECHO_INPUT));
  int result = -1;
  for (;;) {
    INPUT_RECORD record;
    DWORD got = 0;
    // Leaves the loop instead of returning, so that the console mode is put back below.
    if (!::ReadConsoleInputW(p.input, &record, 1, &got) || got == 0) break;
    if (record.EventType != KEY_EVENT || !record.Event.KeyEvent.bKeyDown) continue;
    const KEY_EVENT_RECORD& key = record.Event.KeyEvent;
    if (key.uChar.UnicodeChar != 0) {
      const int byte = dosnames::Cp437OfUtf16(static_cast<char16_t>(key.uChar.UnicodeChar));
      result = byte < 0 ? '?' : byte;
      break;
    }
    // Without this, pressing Shift alone would count as an extended key.
    if (IsModifierKey(key.wVirtualKeyCode)) continue;
    // An extended key: 0, then its PC scan code.
    p.heldScanCode = key.wVirtualScanCode & 0xFF;
    result = 0;
    break;
  }
  ::SetConsoleMode(p.input, mode);
  return result;
}

void WindowsPlatform::WriteStandardError(std::string_view bytes) {
  Impl& p = *impl_;
  p.Flush(p.console);
  // When errors go to the same handle as the device channel, its pending bytes must precede the
  // message.
  if (p.device.handle == p.errorHandle) p.Flush(p.device);
  if (IsConsoleHandle(p.errorHandle)) {
    WriteToConsole(p.errorHandle, Wide(dosnames::Utf16FromCp437(bytes)));
  } else {
    WriteAllTo(p.errorHandle, bytes);
  }
}

}  // namespace velor
