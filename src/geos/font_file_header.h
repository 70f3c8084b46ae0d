// The header of a GeoWorks font file (.FNT): the signature "BSWF", then the
// font's identifier, its maker and its name of up to 20 bytes in the
// GeoWorks character set. ParseFontFileHeader reads those facts.
#ifndef VELOR_GEOS_FONT_FILE_HEADER_H_
#define VELOR_GEOS_FONT_FILE_HEADER_H_

#include <cstddef>
#include <cstdint>
#include <string>

namespace velor {

// The bytes of the header that hold the facts.
inline constexpr std::size_t kFontFileHeaderSize = 33;

struct FontFileHeader {
  std::uint16_t id = 0;
  std::uint16_t maker = 0;
  std::string name;  // up to the first zero byte, translated to code page 437
};

// False when `size` is below kFontFileHeaderSize or the signature is not
// "BSWF".
bool ParseFontFileHeader(const std::uint8_t* data, std::size_t size, FontFileHeader& header);

}  // namespace velor

#endif  // VELOR_GEOS_FONT_FILE_HEADER_H_
