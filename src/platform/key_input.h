// KeyInput reads the program's standard input: whole lines for the answers
// to prompts, and single keys for the pauses of the pager. Both share one
// buffer, so that input is consumed in order whichever way it is read.
//
// When standard input is not a terminal, a key is the next byte of the
// input. When it is a terminal, lines are read in the terminal's normal
// (echoing, line-edited) mode, and each key is read in raw mode: no echo,
// no line editing, no signals from the keyboard, so that Ctrl-C arrives as
// the byte 3. The terminal's settings are put back after every key, and
// also when a signal ends the program while it waits for one. A key comes
// out the way DOS direct console input delivers it: the escape sequences
// of cursor, editing and function keys as 0 followed by the PC scan code,
// Escape alone (no sequence following within a short wait) as 27, a
// multi-byte UTF-8 character as its first byte alone, and the NUL of
// Ctrl-@ as 0 followed by 3, as on the PC keyboard.
#ifndef VELOR_PLATFORM_KEY_INPUT_H_
#define VELOR_PLATFORM_KEY_INPUT_H_

#include <cstddef>
#include <string>

namespace velor {

class KeyInput {
 public:
  // How long a byte that may continue an escape sequence or a UTF-8
  // character is waited for.
  static constexpr int kSequenceWaitMs = 100;

  explicit KeyInput(int fd = 0);
  ~KeyInput();
  KeyInput(const KeyInput&) = delete;
  KeyInput& operator=(const KeyInput&) = delete;

  // One line without its line end (LF; a CR before it is kept for the
  // caller). Returns 0, -1 at the end of the input, or a failure status.
  int ReadLine(std::string& line);
  // The next key byte (0 to 255), or -1 at the end of the input.
  int ReadKeyByte();

 private:
  int Fill();                       // reads more input; 1 read, 0 end, else status
  bool WaitForByte(int timeoutMs);  // true when a byte is buffered within the wait
  int TakeByte();                   // the next buffered byte, consumed
  int PeekByte() const;             // the next buffered byte, left in place
  int ReadTerminalKey();            // one key in raw mode, as DOS delivers it
  int DecodeEscape();               // after ESC: 27, or 0 with the scan code held back
  int ExtendedKey(int scanCode);    // returns 0 and holds `scanCode` for the next call

  int fd_;
  bool terminal_ = false;
  std::string buffer_;
  std::size_t pos_ = 0;
  bool ended_ = false;
  int heldScanCode_ = -1;  // second byte of an extended key, not yet delivered
};

}  // namespace velor

#endif  // VELOR_PLATFORM_KEY_INPUT_H_
