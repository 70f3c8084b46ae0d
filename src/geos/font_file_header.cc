/*
 * Decodes the fixed-offset header of a font file from bytes in memory, leaving the output
 * untouched unless length and signature both pass.
 */
#include "geos/font_file_header.h"

#include "geos/geos_name.h"

namespace velor {

bool ParseFontFileHeader(const std::uint8_t* data, std::size_t size, FontFileHeader& header) {
  constexpr std::size_t kIdOffset = 8;
  constexpr std::size_t kMakerOffset = 10;
  constexpr std::size_t kNameOffset = 13;
  // The name field ends at 13 + 20 = 33, so this one check covers every read below.
  if (size < kFontFileHeaderSize) return false;
  if (data[0] != 'B' || data[1] != 'S' || data[2] != 'W' || data[3] != 'F') return false;
  header.id = static_cast<std::uint16_t>(data[kIdOffset] | data[kIdOffset + 1] << 8);
  header.maker = static_cast<std::uint16_t>(data[kMakerOffset] | data[kMakerOffset + 1] << 8);
  header.name = GeosName(data + kNameOffset, kGeosNameWidth);
  return true;
}

}  // namespace velor
