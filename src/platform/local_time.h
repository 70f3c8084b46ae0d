// The host's local time: how far it lies from UTC at a moment, by the
// time-zone rules the C library has (TZ, or the system's zone). Dates
// packed as DOS packs them are local times, so seconds since 1970 in UTC
// from an archive become DOS dates by this offset, as the dates of host
// files do.
#ifndef VELOR_PLATFORM_LOCAL_TIME_H_
#define VELOR_PLATFORM_LOCAL_TIME_H_

#include <cstdint>

namespace velor {

// Seconds to add to `utcSeconds` (since 1970) for the local time then:
// 3600 for Central European winter time, 0 for UTC or when the moment
// cannot be converted.
std::int64_t LocalUtcOffset(std::int64_t utcSeconds);

}  // namespace velor

#endif  // VELOR_PLATFORM_LOCAL_TIME_H_
