// The platform of the system the program runs on, and the program's
// arguments as that system delivers them, so that the program's entry point
// needs to know nothing of the system.
#ifndef VELOR_PLATFORM_HOST_PLATFORM_H_
#define VELOR_PLATFORM_HOST_PLATFORM_H_

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace velor {

// The real platform of this system, using the process's standard handles,
// working directory and console.
std::unique_ptr<Platform> MakeHostPlatform();

// The program's arguments after the program name, in code page 437.
std::vector<std::string> HostArguments(int argc, char** argv);

// Writes `bytes` on the process's standard error as they are, for a report
// made before any platform could be made (the memory ran out).
void WriteStartFailure(std::string_view bytes);

}  // namespace velor

#endif  // VELOR_PLATFORM_HOST_PLATFORM_H_
