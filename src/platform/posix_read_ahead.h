// The reading ahead of the POSIX platform: ReadAhead (read_ahead.h) with
// the files opened, read and closed by POSIX calls, and the processors a
// control group's CPU quota leaves the process.
#ifndef VELOR_PLATFORM_POSIX_READ_AHEAD_H_
#define VELOR_PLATFORM_POSIX_READ_AHEAD_H_

#include <string_view>

#include "platform/read_ahead.h"

namespace velor {

// The processors a quota in the form of cgroup v2's cpu.max ("200000
// 100000": quota and period in microseconds) gives, rounded up; 0 for no
// quota ("max ...") or a text of another form.
unsigned ProcessorsOfQuota(std::string_view cpuMax);

}  // namespace velor

#endif  // VELOR_PLATFORM_POSIX_READ_AHEAD_H_
