// The GeoWorks directory comes from the settings file VELOR.INI beside the
// program. LoadGeosConfiguration reads it, loads the installed fonts from
// below that directory and, while no fonts are found there, asks the user
// for the directory and rewrites the settings file.
//
// The settings file is a DOS text file. Lines whose first non-blank
// character is ";" are comments; the first other line decides: it holds the
// key GEOSPATH (any case), then "=", then the directory. Blanks between the
// key and "=", right after "=" and at the end of the line are not part of
// the directory; blanks inside it are, so that a host directory such as
// "/home/alice/GeoWorks Ensemble" keeps its name.
#ifndef VELOR_CONFIG_SETTINGS_H_
#define VELOR_CONFIG_SETTINGS_H_

#include <string_view>

#include "base/fixed_text.h"
#include "base/language.h"
#include "console/record.h"
#include "fonts/inventory.h"
#include "platform/platform.h"

namespace velor {

enum class ConfigResult {
  kLoaded,      // the fonts were loaded (or another status accepted)
  kInputEnded,  // the user's input ended at the prompt
  kFailed,      // the settings file could not be used; the fatal report is written
};

// The five lines LoadGeosConfiguration writes; the last is the key line,
// completed by the directory.
inline constexpr std::string_view kSettingsFrame = ";---------------------------------;";
inline constexpr std::string_view kSettingsTitle = "; This is VELOR.INI               ;";
inline constexpr std::string_view kSettingsNote = "; GEOSPATH = GeoWorks directory   ;";
inline constexpr std::string_view kSettingsKeyLine = "geospath = ";
// The file beside the settings file that takes the five lines before it
// replaces the settings file.
inline constexpr std::string_view kSettingsTemporaryName = "VELOR.$$$";

// The directory a settings line names: blank unless the line (already
// upper-cased) holds GEOSPATH and an "=" after it.
void GeosPathFromLine(std::string_view line, PathText& geosPath);

// Reads `geosPath` from the settings file, creating the file empty when it
// is missing. Returns 0, or the status of a failure to create or read it,
// after the fatal report has been written.
int ReadSettingsFile(Platform& platform, Console& console, std::string_view settingsPath,
                     PathText& geosPath);

// Replaces the settings file's content with the five lines that name
// `geosPath`: they are written to a temporary file beside it, which then
// takes its place, so that a failed write leaves the old content whole.
// Where no file can be made beside it, or it cannot be replaced, it is
// rewritten in place. A settings file that cannot be written is never
// replaced. Returns 0, or the status of the failure after the fatal report.
int WriteSettingsFile(Platform& platform, Console& console, std::string_view settingsPath,
                      std::string_view geosPath);

// Reads the settings file and loads `inventory` with the fonts installed
// below the directory it names; while that directory holds neither a font
// cache nor a font file, prompts for the directory on the console device in
// `language` and rewrites the settings file. `geosPath` holds the directory
// the fonts were loaded from.
ConfigResult LoadGeosConfiguration(Platform& platform, Console& console,
                                   std::string_view settingsPath, Language language,
                                   FontInventory& inventory, PathText& geosPath);

}  // namespace velor

#endif  // VELOR_CONFIG_SETTINGS_H_
