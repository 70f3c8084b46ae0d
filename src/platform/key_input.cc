#include "platform/key_input.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "platform/posix_platform.h"

namespace velor {

namespace {

constexpr int kEscape = 0x1B;
// Longest escape sequence read as one key; anything longer is cut there.
constexpr int kMaxSequenceBytes = 16;
// Scan code delivered for a key whose sequence has no PC counterpart: the
// key ends a pause like any other extended key.
constexpr int kUnknownScanCode = 0;

// While a key is read in raw mode, the handlers below must find the
// terminal and its normal settings to put them back when a signal ends the
// program. A signal handler can reach nothing else, so these two live at
// file scope; only RawMode writes them.
volatile std::sig_atomic_t rawTerminal = -1;
termios normalSettings;

// The signals whose default action ends the program and that can arrive
// while a key is awaited (from kill, a closed terminal, a timer).
constexpr int kEndingSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGALRM, SIGUSR1, SIGUSR2};
constexpr int kEndingSignalCount = sizeof kEndingSignals / sizeof kEndingSignals[0];

extern "C" void RestoreTerminalAndEnd(int signal) {
  const int fd = rawTerminal;
  if (fd >= 0) ::tcsetattr(fd, TCSANOW, &normalSettings);
  // SA_RESETHAND has put the default action back; the signal, blocked while
  // this handler runs, takes effect as soon as it returns.
  ::raise(signal);
}

// Raw mode for the lifetime of the object: one byte at a time, no echo, no
// line editing, no signals from the keyboard, no flow control, CR kept as
// CR. The normal settings and the signal actions are put back on
// destruction.
class RawMode {
 public:
  explicit RawMode(int fd) : fd_(fd) {
    if (::tcgetattr(fd, &normal_) != 0) return;
    for (int i = 0; i < kEndingSignalCount; ++i) {
      struct sigaction previous {};
      if (::sigaction(kEndingSignals[i], nullptr, &previous) != 0) continue;
      // A signal the program ignores or handles itself is left alone.
      if (previous.sa_handler != SIG_DFL || (previous.sa_flags & SA_SIGINFO) != 0) continue;
      struct sigaction action {};
      action.sa_handler = RestoreTerminalAndEnd;
      sigemptyset(&action.sa_mask);
      action.sa_flags = SA_RESETHAND;
      installed_[i] = ::sigaction(kEndingSignals[i], &action, nullptr) == 0;
    }
    normalSettings = normal_;
    rawTerminal = fd;
    termios raw = normal_;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | ISIG | IEXTEN);
    raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    active_ = ::tcsetattr(fd, TCSANOW, &raw) == 0;
  }

  ~RawMode() {
    if (active_) ::tcsetattr(fd_, TCSANOW, &normal_);
    rawTerminal = -1;
    for (int i = 0; i < kEndingSignalCount; ++i) {
      if (!installed_[i]) continue;
      struct sigaction action {};
      action.sa_handler = SIG_DFL;
      sigemptyset(&action.sa_mask);
      ::sigaction(kEndingSignals[i], &action, nullptr);
    }
  }

  RawMode(const RawMode&) = delete;
  RawMode& operator=(const RawMode&) = delete;

 private:
  int fd_;
  termios normal_{};
  bool active_ = false;
  bool installed_[kEndingSignalCount] = {};
};

struct KeyCode {
  int key;
  int scanCode;
};

// Sequences told by their final byte: cursor keys, Home and End, F1 to F4
// (SS3 and the modified CSI forms), Shift-Tab.
constexpr KeyCode kByFinalByte[] = {
    {'A', 72}, {'B', 80}, {'C', 77}, {'D', 75}, {'E', 76}, {'H', 71},
    {'F', 79}, {'P', 59}, {'Q', 60}, {'R', 61}, {'S', 62}, {'Z', 15},
};

// Sequences "ESC [ n ~" told by their number: Home, Insert, Delete, End,
// Page Up, Page Down (with the rxvt forms 7 and 8 of Home and End), F1 to
// F12.
constexpr KeyCode kByNumber[] = {
    {1, 71},  {2, 82},  {3, 83},  {4, 79},  {5, 73},   {6, 81},   {7, 71},
    {8, 79},  {11, 59}, {12, 60}, {13, 61}, {14, 62},  {15, 63},  {17, 64},
    {18, 65}, {19, 66}, {20, 67}, {21, 68}, {23, 133}, {24, 134},
};

// PC scan code of the key whose CSI or SS3 sequence ends in `finalByte`
// with `number` as its first parameter (-1: none).
int ScanCode(int finalByte, int number) {
  if (finalByte == '~') {
    for (const KeyCode& k : kByNumber) {
      if (k.key == number) return k.scanCode;
    }
    return kUnknownScanCode;
  }
  for (const KeyCode& k : kByFinalByte) {
    if (k.key == finalByte) return k.scanCode;
  }
  return kUnknownScanCode;
}

bool IsUtf8Continuation(int byte) { return byte >= 0x80 && byte <= 0xBF; }

