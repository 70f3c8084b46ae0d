// A font name as GeoWorks stores it: a field of 20 bytes in the GeoWorks
// character set that ends at its first zero byte. GeosName gives it in code
// page 437.
#ifndef VELOR_GEOS_GEOS_NAME_H_
#define VELOR_GEOS_GEOS_NAME_H_

#include <cstddef>
#include <cstdint>
#include <string>

namespace velor {

inline constexpr std::size_t kGeosNameWidth = 20;

// The name in the `width` bytes at `field`, up to the first zero byte,
// translated to code page 437.
std::string GeosName(const std::uint8_t* field, std::size_t width);

// Translates the first `count` bytes of `text` in place from the GeoWorks
// character set to code page 437 (Cp437OfGeos: the same character, else
// the nearest, else "?"); each byte is translated at most once.
void TranslateGeosText(std::size_t count, char* text);

}  // namespace velor

#endif  // VELOR_GEOS_GEOS_NAME_H_
