/*
 * Creates the POSIX platform and copies the arguments after the program name.
 */
#include "platform/host_platform.h"
#include "platform/posix_platform.h"

namespace velor {

std::unique_ptr<Platform> MakeHostPlatform() { return std::make_unique<PosixPlatform>(); }

std::vector<std::string> HostArguments(int argc, char** argv) {
  // With argc 0 the range below would run backwards.
  if (argc <= 1) return {};
  return std::vector<std::string>(argv + 1, argv + argc);
}

}  // namespace velor
