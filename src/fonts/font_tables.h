// The two font tables a report classifies identifiers against: the fonts
// installed in GeoWorks (FontBufferTable, from the font buffer file) and the
// font database beside the program (FontDatabaseTable, names beginning with
// "*"). Lookups take the first entry with an identifier.
#ifndef VELOR_FONTS_FONT_TABLES_H_
#define VELOR_FONTS_FONT_TABLES_H_

#include <cstdint>

#include "base/fixed_text.h"

namespace velor {

struct FontBufferTable {
  std::uint16_t* ids = nullptr;
  FixedText<16>* names = nullptr;
  int capacity = 0;
  int count = 0;
};

struct FontDatabaseTable {
  std::uint16_t* ids = nullptr;
  FixedText<17>* names = nullptr;
  int capacity = 0;
  int count = 0;
};

}  // namespace velor

#endif  // VELOR_FONTS_FONT_TABLES_H_
