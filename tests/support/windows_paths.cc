/*
 * Asks Windows for path texts and reshapes them for the tests. Each such query goes through Call,
 * where an empty string stands for failure, and the callers turn that into a fallback or an empty
 * result. NewTemporaryDirectory creates its directory under the one TemporaryDirectory returns.
 */
#include "support/windows_paths.h"

#include <windows.h>

#include <cwchar>

#include "base/char_sets.h"
#include "platform/dos_names.h"

namespace velor::testing {

namespace {

// The text a path service writes, sized by a first call.
template <typename Service>
std::wstring Call(Service service) {
  // Without a buffer the service returns the size including the terminating NUL; a successful
  // second call returns the length without it. A second result that is not smaller than the buffer
  // means the text no longer fits.
  DWORD n = service(nullptr, 0);
  if (n == 0) return std::wstring();
  std::wstring out(n, L'\0');
  n = service(out.data(), n);
  if (n == 0 || n >= out.size()) return std::wstring();
  out.resize(n);
  return out;
}

}  // namespace

std::filesystem::path TemporaryDirectory() {
  std::wstring temporary =
      Call([](wchar_t* buffer, DWORD size) { return ::GetTempPathW(size, buffer); });
  const std::wstring longForm = Call([&](wchar_t* buffer, DWORD size) {
    return ::GetLongPathNameW(temporary.c_str(), buffer, size);
  });
  if (!longForm.empty()) temporary = longForm;
  while (temporary.size() > 3 && (temporary.back() == L'\\' || temporary.back() == L'/')) {
    temporary.pop_back();
  }
  return std::filesystem::path(temporary);
}

std::filesystem::path NewTemporaryDirectory() {
  const std::filesystem::path base = TemporaryDirectory();
  for (unsigned n = static_cast<unsigned>(::GetCurrentProcessId()) * 7919u;; ++n) {
    wchar_t name[16];
    std::swprintf(name, 16, L"V%07X", n & 0xFFFFFFFu);
    const std::filesystem::path directory = base / name;
    if (::CreateDirectoryW(directory.c_str(), nullptr)) return directory;
    // A taken name leads on to the next number; another error ends the search.
    if (::GetLastError() != ERROR_ALREADY_EXISTS) return std::filesystem::path();
  }
}

std::string DosShortPath(const std::filesystem::path& path) {
  const std::wstring host = path.wstring();
  const std::wstring shortPath = Call(
      [&](wchar_t* buffer, DWORD size) { return ::GetShortPathNameW(host.c_str(), buffer, size); });
  std::string dos;
  if (shortPath.empty() ||
      !dosnames::Cp437FromUtf16(std::u16string(shortPath.begin(), shortPath.end()), dos)) {
    return std::string();
  }
  for (char& c : dos) c = c == '/' ? '\\' : DosUpper(c);
  return dos;
}

}  // namespace velor::testing
