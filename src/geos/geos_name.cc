/*
 * Copies a fixed-width name up to its first zero and translates the copy, leaving the field
 * unchanged.
 */
#include "geos/geos_name.h"

#include "base/char_sets.h"

namespace velor {

void TranslateGeosText(std::size_t count, char* text) {
  for (std::size_t i = 0; i < count; ++i) {
    // Without the cast, 0x9F would be negative where char is signed.
    text[i] = Cp437OfGeos(static_cast<unsigned char>(text[i]));
  }
}

std::string GeosName(const std::uint8_t* field, std::size_t width) {
  std::size_t length = 0;
  while (length < width && field[length] != 0) ++length;
  std::string name(reinterpret_cast<const char*>(field), length);
  TranslateGeosText(name.size(), name.data());
  return name;
}

}  // namespace velor
