/*
 * Breaks the moment into local calendar fields, then derives the offset from them.
 */
#include "platform/local_time.h"

#include <ctime>

namespace velor {

std::int64_t LocalUtcOffset(std::int64_t utcSeconds) {
  const auto when = static_cast<std::time_t>(utcSeconds);
  std::tm local{};
#if defined(_WIN32)
  if (localtime_s(&local, &when) != 0) return 0;
  // Local fields read as if UTC: 02:00 local at 00:00 UTC leaves a difference of 7200.
  const std::time_t asUtc = _mkgmtime(&local);
  return asUtc == static_cast<std::time_t>(-1) ? 0 : static_cast<std::int64_t>(asUtc) - utcSeconds;
#else
  if (localtime_r(&when, &local) == nullptr) return 0;
  return local.tm_gmtoff;
#endif
}

}  // namespace velor
