#include "config/settings.h"

#include "docscan/font_buffer.h"

namespace velor {

ConfigResult LoadGeosConfiguration(Platform& platform, Console& console,
                                   std::string_view, Language,
                                   FontBufferTable& table, PathText& geosPath) {
  // The settings file is not read yet: the GeoWorks directory is blank.
  geosPath.Clear();
  LoadFontBuffer(platform, console, geosPath.Trimmed(), table);
  return ConfigResult::kLoaded;
}

}  // namespace velor
