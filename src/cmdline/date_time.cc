/*
 * Turns the text behind a date switch into packed DOS dates and times, and those into the keys for
 * comparing file dates. ParseDateSwitchValue is the entry: it recognises a keyword or finds where
 * date and time begin, hands the pieces to ParseDate and ParseTime, and reports the last position
 * it used so that switch reading can go on behind it. Text positions count from 1 and years from
 * 1900 throughout. Once all switches are read, FinaliseBounds must run before FormKeys, because it
 * may replace the bounds the keys are formed from.
 */
#include "cmdline/date_time.h"

#include <algorithm>
#include <cstring>

namespace velor {

namespace {

// The value of a character taken as a digit: its code minus the code of "0".
int Digit(char c) { return static_cast<unsigned char>(c) - '0'; }

// Character `pos` (from 1) of `text`; NUL past its end.
char CharAt(std::string_view text, std::size_t pos) {
  return pos >= 1 && pos <= text.size() ? text[pos - 1] : '\0';
}

bool IsLeapYear(int fullYear) {
  return (fullYear % 4 == 0 && fullYear % 100 != 0) || fullYear % 400 == 0;
}

// `year` counts from 1900, so 200 means 2100, which is no leap year. Only the step back to
// yesterday uses this; ParseDate does not check the day against its month.
int DaysInMonth(int month, int year) {
  switch (month) {
    case 2:
      return IsLeapYear(year + 1900) ? 29 : 28;
    case 4:
    case 6:
    case 9:
    case 11:
      return 30;
    default:
      return 31;
  }
}

}  // namespace

SwitchText::SwitchText(std::string_view text) {
  length_ = std::min(text.size(), kCapacity);
  // An empty view may hold a null pointer, which memcpy must not get even for zero bytes.
  if (length_ > 0) std::memcpy(bytes_, text.data(), length_);
}

// Seven bits of year from 1980, four of month, five of day: 1 February 1994 gives 14 * 512 + 2 *
// 32 + 1 = 7233. Years outside 80 to 207 do not fit.
std::uint16_t PackDosDate(int year, int month, int day) {
  return static_cast<std::uint16_t>((year - 80) * 512 + month * 32 + day);
}

// Returns 0, or a code whose tens digit names the failing part: 1 day, 2 month, 3 year. `p` is the
// position where the next part starts. `date` is written only on success.
int ParseDate(std::string_view text, CalendarDay& date) {
  const std::size_t n = text.size();
  std::size_t p = 0;
  int day = 0;
  if (CharAt(text, 3) == '.') {
    day = 10 * Digit(CharAt(text, 1)) + Digit(CharAt(text, 2));
    p = 4;
  } else if (CharAt(text, 2) == '.') {
    day = Digit(CharAt(text, 1));
    p = 3;
  } else {
    return 10;
  }
  // The month is not known yet, so 31.2.94 passes and is packed as it stands.
  if (day < 1 || day > 31) return 11;

  int month = 0;
  if (CharAt(text, p + 2) == '.') {
    month = 10 * Digit(CharAt(text, p)) + Digit(CharAt(text, p + 1));
    p += 3;
  } else if (CharAt(text, p + 1) == '.') {
    month = Digit(CharAt(text, p));
    p += 2;
  } else {
    return 20;
  }
  if (month < 1 || month > 12) return 21;

  if (p + 1 > n) return 30;
  // Two digits: 80 to 99 are 1980 to 1999, 00 to 79 are 2000 to 2079. Four
  // digits: 1980 to 2107, all a packed DOS date holds. The year is kept
  // counted from 1900.
  int year = 0;
  // Four digits are tried first; otherwise 1994 would be read as 19 and become 2019.
  if (p + 3 <= n && AreFourDigits(text.substr(p - 1, 4))) {
    if (!IsFourDigitYear(text.substr(p - 1, 4))) return 31;
    year = 1000 * Digit(CharAt(text, p)) + 100 * Digit(CharAt(text, p + 1)) +
           10 * Digit(CharAt(text, p + 2)) + Digit(CharAt(text, p + 3)) - 1900;
  } else {
    const char tens = CharAt(text, p);
    const char ones = CharAt(text, p + 1);
    if (tens < '0' || tens > '9' || ones < '0' || ones > '9') return 31;
    year = 10 * Digit(tens) + Digit(ones);
    if (year < 80) year += 100;
  }

  date.day = day;
  date.month = month;
  date.year = year;
  date.dosDate = PackDosDate(year, month, day);
  return 0;
}

bool AreFourDigits(std::string_view digits) {
  if (digits.size() != 4) return false;
  for (const char c : digits) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

bool IsFourDigitYear(std::string_view digits) {
  if (digits.size() != 4) return false;
  int year = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return false;
    year = 10 * year + (c - '0');
  }
  return year >= 1980 && year <= 2107;
}

// Accepts H:MM or HH:MM only where the text ends there; with anything behind the minutes, ":" and
// two characters of seconds must follow. Failure returns a nonzero code and leaves `time` at its
// defaults.
int ParseTime(const SwitchText& text, std::size_t start, ClockTime& time) {
  const std::size_t m = text.length();
  time = ClockTime();
  if (start + 3 > m) return 1;

  std::size_t p = start;
  int hour = 0;
  if (text.At(p + 2) == ':') {
    hour = 10 * Digit(text.At(p)) + Digit(text.At(p + 1));
    p += 3;
  } else if (text.At(p + 1) == ':') {
    hour = Digit(text.At(p));
    p += 2;
  } else {
    return 10;
  }
  if (hour < 0 || hour > 23) return 11;

  if (m < p + 1) return 2;
  int minute = 0;
  int second = 0;
  std::size_t end = 0;
  if (m < p + 2) {
    // Exactly two characters remain: the minutes end the text.
    minute = 10 * Digit(text.At(p)) + Digit(text.At(p + 1));
    if (minute < 0 || minute > 59) return 21;
    end = m;
  } else {
    if (text.At(p + 2) == ':') {
      minute = 10 * Digit(text.At(p)) + Digit(text.At(p + 1));
      p += 3;
    } else if (text.At(p + 1) == ':') {
      minute = Digit(text.At(p));
      p += 2;
    } else {
      return 20;
    }
    if (minute < 0 || minute > 59) return 24;
    if (m <= p) return 22;
    second = 10 * Digit(text.At(p)) + Digit(text.At(p + 1));
    p += 2;
    if (second < 0 || second > 59) return 31;
    // `p` is already one past the seconds, so the separator there counts as consumed. At the end
    // of the text this makes `end` one more than the length.
    end = p;
  }

  time.hour = hour;
  time.minute = minute;
  time.second = second;
  time.dosTime = PackDosTime(hour, minute, second);
  time.end = end;
  return 0;
}

CalendarDay GetToday(Platform& platform) {
  int fullYear = 0;
  int month = 0;
  int day = 0;
  platform.GetDate(fullYear, month, day);
  CalendarDay today;
  today.day = day;
  today.month = month;
  today.year = fullYear - 1900;
  today.dosDate = PackDosDate(today.year, month, day);
  return today;
}

CalendarDay GetTodayOrYesterday(Platform& platform, bool today) {
  CalendarDay date = GetToday(platform);
  if (today) return date;
  --date.day;
  // The month must change before its length is looked up: 1 March 2024 becomes day 0, then 29
  // February; 1 January becomes 31 December of the year before.
  if (date.day < 1) {
    --date.month;
    if (date.month < 1) {
      date.month = 12;
      --date.year;
    }
    date.day = DaysInMonth(date.month, date.year);
  }
  date.dosDate = PackDosDate(date.year, date.month, date.day);
  return date;
}

// `pos` is the switch letter and `pos` + 1 the ":", which is not checked here. `defaultTime` stays
// in force unless a time is given.
DateValueStatus ParseDateSwitchValue(const SwitchText& text, std::size_t pos,
                                     std::int32_t defaultTime, Platform& platform,
                                     DateValue& value) {
  const std::size_t m = text.length();
  const std::size_t v = pos + 2;
  value = DateValue();
  value.time = defaultTime;

  // A keyword occupies five positions, whatever stands in the last ones.
  const auto follows = [&](std::size_t at, std::string_view word) {
    for (std::size_t i = 0; i < word.size(); ++i) {
      if (text.At(at + i) != word[i]) return false;
    }
    return true;
  };
  const bool yesterday = (text.At(v) == 'Y' || text.At(v) == 'G') && follows(v + 1, "EST");
  const bool today = !yesterday && (follows(v, "TOD") || follows(v, "HEU"));
  if (yesterday || today) {
    value.date = GetTodayOrYesterday(platform, today).dosDate;
    value.lastConsumed = v + 4;
    // The whole keyword as the help shows it is one word too.
    for (std::string_view word : {std::string_view("YESTERDAY"), std::string_view("GESTERN")}) {
      if (follows(v, word)) value.lastConsumed = v + word.size() - 1;
    }
    return DateValueStatus::kOk;
  }

  // Two "." make a date, a ":" a time; the scan stops at the next switch.
  int dots = 0;
  int colons = 0;
  std::size_t secondDot = 0;
  // Seventeen positions are enough to reach the first ":" even after a full date such as
  // 01.02.1994-14:30.
  const std::size_t scanEnd = std::min(v + 16, m);
  for (std::size_t i = v; i <= scanEnd; ++i) {
    const char c = text.At(i);
    // In /N:1.1.94/V:2.2.94 the dots of the second date must not count for the first.
    if (c == '/') break;
    if (c == '.' && ++dots == 2) secondDot = i;
    if (c == ':') ++colons;
  }

  std::size_t timeStart = v;
  if (dots == 2) {
    // A four-digit year takes two more positions than a two-digit one.
    char yearDigits[4];
    for (std::size_t i = 0; i < 4; ++i) yearDigits[i] = text.At(secondDot + 1 + i);
    // Four digits are a four-digit year, also one outside the range a DOS
    // date holds: ParseDate then rejects it as a date.
    const std::size_t yearWidth =
        secondDot + 4 <= m && AreFourDigits(std::string_view(yearDigits, 4)) ? 4 : 2;
    const std::size_t dateEnd = std::min(secondDot + yearWidth, m);
    const std::size_t dateLength = dateEnd - v + 1;
    // Keeps the copy below within `dateText`; the longest regular form, 01.02.1994, takes 10.
    if (dateLength > 12) return DateValueStatus::kDateError;
    char dateText[12];
    for (std::size_t i = 0; i < dateLength; ++i) dateText[i] = text.At(v + i);
    CalendarDay date;
    if (ParseDate(std::string_view(dateText, dateLength), date) != 0) {
      return DateValueStatus::kDateError;
    }
    value.date = date.dosDate;
    value.lastConsumed = dateEnd;
    // One separator of any kind follows the year.
    timeStart = secondDot + yearWidth + 2;
  } else {
    value.date = GetToday(platform).dosDate;
    // Only the ":" is consumed, so other text is read as switches next: /N:XYZ goes on with X. A
    // time found below moves this on.
    value.lastConsumed = pos + 1;
  }

  if (colons > 0) {
    ClockTime time;
    if (ParseTime(text, timeStart, time) != 0) return DateValueStatus::kTimeError;
    value.time = time.dosTime;
    // In /N:1.2.94-10:00:00\S the time starts at 11 and ends at 19, the "\", so S at 20 is read
    // next.
    value.lastConsumed = time.end;
  }
  return DateValueStatus::kOk;
}

// Without a date switch, or with `allDates` overriding those given, the only bound left is an
// after bound of zero.
void FinaliseBounds(RunOptions& options) {
  if ((!options.after.set && !options.before.set && !options.on.set) || options.allDates) {
    // A time left from an after value would still keep out files of date 0.
    options.after.set = true;
    options.after.date = 0;
    options.after.time = 0;
    options.before.set = false;
    options.on.set = false;
  }
}

// Keys are formed for unset bounds too, so the `set` flags still decide which of them count.
DateKeys FormKeys(const RunOptions& options) {
  DateKeys keys;
  keys.after = FileKey(options.after.date, options.after.time);
  keys.before = FileKey(options.before.date, options.before.time);
  // kNoTime is a marker and no time, so it must not enter the key. The key alone cannot tell it
  // from midnight; `options.on.time` can.
  keys.on = FileKey(options.on.date, options.on.time == kNoTime ? 0 : options.on.time);
  return keys;
}

}  // namespace velor
