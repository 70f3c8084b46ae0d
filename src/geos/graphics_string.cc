#include "geos/graphics_string.h"

namespace velor {

bool IsTextField(ByteView element) {
  if (element.size < kTextFieldHeaderSize || element.data[0] != kOpDrawTextField) return false;
  // The runs share out the field's characters and fill the element exactly.
  std::size_t left = LoadWord(element.data + 1);
  std::size_t at = kTextFieldHeaderSize;
  while (left > 0) {
    if (element.size - at < kTextFieldRunSize) return false;
    const std::size_t count = LoadWord(element.data + at);
    if (count == 0 || count > left || count > element.size - at - kTextFieldRunSize) return false;
    left -= count;
    at += kTextFieldRunSize + count;
  }
  return at == element.size;
}

}  // namespace velor
