// Console text is what a record shows on a terminal. Bytes below 0x20 and
// 0x7F are characters of code page 437 too (a DOS screen showed 0x1B as an
// arrow, 0x07 as a bullet); on a terminal they would instead be commands
// (escape sequences, bells, line moves). These functions turn every such
// byte of a text, TAB excepted, into a character that only shows.
#ifndef VELOR_PLATFORM_CONSOLE_TEXT_H_
#define VELOR_PLATFORM_CONSOLE_TEXT_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace velor {

// Appends `bytes` (code page 437) to `out` as UTF-8, control bytes as the
// code page characters they stand for and NUL as a blank.
void AppendTextAsUtf8(std::string& out, std::string_view bytes);

// Appends `bytes` to `out` for a terminal that shows code page bytes as
// they are: NUL becomes a blank and every other control byte a "?", since
// such a terminal has no character of its own for them.
void AppendTextAsBytes(std::string& out, std::string_view bytes);

// True when `bytes` holds a byte that the functions above change.
bool HasControlBytes(std::string_view bytes);

// Turns console output into plain lines for files and pipes that asked for
// UTF-8: CR LF becomes LF and the blanks at the end of a line are left out.
// Blanks and a CR are held back until the next byte shows whether the line
// goes on, so the output may arrive in any pieces.
class PlainLines {
 public:
  // Appends `data` to `out` in the plain-lines form.
  void Append(std::string& out, std::string_view data);

 private:
  std::size_t heldBlanks_ = 0;
  bool heldCr_ = false;
};

}  // namespace velor

#endif  // VELOR_PLATFORM_CONSOLE_TEXT_H_
