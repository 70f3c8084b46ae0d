// Packed DOS dates and times and the values of the after, before and on
// switches: the two parsers (ParseDate, ParseTime), today and yesterday from
// the platform's date, the value grammar of a date switch
// (ParseDateSwitchValue), the finalisation of the three bounds and the keys
// (date x 100000 + time, in 64 bits, so that dates of 2044 and later, whose
// packed date has its top bit set, order after all earlier ones) by which
// files are compared with the bounds.
#ifndef VELOR_CMDLINE_DATE_TIME_H_
#define VELOR_CMDLINE_DATE_TIME_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "cmdline/options.h"
#include "platform/platform.h"

namespace velor {

// The text of one switch argument after its leading "/", upper-cased, at
// most 127 characters. Positions count from 1; every position outside
// 1..length() reads as NUL, so a parser never reads past the text.
class SwitchText {
 public:
  static constexpr std::size_t kCapacity = 127;

  SwitchText() = default;
  // Takes `text` as it is (cut after kCapacity characters). The command line
  // evaluation hands it the upper-cased switch characters.
  explicit SwitchText(std::string_view text);

  char At(std::size_t pos) const { return pos >= 1 && pos <= length_ ? bytes_[pos - 1] : '\0'; }
  std::size_t length() const { return length_; }

 private:
  char bytes_[kCapacity] = {};
  std::size_t length_ = 0;
};

// A calendar day: day, month, year - 1900 (94 for 1994, 126 for 2026) and
// its packed DOS date.
struct CalendarDay {
  int day = 0;
  int month = 0;
  int year = 0;
  std::uint16_t dosDate = 0;
};

// A time of day and its packed DOS time; `end` is the position ParseTime
// consumed up to.
struct ClockTime {
  int hour = 0;
  int minute = 0;
  int second = 0;
  std::int32_t dosTime = 0;
  std::size_t end = 0;
};

// Packs a day of a year given as year - 1900.
std::uint16_t PackDosDate(int year, int month, int day);
// Packs a time; the seconds are kept in two-second steps.
constexpr std::int32_t PackDosTime(int hour, int minute, int second) {
  return hour * 2048 + minute * 32 + second / 2;
}

// Reads a date d.m.yy, dd.m.yy, d.mm.yy or dd.mm.yy from `text` (at most
// 12 characters; positions past its end read as NUL): two-digit years 80 to
// 99 are 1980 to 1999, 00 to 79 are 2000 to 2079; the year may also be
// given with four digits, 1980 to 2107. `date.year` counts from 1900 (105
// for 2005). Returns 0, or 10 (no "." after the day), 11 (day outside
// 1-31), 20 (no "." after the month), 21 (month outside 1-12), 30 (fewer
// than two year digits) or 31 (the year is no two digits and no four-digit
// year of that range). Day and month digits are not checked to be digits:
// such a character counts as its code minus the code of "0".
int ParseDate(std::string_view text, CalendarDay& date);

// True when `digits` are four digits.
bool AreFourDigits(std::string_view digits);
// True when `digits` are four digits that give a year from 1980 to 2107.
bool IsFourDigitYear(std::string_view digits);

// Reads a time from position `start` of `text`: h:mm or hh:mm up to the end
// of the text, or h:mm:ss, hh:mm:ss, h:m:ss, hh:m:ss anywhere. Returns 0
// with `time.end` set to the text's length (a time ending in minutes) or to
// the position right after the seconds; or 1 (fewer than four characters),
// 10 (no ":" after the hour), 11 (hour outside 0-23), 2 (fewer than two
// characters for the minutes), 21 (minute outside 0-59, at the end), 20 (no
// ":" after the minute), 24 (minute outside 0-59, seconds follow), 22 (fewer
// than two characters for the seconds) or 31 (second outside 0-59).
int ParseTime(const SwitchText& text, std::size_t start, ClockTime& time);

// Today from the platform's date.
CalendarDay GetToday(Platform& platform);
// Today (`today` set) or the day before today.
CalendarDay GetTodayOrYesterday(Platform& platform, bool today);

// The time a bound has when its value gives none.
inline constexpr std::int32_t kNoTime = -1;
inline constexpr std::int32_t kAfterDefaultTime = 0;       // 00:00:00
inline constexpr std::int32_t kBeforeDefaultTime = 49021;  // 23:59:59
inline constexpr std::int32_t kOnDefaultTime = kNoTime;    // the whole day

enum class DateValueStatus { kOk, kDateError, kTimeError };

// A date switch value: the bound's date and time and the last position of
// the switch text that the value consumed.
struct DateValue {
  std::uint16_t date = 0;
  std::int32_t time = 0;
  std::size_t lastConsumed = 0;
};

// Reads the value of the date switch whose letter stands at `pos` of `text`
// (the value starts at pos + 2, after the ":"): a keyword for today (TOD...,
// HEU...) or yesterday (YEST., GEST.), which occupies five positions; or a
// date with two "." and/or a time with ":", found by scanning at most 17
// characters up to the first "/". A value without a date is today; a value
// without a time gets `defaultTime`. A value that holds neither consumes
// nothing after the ":".
DateValueStatus ParseDateSwitchValue(const SwitchText& text, std::size_t pos,
                                     std::int32_t defaultTime, Platform& platform,
                                     DateValue& value);

struct DateKeys {
  std::int64_t after = 0;
  std::int64_t before = 0;
  std::int64_t on = 0;
};

// Without any date switch, or with the all-dates switch, every file passes:
// an after bound of date 0 and time 0 and no before or on bound.
void FinaliseBounds(RunOptions& options);

// The keys of the bounds; the on key leaves out a time of kNoTime.
DateKeys FormKeys(const RunOptions& options);

// The key of a file's packed date and time.
constexpr std::int64_t FileKey(std::uint16_t date, std::int64_t time) {
  return static_cast<std::int64_t>(date) * 100000 + time;
}

}  // namespace velor

#endif  // VELOR_CMDLINE_DATE_TIME_H_
