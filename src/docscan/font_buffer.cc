#include "docscan/font_buffer.h"

namespace velor {

int LoadFontBuffer(Platform&, Console&, std::string_view, FontBufferTable& table) {
  // The font buffer reader is not built yet: no installed fonts.
  table.count = 0;
  return 0;
}

}  // namespace velor
