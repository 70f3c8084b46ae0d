// KeyInput reads the program's standard input: whole lines for the answers
// to prompts, and single keys for the pauses of the pager. Both share one
// buffer, so that piped input is consumed in order whichever way it is read.
// When standard input is a terminal, a key is read without echo and an
// extended key (cursor, editing and function keys) arrives as 0 followed by
// its PC scan code; otherwise a key is the next byte of the input.
#ifndef VELOR_PLATFORM_KEY_INPUT_H_
#define VELOR_PLATFORM_KEY_INPUT_H_

#include <string>

namespace velor {

class KeyInput {
 public:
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
  int Fill();  // reads more input into buffer_; 1 read, 0 end, else status

  int fd_;
  std::string buffer_;
  std::size_t pos_ = 0;
  bool ended_ = false;
};

}  // namespace velor

#endif  // VELOR_PLATFORM_KEY_INPUT_H_
