#include "platform/local_time.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

namespace velor {
namespace {

// Sets TZ for the test and puts the old value back.
class ZoneOf {
 public:
  explicit ZoneOf(const char* zone) {
    const char* old = std::getenv("TZ");
    had_ = old != nullptr;
    if (had_) old_ = old;
    Set(zone);
  }
  ~ZoneOf() { Set(had_ ? old_.c_str() : nullptr); }

 private:
  static void Set(const char* zone) {
#if defined(_WIN32)
    _putenv_s("TZ", zone != nullptr ? zone : "");
    _tzset();
#else
    if (zone != nullptr) {
      ::setenv("TZ", zone, 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
#endif
  }
  bool had_ = false;
  std::string old_;
};

// The offset follows the zone's rules at the moment asked for: winter and
// summer time apart, none in UTC.
TEST(LocalTime, TheOffsetIsTheZonesAtThatMoment) {
  constexpr std::int64_t kJanuary = 763640430 - 60 * 86400;  // 13 January 1994
  constexpr std::int64_t kJuly = 763640430 + 120 * 86400;    // 12 July 1994
  {
    ZoneOf zone("UTC0");
    EXPECT_EQ(LocalUtcOffset(kJanuary), 0);
    EXPECT_EQ(LocalUtcOffset(kJuly), 0);
  }
#if !defined(_WIN32)
  // A POSIX rule, so that no zone files are needed.
  ZoneOf zone("CET-1CEST,M3.5.0,M10.5.0/3");
  EXPECT_EQ(LocalUtcOffset(kJanuary), 3600);
  EXPECT_EQ(LocalUtcOffset(kJuly), 7200);
#endif
}

}  // namespace
}  // namespace velor
