// Helpers shared by the libFuzzer targets. Each target works in one
// temporary directory for the whole process (made on first use, removed
// when the process ends normally), writes every input into it as a file
// that replaces the previous input, and runs the code under test against
// it through a fresh TestPlatform, so that no state is carried from one
// input to the next. FUZZ_CHECK ends the process with a report when a
// property of the code does not hold, so that libFuzzer keeps the input.
#ifndef VELOR_TESTS_FUZZ_FUZZ_FILES_H_
#define VELOR_TESTS_FUZZ_FUZZ_FILES_H_

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <string_view>

#include "support/temp_dir.h"

#define FUZZ_CHECK(condition)                                                            \
  do {                                                                                   \
    if (!(condition)) {                                                                  \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                      \
    }                                                                                    \
  } while (false)

namespace velor::fuzz {

// The process's working directory for the target, with the directories in
// `subdirectories` made inside it on first use.
inline const testing::TempDir& WorkDirectory(
    std::initializer_list<std::string_view> subdirectories) {
  static const testing::TempDir dir;
  static const bool prepared = [&] {
    for (std::string_view sub : subdirectories) dir.MakeDir(sub);
    return true;
  }();
  FUZZ_CHECK(prepared);
  return dir;
}

// Writes `bytes` as the file `relative` inside `dir`, replacing whatever it
// held. A failure ends the process: every later result would be void.
inline void WriteInput(const testing::TempDir& dir, std::string_view relative,
                       std::string_view bytes) {
  const std::string path = dir.Host(relative);
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  FUZZ_CHECK(fd >= 0);
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    FUZZ_CHECK(n > 0);
    written += static_cast<std::size_t>(n);
  }
  FUZZ_CHECK(::close(fd) == 0);
}

inline std::string_view AsText(const std::uint8_t* data, std::size_t size) {
  return std::string_view(reinterpret_cast<const char*>(data), size);
}

}  // namespace velor::fuzz

#endif  // VELOR_TESTS_FUZZ_FUZZ_FILES_H_
