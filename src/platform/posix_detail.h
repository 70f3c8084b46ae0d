// What the files of the POSIX platform (class PosixPlatform,
// posix_platform.h) share: a console channel's state, the writing of all
// of a buffer to a descriptor, and the directory part of a host path.
// posix_platform.cc holds the platform's start, the statuses of errno
// values and the process's places (program, settings, data, home), date
// and tables; posix_console.cc the console channels and keys;
// posix_files.cc open files, the reading ahead's files, renaming,
// replacing and removing files; posix_search.cc the directory search and
// the rest of what the DOS view (dos_view.h) answers.
#ifndef VELOR_PLATFORM_POSIX_DETAIL_H_
#define VELOR_PLATFORM_POSIX_DETAIL_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/console_text.h"
#include "platform/posix_platform.h"

namespace velor {

namespace posix {

// Console output to a file or pipe is collected up to this many bytes.
inline constexpr std::size_t kOutputBufferLimit = 64 * 1024;

// Writes all of `bytes` to `fd`; 0 or the status of the failure.
int WriteAll(int fd, std::string_view bytes);

// The directory part of a host path ("/" for a name at the root, "." for
// a name without a directory).
std::string HostDirectoryOf(const std::string& hostPath);

}  // namespace posix

// A console channel: where it goes, whether it is a terminal (written at
// once) or a file or pipe (collected), and whether its bytes are converted
// to UTF-8. With plainLines (UTF-8 asked for a file or pipe) CR LF becomes
// LF and blanks at the end of a line are left out (PlainLines).
struct PosixPlatform::Output {
  int fd = -1;
  bool terminal = false;
  bool closed = false;  // the descriptor was closed when the program started
  bool localeUtf8 = false;
  bool utf8 = false;
  bool plainLines = false;
  PlainLines plain;
  std::string pending;
  std::string converted;
  std::string cp437;
};

}  // namespace velor

#endif  // VELOR_PLATFORM_POSIX_DETAIL_H_
