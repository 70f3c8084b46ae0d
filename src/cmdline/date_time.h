// Packed DOS dates and times, the values of the after, before and on
// switches, today and yesterday from the platform's date, and the keys
// (date x 100000 + time, in 64 bits) by which files are compared with the
// bounds.
#ifndef VELOR_CMDLINE_DATE_TIME_H_
#define VELOR_CMDLINE_DATE_TIME_H_

#include <cstdint>

#include "cmdline/options.h"

namespace velor {

struct DateKeys {
  std::int64_t after = 0;
  std::int64_t before = 0;
  std::int64_t on = 0;
};

// Without any date switch, or with the all-dates switch, every file passes:
// an after bound of date 0 and no before or on bound.
void FinaliseBounds(RunOptions& options);

// The keys of the bounds.
DateKeys FormKeys(const RunOptions& options);

// The key of a file's packed date and time.
constexpr std::int64_t FileKey(std::uint16_t date, std::int64_t time) {
  return static_cast<std::int64_t>(date) * 100000 + time;
}

}  // namespace velor

#endif  // VELOR_CMDLINE_DATE_TIME_H_
