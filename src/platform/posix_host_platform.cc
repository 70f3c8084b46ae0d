#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/host_platform.h"
#include "platform/posix_platform.h"

namespace velor {

std::unique_ptr<Platform> MakeHostPlatform() {
  // Without TZ the C library looks at /etc/localtime again at every
  // conversion of a local time (libarchive makes one or two for each ZIP
  // entry it passes); naming the same zone explicitly has it read once.
  if (std::getenv("TZ") == nullptr) ::setenv("TZ", ":/etc/localtime", 0);
  return std::make_unique<PosixPlatform>();
}

std::vector<std::string> HostArguments(int argc, char** argv) {
  // With argc 0 the range below would run backwards.
  if (argc <= 1) return {};
  return std::vector<std::string>(argv + 1, argv + argc);
}

void WriteStartFailure(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(2, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

}  // namespace velor
