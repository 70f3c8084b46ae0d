// The GeoWorks directory comes from the settings file VELOR.INI beside the
// program. LoadGeosConfiguration reads it, loads the installed fonts from
// below that directory and, while the font buffer file is not found there,
// asks the user for the directory and rewrites the settings file.
#ifndef VELOR_CONFIG_SETTINGS_H_
#define VELOR_CONFIG_SETTINGS_H_

#include <string_view>

#include "console/fixed_text.h"
#include "console/record.h"
#include "docscan/font_tables.h"
#include "driver/language.h"
#include "platform/platform.h"

namespace velor {

enum class ConfigResult {
  kLoaded,      // the font buffer file was read (or another status accepted)
  kInputEnded,  // the user's input ended at the prompt
  kFailed,      // the settings file could not be used; the fatal report is written
};

ConfigResult LoadGeosConfiguration(Platform& platform, Console& console,
                                   std::string_view settingsPath,
                                   Language language, FontBufferTable& table,
                                   PathText& geosPath);

}  // namespace velor

#endif  // VELOR_CONFIG_SETTINGS_H_
