#include "geos/geos_name.h"

#include "docscan/document.h"

namespace velor {

std::string GeosName(const std::uint8_t* field, std::size_t width) {
  std::size_t length = 0;
  while (length < width && field[length] != 0) ++length;
  std::string name(reinterpret_cast<const char*>(field), length);
  TranslateGeosText(name.size(), name.data());
  return name;
}

}  // namespace velor
