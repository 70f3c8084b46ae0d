// Console text is what a record shows on a terminal. Bytes below 0x20 and
// 0x7F are characters of code page 437 too (a DOS screen showed 0x1B as an
// arrow, 0x07 as a bullet); on a terminal they would instead be commands
// (escape sequences, bells, line moves). These functions turn every such
// byte of a text (TAB too, but in the program's own texts) into a
// character that only shows, whatever the text's character set.
#ifndef VELOR_PLATFORM_CONSOLE_TEXT_H_
#define VELOR_PLATFORM_CONSOLE_TEXT_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace velor {

// Appends `bytes`, text in the character set `set`, to `out` as UTF-8:
// control bytes as the code page characters they stand for and NUL as a
// blank. Host text is read as UTF-8: an ill-formed sequence shows as
// U+FFFD, and so does a C1 control character.
void AppendTextAsUtf8(std::string& out, std::string_view bytes, TextSet set);

// Appends `bytes`, text in the character set `set`, to `out` in code page
// 437: GeoWorks text as the nearest code page characters, host text that
// is UTF-8 (`hostUtf8`) character by character ("?" for a character the
// code page lacks and for an ill-formed sequence), the rest as it is.
// Control bytes stay as they are.
void AppendTextAsCp437(std::string& out, std::string_view bytes, TextSet set, bool hostUtf8);

// Appends code page 437 `bytes`, text of the set `set`, to `out` for a
// terminal that shows code page bytes as they are: NUL becomes a blank and
// every other control byte a "?", since such a terminal has no character
// of its own for them; so does each byte that opens an 8-bit control
// sequence there (0x90, 0x98, 0x9B, 0x9D, 0x9E, 0x9F: DCS, SOS, CSI, OSC,
// PM, APC).
void AppendTextAsBytes(std::string& out, std::string_view bytes, TextSet set);

// True when `bytes` holds a byte that AppendTextAsBytes changes.
bool HasControlBytes(std::string_view bytes, TextSet set);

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