// Bytes that follow a UTF-8 lead byte; 0 for a byte that leads nothing.
int Utf8Continuations(int byte) {
  if (byte >= 0xC2 && byte <= 0xDF) return 1;
  if (byte >= 0xE0 && byte <= 0xEF) return 2;
  if (byte >= 0xF0 && byte <= 0xF4) return 3;
  return 0;
}

}  // namespace

KeyInput::KeyInput(int fd) : fd_(fd), terminal_(::isatty(fd) == 1) {}

KeyInput::~KeyInput() = default;

int KeyInput::Fill() {
  if (ended_) return 0;
  char chunk[4096];
  for (;;) {
    const ssize_t n = ::read(fd_, chunk, sizeof chunk);
    if (n > 0) {
      buffer_.erase(0, pos_);
      pos_ = 0;
      buffer_.append(chunk, static_cast<std::size_t>(n));
      return 1;
    }
    if (n == 0) {
      ended_ = true;
      return 0;
    }
    if (errno == EINTR) continue;
    // No standard input at all, or a terminal that has gone away: the
    // input has ended.
    if (errno == EBADF || (terminal_ && errno == EIO)) {
      ended_ = true;
      return 0;
    }
    return StatusFromErrno(errno);
  }
}

bool KeyInput::WaitForByte(int timeoutMs) {
  if (pos_ < buffer_.size()) return true;
  if (ended_) return false;
  if (timeoutMs >= 0) {
    pollfd ready{fd_, POLLIN, 0};
    int n;
    do {
      n = ::poll(&ready, 1, timeoutMs);
    } while (n < 0 && errno == EINTR);
    if (n <= 0) return false;
  }
  return Fill() == 1;
}

int KeyInput::TakeByte() { return static_cast<unsigned char>(buffer_[pos_++]); }

int KeyInput::PeekByte() const { return static_cast<unsigned char>(buffer_[pos_]); }

int KeyInput::ReadLine(std::string& line) {
  line.clear();
  for (;;) {
    const std::size_t lf = buffer_.find('\n', pos_);
    if (lf != std::string::npos) {
      line.assign(buffer_, pos_, lf - pos_);
      pos_ = lf + 1;
      return 0;
    }
    const int r = Fill();
    if (r == 1) continue;
    if (r != 0) return r;
    if (pos_ < buffer_.size()) {  // a last line without line end
      line.assign(buffer_, pos_, std::string::npos);
      pos_ = buffer_.size();
      return 0;
    }
    return -1;
  }
}

int KeyInput::ReadKeyByte() {
  if (heldScanCode_ >= 0) {
    const int scanCode = heldScanCode_;
    heldScanCode_ = -1;
    return scanCode;
  }
  if (terminal_) return ReadTerminalKey();
  if (!WaitForByte(-1)) return -1;
  return TakeByte();
}

int KeyInput::ExtendedKey(int scanCode) {
  heldScanCode_ = scanCode;
  return 0;
}

int KeyInput::ReadTerminalKey() {
  RawMode raw(fd_);
  if (!WaitForByte(-1)) return -1;
  const int byte = TakeByte();
  if (byte == kEscape) return DecodeEscape();
  if (byte == 0) return ExtendedKey(3);  // Ctrl-@, 0 and 3 on the PC keyboard
  // The rest of a UTF-8 character belongs to this key.
  for (int rest = Utf8Continuations(byte); rest > 0; --rest) {
    if (!WaitForByte(kSequenceWaitMs) || !IsUtf8Continuation(PeekByte())) break;
    TakeByte();
  }
  return byte;
}

int KeyInput::DecodeEscape() {
  // Escape alone, or Escape followed by a key that starts no sequence (the
  // key stays for the next read).
  if (!WaitForByte(kSequenceWaitMs)) return kEscape;
  const int introducer = PeekByte();
  if (introducer != '[' && introducer != 'O') return kEscape;
  TakeByte();
  // The Linux console sends F1 to F5 as ESC [ [ A to E.
  if (introducer == '[' && WaitForByte(kSequenceWaitMs) && PeekByte() == '[') {
    TakeByte();
    if (!WaitForByte(kSequenceWaitMs)) return ExtendedKey(kUnknownScanCode);
    const int letter = TakeByte();
    return ExtendedKey(letter >= 'A' && letter <= 'E' ? 59 + (letter - 'A') : kUnknownScanCode);
  }
  // Parameter bytes (the first number counts, modifiers after ";" do not),
  // intermediate bytes, then the final byte.
  int number = -1;
  bool firstParameter = true;
  for (int count = 0; count < kMaxSequenceBytes; ++count) {
    if (!WaitForByte(kSequenceWaitMs)) break;
    const int b = PeekByte();
    if (b < 0x20 || b > 0x7E) break;  // not part of a sequence: left for the next key
    TakeByte();
    if (b >= '0' && b <= '9') {
      if (firstParameter && number < 1000) number = (number < 0 ? 0 : number * 10) + (b - '0');
    } else if (b == ';' || b == ':') {
      firstParameter = false;
    } else if (b >= 0x40) {
      return ExtendedKey(ScanCode(b, number));
    }
  }
  return ExtendedKey(kUnknownScanCode);
}

}  // namespace velor
