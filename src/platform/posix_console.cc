/*
 * Carries the program's output to two channels, console and device, and takes its keyboard input.
 * Both write calls pass through WriteChannel, which empties the other channel and hands the bytes
 * to WriteTo. There they are converted as the channel's flags ask, then written at once to a
 * terminal or gathered in `pending` for FlushOutput. Reading input and writing to standard error
 * flush gathered output first.
 */
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/char_sets.h"
#include "platform/posix_detail.h"

namespace velor {

using posix::kOutputBufferLimit;
using posix::WriteAll;

// Writes all of `bytes` to `fd`; 0 or the status of the failure.
int posix::WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return StatusFromErrno(errno);
    }
    // A write may take only part: with 4 of 10 bytes taken, the next round offers the remaining 6.
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return kStatusOk;
}

int PosixPlatform::FlushOutput(Output& out) {
  if (out.pending.empty()) return kStatusOk;
  const int status = WriteAll(out.fd, out.pending);
  // Cleared after a failure too: part may already be out, and a second try would repeat it.
  out.pending.clear();
  return status;
}

int PosixPlatform::WriteTo(Output& out, std::string_view bytes, bool text, TextSet set) {
  // A later open may be given the same descriptor number, and output would land in that file.
  if (out.closed) return StatusFromErrno(EBADF);
  std::string_view data = bytes;
  // Control bytes of a text show as characters wherever the output is for
  // reading: on a terminal and in UTF-8 output.
  if (out.utf8) {
    out.converted.clear();
    if (text) {
      AppendTextAsUtf8(out.converted, bytes, set);
    } else {
      AppendCp437AsUtf8(out.converted, bytes);
    }
    data = out.converted;
  } else if (text) {
    if (set == TextSet::kGeos || (set == TextSet::kHost && host_utf8_)) {
      out.cp437.clear();
      AppendTextAsCp437(out.cp437, bytes, set, host_utf8_);
      data = out.cp437;
    }
    if (out.terminal && HasControlBytes(data, set)) {
      // `data` may point into `cp437` here, which is why the result needs a buffer of its own.
      out.converted.clear();
      AppendTextAsBytes(out.converted, data, set);
      data = out.converted;
    }
  }
  if (out.terminal) return WriteAll(out.fd, data);
  if (out.plainLines) {
    out.plain.Append(out.pending, data);
  } else {
    out.pending.append(data);
  }
  // Tested after appending, so `pending` can pass the limit: 65,000 bytes plus 1,000 are flushed
  // together as 66,000. The status may thus concern bytes of earlier calls.
  if (out.pending.size() >= kOutputBufferLimit) return FlushOutput(out);
  return kStatusOk;
}

int PosixPlatform::WriteChannel(Channel channel, std::string_view bytes, bool text, TextSet set) {
  Output& out = channel == Channel::kConsole ? *console_ : *device_;
  Output& other = channel == Channel::kConsole ? *device_ : *console_;
  // Whatever waits for the other channel goes first, so that the order of
  // the two channels is the order of the writes.
  const int flushed = FlushOutput(other);
  const int status = WriteTo(out, bytes, text, set);
  // A failed flush of the other channel does not stop this write, whose own failure is reported
  // first.
  return status != kStatusOk ? status : flushed;
}

int PosixPlatform::WriteConsole(Channel channel, std::string_view bytes) {
  return WriteChannel(channel, bytes, false, TextSet::kOwn);
}

int PosixPlatform::WriteConsoleText(Channel channel, std::string_view bytes, TextSet set) {
  return WriteChannel(channel, bytes, true, set);
}

bool PosixPlatform::IsTerminal(Channel channel) {
  return (channel == Channel::kConsole ? *console_ : *device_).terminal;
}

int PosixPlatform::TerminalColumns(Channel channel) {
  const Output& out = channel == Channel::kConsole ? *console_ : *device_;
  winsize size{};
  if (out.terminal && ::ioctl(out.fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
    return size.ws_col;
  }
  return 80;
}

void PosixPlatform::SetUtf8Output(bool on) {
  for (Output* out : {console_.get(), device_.get()}) {
    // Switching off leaves a terminal with `localeUtf8` in UTF-8.
    out->utf8 = on || (out->terminal && out->localeUtf8);
    out->plainLines = on && !out->terminal;
  }
}

std::string PosixPlatform::StatusText(int status) {
  // The named statuses have texts of their own; the others carry an errno.
  if (status <= kStatusOtherBase || status >= kStatusAccessDenied) return std::string();
  // Status kStatusOtherBase + 5 gives the text of errno 5.
  return std::strerror(status - kStatusOtherBase);
}

bool PosixPlatform::ChannelsShareLine() { return share_line_; }

int PosixPlatform::FlushConsole() {
  const int a = FlushOutput(*console_);
  const int b = FlushOutput(*device_);
  return a != kStatusOk ? a : b;
}

int PosixPlatform::ReadConsoleLine(std::string& line) {
  // A prompt still gathered must appear before the wait; a failed flush does not prevent reading.
  FlushConsole();
  return keys_.ReadLine(line);
}

int PosixPlatform::ReadKeyByte() {
  FlushConsole();
  return keys_.ReadKeyByte();
}

void PosixPlatform::WriteStandardError(std::string_view bytes) {
  FlushOutput(*console_);
  if (device_->fd == 2) FlushOutput(*device_);
  WriteAll(2, bytes);
}

}  // namespace velor
