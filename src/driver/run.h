// Run is one whole run of the program, from the command line to the end:
// it obtains the work tables, evaluates the command line, loads the font
// database and the installed fonts, resolves the start directory and walks
// the selected files, writing the report of every GeoWorks document.
#ifndef VELOR_DRIVER_RUN_H_
#define VELOR_DRIVER_RUN_H_

#include <string>
#include <vector>

#include "platform/platform.h"

namespace velor {

// The program version shown in the help screen's header.
inline constexpr float kProgramVersion = 1.0f;

// Runs the program with `arguments` (without the program path) and returns
// the exit status: 0 for a finished run, help, a stop at a pause or the end
// of input at the settings prompt; 1 for a run ended by a failure.
int Run(Platform& platform, const std::vector<std::string>& arguments);

}  // namespace velor

#endif  // VELOR_DRIVER_RUN_H_
