#include <windows.h>

#include <algorithm>

#include "platform/host_platform.h"
#include "platform/windows_platform.h"

namespace velor {

std::unique_ptr<Platform> MakeHostPlatform() { return std::make_unique<WindowsPlatform>(); }

// The C runtime's argv holds the arguments in the ANSI code page, which
// loses characters; the wide command line holds them all.
std::vector<std::string> HostArguments(int, char**) { return WindowsArguments(); }

void WriteStartFailure(std::string_view bytes) {
  const HANDLE handle = ::GetStdHandle(STD_ERROR_HANDLE);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return;
  while (!bytes.empty()) {
    DWORD written = 0;
    const DWORD size = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 20));
    if (!::WriteFile(handle, bytes.data(), size, &written, nullptr) || written == 0) return;
    bytes.remove_prefix(written);
  }
}

}  // namespace velor
