// Fuzzes the key reader's decoding of terminal input: the input, followed
// by a carriage return that ends any sequence, is typed into a pseudo
// terminal whose other side a fresh KeyInput reads key by key. A model of
// the key rules, written out here on its own, tells which keys must come
// out: a byte as itself (a UTF-8 character as its first byte, its
// continuation bytes taken along), Escape alone as 27 when no "[" or "O"
// follows, an escape sequence as 0 and a scan code (the PC codes of the
// cursor and editing keys are checked, others only for their form), NUL as
// 0 and 3. Every byte must be used up and no key may be lost or invented.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_files.h"
#include "platform/key_input.h"

namespace velor::fuzz {
namespace {

constexpr std::size_t kMostBytes = 1500;  // well inside the terminal's input queue
constexpr int kAnyCode = -2;              // an extended key whose scan code is not checked

struct Terminal {
  int master = -1;
  int slave = -1;
};

// One pseudo terminal for the whole process, in raw mode from the start so
// that the line discipline passes every byte through as typed.
const Terminal& OpenTerminal() {
  static const Terminal terminal = [] {
    Terminal t;
    t.master = ::posix_openpt(O_RDWR | O_NOCTTY);
    FUZZ_CHECK(t.master >= 0);
    FUZZ_CHECK(::grantpt(t.master) == 0 && ::unlockpt(t.master) == 0);
    t.slave = ::open(::ptsname(t.master), O_RDWR | O_NOCTTY);
    FUZZ_CHECK(t.slave >= 0);
    termios raw{};
    FUZZ_CHECK(::tcgetattr(t.slave, &raw) == 0);
    ::cfmakeraw(&raw);
    FUZZ_CHECK(::tcsetattr(t.slave, TCSANOW, &raw) == 0);
    return t;
  }();
  return terminal;
}

// PC scan codes of the keys every terminal sends alike.
int FinalByteCode(int finalByte) {
  switch (finalByte) {
    case 'A':
      return 72;  // up
    case 'B':
      return 80;  // down
    case 'C':
      return 77;  // right
    case 'D':
      return 75;  // left
    case 'H':
      return 71;  // home
    case 'F':
      return 79;  // end
    default:
      return kAnyCode;
  }
}

int TildeCode(int number) {
  switch (number) {
    case 2:
      return 82;  // insert
    case 3:
      return 83;  // delete
    case 5:
      return 73;  // page up
    case 6:
      return 81;  // page down
    default:
      return kAnyCode;
  }
}

int Continuations(int b) {
  if (b >= 0xC2 && b <= 0xDF) return 1;
  if (b >= 0xE0 && b <= 0xEF) return 2;
  if (b >= 0xF0 && b <= 0xF4) return 3;
  return 0;
}

// The key bytes the model reads from `in`, all of whose bytes are there.
std::vector<int> Model(std::string_view in) {
  std::vector<int> keys;
  std::size_t i = 0;
  const auto at = [&](std::size_t k) { return static_cast<unsigned char>(in[k]); };
  while (i < in.size()) {
    const int b = at(i++);
    if (b == 0) {
      keys.insert(keys.end(), {0, 3});
    } else if (b != 0x1B) {
      for (int rest = Continuations(b); rest > 0 && i < in.size(); --rest) {
        if (at(i) < 0x80 || at(i) > 0xBF) break;
        ++i;
      }
      keys.push_back(b);
    } else if (i == in.size() || (at(i) != '[' && at(i) != 'O')) {
      keys.push_back(27);
    } else if (at(i) == '[' && i + 1 < in.size() && at(i + 1) == '[') {
      // The Linux console's F1 to F5: ESC [ [ and a letter.
      i += 2;
      int code = 0;
      if (i < in.size()) {
        const int letter = at(i++);
        code = letter >= 'A' && letter <= 'E' ? 59 + letter - 'A' : 0;
      }
      keys.insert(keys.end(), {0, code});
    } else {
      ++i;
      int number = -1;
      bool first = true;
      int code = kAnyCode;
      bool ended = false;
      for (int count = 0; count < 16 && i < in.size() && !ended; ++count) {
        const int c = at(i);
        if (c < 0x20 || c > 0x7E) break;
        ++i;
        if (c >= '0' && c <= '9') {
          if (first && number < 1000) number = (number < 0 ? 0 : number * 10) + c - '0';
        } else if (c == ';' || c == ':') {
          first = false;
        } else if (c >= 0x40) {
          code = c == '~' ? TildeCode(number) : FinalByteCode(c);
          ended = true;
        }
      }
      keys.insert(keys.end(), {0, ended ? code : 0});
    }
  }
  return keys;
}

}  // namespace
}  // namespace velor::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velor;
  using namespace velor::fuzz;
  if (size > kMostBytes) return -1;
  const Terminal& terminal = OpenTerminal();
  FUZZ_CHECK(::tcflush(terminal.slave, TCIFLUSH) == 0);
  std::string typed(AsText(data, size));
  typed += '\r';
  const std::vector<int> expected = Model(typed);
  // The terminal may take the bytes in several pieces.
  for (std::size_t done = 0; done < typed.size();) {
    const ssize_t n = ::write(terminal.master, typed.data() + done, typed.size() - done);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    FUZZ_CHECK(n > 0);
    done += static_cast<std::size_t>(n);
  }

  KeyInput input(terminal.slave);
  for (std::size_t k = 0; k < expected.size(); ++k) {
    const int key = input.ReadKeyByte();
    if (expected[k] == kAnyCode) {
      FUZZ_CHECK(k > 0 && expected[k - 1] == 0 && key >= 0 && key <= 255);
    } else {
      FUZZ_CHECK(key == expected[k]);
    }
  }
  // Every typed byte has been read.
  int left = -1;
  FUZZ_CHECK(::ioctl(terminal.slave, FIONREAD, &left) == 0);
  FUZZ_CHECK(left == 0);
  return 0;
}
