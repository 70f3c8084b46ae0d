// The fonts a graphics string element sets or draws with. A graphics string
// is a sequence of drawing operations, each an opcode and its arguments;
// three of them name a font: set font (opcode 132, the font at +4), set text
// attributes (131, a 24-byte attribute record with the font at +15), and
// draw text field (62: a 14-byte header that gives the number of
// characters, then runs of {character count, 24-byte attribute record} each
// followed by its characters, the font at +16 of each run). An element
// counts only when its size is exactly what its opcode's layout says, so
// that other data is not taken for a font.
#ifndef VELOR_GEOS_GRAPHICS_STRING_H_
#define VELOR_GEOS_GRAPHICS_STRING_H_

#include <cstddef>
#include <cstdint>

#include "geos/lmem_heap.h"

namespace velor {

inline constexpr std::uint8_t kOpSetFont = 132;
inline constexpr std::uint8_t kOpSetTextAttr = 131;
inline constexpr std::uint8_t kOpDrawTextField = 62;

inline constexpr std::size_t kSetFontSize = 6;
inline constexpr std::size_t kSetTextAttrSize = 25;
inline constexpr std::size_t kTextFieldHeaderSize = 15;  // the opcode and the header
inline constexpr std::size_t kTextAttrSize = 24;
inline constexpr std::size_t kTextFieldRunSize = 2 + kTextAttrSize;

// True when `element` is a well-formed draw-text-field element.
bool IsTextField(ByteView element);

// Calls `take(field)` for each font field `element` holds, in order, with
// a pointer to the field's two bytes (the identifier, low byte first).
template <typename Take>
void ForEachGStringFontField(ByteView element, Take&& take) {
  if (element.size == 0) return;
  const std::uint8_t* e = element.data;
  switch (e[0]) {
    case kOpSetFont:
      if (element.size == kSetFontSize) take(e + 4);
      break;
    case kOpSetTextAttr:
      if (element.size == kSetTextAttrSize) take(e + 15);
      break;
    case kOpDrawTextField:
      if (IsTextField(element)) {
        for (std::size_t at = kTextFieldHeaderSize; at < element.size;
             at += kTextFieldRunSize + LoadWord(e + at)) {
          take(e + at + 16);
        }
      }
      break;
    default:
      break;
  }
}

// Calls `take(fontId)` for each font `element` names, in order (zeros
// included; the caller drops them).
template <typename Take>
void ForEachGStringFont(ByteView element, Take&& take) {
  ForEachGStringFontField(element, [&take](const std::uint8_t* field) { take(LoadWord(field)); });
}

}  // namespace velor

#endif  // VELOR_GEOS_GRAPHICS_STRING_H_
