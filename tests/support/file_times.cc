/*
 * Turns local calendar fields into a timestamp, using the process's time zone, and stamps such
 * times onto files.
 */
#include "support/file_times.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace velor::testing {

std::time_t LocalTime(int year, int month, int day, int hour, int minute, int second) {
  std::tm local{};
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  local.tm_hour = hour;
  local.tm_min = minute;
  local.tm_sec = second;
  // Negative, so mktime works out daylight saving itself; 0 would put summer times an hour off.
  local.tm_isdst = -1;
  return std::mktime(&local);
}

bool SetModified(const std::string& hostPath, std::time_t when) {
  // The first element is the access time, which is overwritten too.
  const timespec times[2] = {{when, 0}, {when, 0}};
  return ::utimensat(AT_FDCWD, hostPath.c_str(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

}  // namespace velor::testing
