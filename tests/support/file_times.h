// Helpers that give fixture files the modification times and packed DOS
// dates a test needs: set a file's time from a local date and time, and
// pack a date and time the way DOS does.
#ifndef VELOR_TESTS_SUPPORT_FILE_TIMES_H_
#define VELOR_TESTS_SUPPORT_FILE_TIMES_H_

#include <cstdint>
#include <ctime>
#include <string>

namespace velor::testing {

// The seconds since the epoch of a local date and time.
std::time_t LocalTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);

// Sets the modification time of the host file `hostPath` (a link itself,
// not its target); false when that fails.
bool SetModified(const std::string& hostPath, std::time_t when);

// Packed DOS date and time.
constexpr std::uint16_t DosDate(int year, int month, int day) {
  return static_cast<std::uint16_t>(((year - 1980) << 9) | (month << 5) | day);
}
constexpr std::uint16_t DosTime(int hour, int minute, int second) {
  return static_cast<std::uint16_t>((hour << 11) | (minute << 5) | (second / 2));
}

}  // namespace velor::testing

#endif  // VELOR_TESTS_SUPPORT_FILE_TIMES_H_
