#include "platform/host_platform.h"
#include "platform/windows_platform.h"

namespace velor {

std::unique_ptr<Platform> MakeHostPlatform() { return std::make_unique<WindowsPlatform>(); }

// The C runtime's argv holds the arguments in the ANSI code page, which
// loses characters; the wide command line holds them all.
std::vector<std::string> HostArguments(int, char**) { return WindowsArguments(); }

}  // namespace velor
