// File times on Windows. A local date and time becomes a file time the way
// the system turns file times into local ones (FileTimeToLocalFileTime
// applies today's offset from UTC to every date), so that a file stamped
// here shows the stamped time in the program's listing.
#include <windows.h>

#include "support/file_times.h"

namespace velor::testing {

namespace {

// 100-nanosecond ticks from 1601 to 1970.
constexpr std::int64_t kEpochTicks = 116444736000000000;
constexpr std::int64_t kTicksPerSecond = 10000000;

std::wstring WideFromUtf8(const std::string& utf8) {
  const int n =
      ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
  if (n > 0) {
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  }
  return out;
}

}  // namespace

std::time_t LocalTime(int year, int month, int day, int hour, int minute, int second) {
  SYSTEMTIME local{};
  local.wYear = static_cast<WORD>(year);
  local.wMonth = static_cast<WORD>(month);
  local.wDay = static_cast<WORD>(day);
  local.wHour = static_cast<WORD>(hour);
  local.wMinute = static_cast<WORD>(minute);
  local.wSecond = static_cast<WORD>(second);
  FILETIME localFile;
  FILETIME utc;
  if (!::SystemTimeToFileTime(&local, &localFile) || !::LocalFileTimeToFileTime(&localFile, &utc)) {
    return -1;
  }
  const std::int64_t ticks =
      (static_cast<std::int64_t>(utc.dwHighDateTime) << 32) | utc.dwLowDateTime;
  return static_cast<std::time_t>((ticks - kEpochTicks) / kTicksPerSecond);
}

bool SetModified(const std::string& hostPath, std::time_t when) {
  const std::int64_t ticks = static_cast<std::int64_t>(when) * kTicksPerSecond + kEpochTicks;
  FILETIME written;
  written.dwLowDateTime = static_cast<DWORD>(ticks & 0xFFFFFFFF);
  written.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  HANDLE h =
      ::CreateFileW(WideFromUtf8(hostPath).c_str(), FILE_WRITE_ATTRIBUTES,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  const bool ok = ::SetFileTime(h, nullptr, nullptr, &written) != 0;
  ::CloseHandle(h);
  return ok;
}

}  // namespace velor::testing
