#include "cmdline/date_time.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "support/test_platform.h"

namespace velor {
namespace {

using testing::TestPlatform;

// A packed date as year-month-day, decoded from its bit fields.
std::string DateText(std::uint16_t date) {
  char text[16];
  // Packed 7233 gives 7233 >> 9 = 14, hence 1994, then month 2 and day 1.
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", (date >> 9) + 1980, (date >> 5) & 15,
                date & 31);
  return text;
}

// A packed time as hh:mm:ss, or "day" for no time.
std::string TimeText(std::int32_t time) {
  // Handled first because the bits of -1 would otherwise decode to 62 seconds.
  if (time == kNoTime) return "day";
  char text[16];
  // The seconds come back even: 49021, packed from 23:59:59, reads 23:59:58.
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", time >> 11, (time >> 5) & 63, (time & 31) * 2);
  return text;
}

TEST(ParseDate, AcceptsTheFourFormsAndPacksThem) {
  // The year runs from 1900 but its packed field from 1980, so 1994 is 94 in one and 14 in the
  // other. The packed values are spelled out, so that an error in PackDosDate shows.
  struct Case {
    std::string_view text;
    int day, month, year;
    std::uint16_t packed;
  };
  const Case cases[] = {
      {"1.2.94", 1, 2, 94, 14 * 512 + 2 * 32 + 1},
      {"01.02.94", 1, 2, 94, 14 * 512 + 2 * 32 + 1},
      {"9.11.80", 9, 11, 80, 0 * 512 + 11 * 32 + 9},
      {"31.12.99", 31, 12, 99, 19 * 512 + 12 * 32 + 31},
      // The day is not compared with the length of the month.
      {"31.2.94", 31, 2, 94, 14 * 512 + 2 * 32 + 31},
      // Characters after the two year digits are not looked at.
      {"1.2.945", 1, 2, 94, 14 * 512 + 2 * 32 + 1},
      // Years after 1999: two digits up to 79, four digits up to 2107.
      {"1.1.00", 1, 1, 100, 20 * 512 + 1 * 32 + 1},
      {"31.12.79", 31, 12, 179, 99 * 512 + 12 * 32 + 31},
      {"01.02.2005", 1, 2, 105, 25 * 512 + 2 * 32 + 1},
      {"31.12.2107", 31, 12, 207, 127 * 512 + 12 * 32 + 31},
  };
  for (const Case& c : cases) {
    CalendarDay date;
    ASSERT_EQ(ParseDate(c.text, date), 0) << c.text;
    EXPECT_EQ(date.day, c.day) << c.text;
    EXPECT_EQ(date.month, c.month) << c.text;
    EXPECT_EQ(date.year, c.year) << c.text;
    EXPECT_EQ(date.dosDate, c.packed) << c.text;
  }
}

TEST(ParseDate, ReportsEachFaultWithItsCode) {
  struct Case {
    std::string_view text;
    int code;
  };
  // A text has to pass the checks before the one it is meant to fail. In "123.1.94" the first "."
  // is at position 4, where no day can end, which gives 10 rather than 11.
  const Case cases[] = {
      {"", 10},        {"123.1.94", 10}, {"1-2.94", 10},   {"0.1.94", 11},
      {"32.1.94", 11}, {"1.2-94", 20},   {"1.123.94", 20}, {"1.0.94", 21},
      {"1.13.94", 21}, {"1.2.", 30},     {"1.2.9", 30},    {"1.1.x9", 31},
  };
  for (const Case& c : cases) {
    CalendarDay date;
    EXPECT_EQ(ParseDate(c.text, date), c.code) << c.text;
  }
}

TEST(ParseTime, AcceptsItsFormsAndTellsWhereTheyEnd) {
  struct Case {
    std::string_view text;
    std::size_t start;
    int hour, minute, second;
    std::size_t end;
  };
  // The end means two things: "14:30" gives 5, its last character, while "14:30:10" has eight
  // characters and gives 9, the position after them.
  const Case cases[] = {
      {"14:30", 1, 14, 30, 0, 5},
      {"9:05", 1, 9, 5, 0, 4},
      {"14:30:10", 1, 14, 30, 10, 9},
      {"1:2:03", 1, 1, 2, 3, 7},
      {"14:5:00", 1, 14, 5, 0, 8},
      // Seconds may be followed by anything; the time ends right after them.
      {"23:59:59/S", 1, 23, 59, 59, 9},
      {"N:00:00", 3, 0, 0, 0, 7},
  };
  for (const Case& c : cases) {
    ClockTime time;
    ASSERT_EQ(ParseTime(SwitchText(c.text), c.start, time), 0) << c.text;
    EXPECT_EQ(time.hour, c.hour) << c.text;
    EXPECT_EQ(time.minute, c.minute) << c.text;
    EXPECT_EQ(time.second, c.second) << c.text;
    EXPECT_EQ(time.end, c.end) << c.text;
    EXPECT_EQ(time.dosTime, c.hour * 2048 + c.minute * 32 + c.second / 2) << c.text;
  }
  ClockTime last;
  ASSERT_EQ(ParseTime(SwitchText("23:59:59"), 1, last), 0);
  // 23 * 2048 + 59 * 32 + 29 = 49021, the number kBeforeDefaultTime holds as a literal.
  EXPECT_EQ(last.dosTime, 49021);
}

TEST(ParseTime, ReportsEachFaultWithItsCode) {
  struct Case {
    std::string_view text;
    std::size_t start;
    int code;
  };
  // "1:3" is too short for any time and gives 1, while "14:3" has four characters and fails only
  // at its minutes with 2. Minutes without seconds must end the text, so "14:30/S" is searched for
  // a second ":" and gives 20.
  const Case cases[] = {
      {"1:3", 1, 1},
      {"", 1, 1},
      {"N:1:3", 3, 1},
      {"143:0", 1, 10},
      {"24:00", 1, 11},
      {"14:3", 1, 2},
      {"14:60", 1, 21},
      {"14:300:00", 1, 20},
      {"14:30/S", 1, 20},
      {"14:60:00", 1, 24},
      {"14:30:5", 1, 22},
      {"14:30:60", 1, 31},
      // A start past the end of the text.
      {"N:1.2.94:", 10, 1},
  };
  for (const Case& c : cases) {
    ClockTime time;
    EXPECT_EQ(ParseTime(SwitchText(c.text), c.start, time), c.code) << c.text;
  }
}

TEST(TodayOrYesterday, StepsBackOverMonthAndYearEnds) {
  struct Case {
    int year, month, day;
    bool today;
    std::string_view expected;
  };
  // 1 January 2026 borrows twice: day 0 leads to month 0, which becomes December of the year
  // before. The 2044 row crosses the point where the packed date's top bit changes.
  const Case cases[] = {
      {2026, 12, 22, true, "2026-12-22"},
      {2026, 12, 22, false, "2026-12-21"},
      {2026, 1, 1, false, "2025-12-31"},
      {2024, 3, 1, false, "2024-02-29"},
      {2023, 3, 1, false, "2023-02-28"},
      {2000, 3, 1, false, "2000-02-29"},
      {2026, 5, 1, false, "2026-04-30"},
      {2026, 8, 1, false, "2026-07-31"},
      {2026, 10, 1, false, "2026-09-30"},
      {2044, 1, 1, false, "2043-12-31"},
      // 2100 is no leap year.
      {2100, 3, 1, false, "2100-02-28"},
  };
  for (const Case& c : cases) {
    TestPlatform platform;
    platform.year = c.year;
    platform.month = c.month;
    platform.day = c.day;
    const CalendarDay date = GetTodayOrYesterday(platform, c.today);
    EXPECT_EQ(DateText(date.dosDate), c.expected) << c.year << "-" << c.month << "-" << c.day;
    // DateText sees only the packed date, so the separate year field is checked too; both have to
    // follow the borrow.
    EXPECT_EQ(date.year + 1900, std::stoi(std::string(c.expected.substr(0, 4))));
  }
  TestPlatform platform;
  const CalendarDay today = GetToday(platform);
  EXPECT_EQ(today.day, 22);
  EXPECT_EQ(today.month, 12);
  EXPECT_EQ(today.year, 126);
  EXPECT_EQ(today.dosDate, 46 * 512 + 12 * 32 + 22);
}

// Values are read from a switch text whose letter stands at position 1.
TEST(DateSwitchValue, ReadsDatesTimesAndKeywords) {
  struct Case {
    std::string_view text;
    std::int32_t defaultTime;
    std::string_view date;
    std::string_view time;
    std::size_t lastConsumed;
  };
  const Case cases[] = {
      {"N:1.2.94", kAfterDefaultTime, "1994-02-01", "00:00:00", 8},
      {"V:1.2.94", kBeforeDefaultTime, "1994-02-01", "23:59:58", 8},
      {"A:1.2.94", kOnDefaultTime, "1994-02-01", "day", 8},
      {"N:01.02.94-14:30", 0, "1994-02-01", "14:30:00", 16},
      {"N:01.02.94_14:30:10", 0, "1994-02-01", "14:30:10", 20},
      {"N:1.2.94-14:30:00/S", 0, "1994-02-01", "14:30:00", 18},
      {"N:1.2.94/S", 0, "1994-02-01", "00:00:00", 8},
      // The date text ends two characters after its second ".".
      {"N:1.2.94S", 0, "1994-02-01", "00:00:00", 8},
      {"N:14:30", 0, "2026-12-22", "14:30:00", 7},
      {"A:9:15:00", kOnDefaultTime, "2026-12-22", "09:15:00", 10},
      // Nothing to read: today, and nothing consumed after the ":".
      {"N:", 0, "2026-12-22", "00:00:00", 2},
      {"N:XYZ", 0, "2026-12-22", "00:00:00", 2},
      {"N:/14:30", 0, "2026-12-22", "00:00:00", 2},
      {"N:1.2.3.4", 0, "2026-12-22", "00:00:00", 2},
      // A ":" beyond the 17 scanned characters is not seen.
      {"N:12345678901234567:0", 0, "2026-12-22", "00:00:00", 2},
      // Keywords take five positions, whatever the last ones hold; the
      // whole keyword as the help shows it takes all its letters.
      {"N:HEUTE", 0, "2026-12-22", "00:00:00", 7},
      {"V:TODAY", kBeforeDefaultTime, "2026-12-22", "23:59:58", 7},
      {"N:HEU", 0, "2026-12-22", "00:00:00", 7},
      {"N:GEST", 0, "2026-12-21", "00:00:00", 7},
      {"N:YESTE", 0, "2026-12-21", "00:00:00", 7},
      {"N:YESTERDAY", 0, "2026-12-21", "00:00:00", 11},
      {"A:GESTERN", kOnDefaultTime, "2026-12-21", "day", 9},
      {"A:GESTERNX", kOnDefaultTime, "2026-12-21", "day", 9},
  };
  for (const Case& c : cases) {
    TestPlatform platform;
    DateValue value;
    ASSERT_EQ(ParseDateSwitchValue(SwitchText(c.text), 1, c.defaultTime, platform, value),
              DateValueStatus::kOk)
        << c.text;
    EXPECT_EQ(DateText(value.date), c.date) << c.text;
    EXPECT_EQ(TimeText(value.time), c.time) << c.text;
    EXPECT_EQ(value.lastConsumed, c.lastConsumed) << c.text;
  }
}

TEST(DateSwitchValue, TellsDateErrorsFromTimeErrors) {
  struct Case {
    std::string_view text;
    DateValueStatus status;
  };
  const Case cases[] = {
      {"N:1.1.00", DateValueStatus::kOk},
      {"N:1.2.", DateValueStatus::kDateError},
      {"N:1.2.1994", DateValueStatus::kOk},
      // Four digits are a year: one a DOS date cannot hold is a bad date.
      {"N:1.1.2107", DateValueStatus::kOk},
      {"N:1.1.2108", DateValueStatus::kDateError},
      {"N:1.1.1979", DateValueStatus::kDateError},
      // Date texts of more than 12 characters (15 and 13).
      {"N:1234567890.1.94", DateValueStatus::kDateError},
      {"N:1.23456789.94", DateValueStatus::kDateError},
      {"N:01.02.94-14:30/S", DateValueStatus::kTimeError},
      {"N:01.02.94-14:5", DateValueStatus::kTimeError},
      {"N:1.2.94:", DateValueStatus::kTimeError},
      {"N:12:00/S", DateValueStatus::kTimeError},
      {"N:25:00", DateValueStatus::kTimeError},
      // A ":" at the last scanned position is seen.
      {"N:1234567890123456:0", DateValueStatus::kTimeError},
      // A bad date is reported before the time is looked at.
      {"N:1.13.94-25:00", DateValueStatus::kDateError},
  };
  for (const Case& c : cases) {
    TestPlatform platform;
    DateValue value;
    EXPECT_EQ(ParseDateSwitchValue(SwitchText(c.text), 1, 0, platform, value), c.status) << c.text;
  }
}

// Moments across the years where a 32-bit key (2022) or a signed 16-bit
// date (2044) would overflow keep their order.
TEST(DateKeys, OrderMomentsAcrossTheOverflowYears) {
  struct Moment {
    int year, month, day, hour, minute, second;
  };
  // The key of 1 January 2022 is 21537 * 100000 = 2153700000, just over the largest signed 32-bit
  // number, 2147483647. The two moments of that day lie two seconds apart, the smallest step a
  // packed time can show.
  const Moment moments[] = {
      {1980, 1, 1, 0, 0, 0}, {1994, 2, 1, 23, 59, 58}, {2021, 12, 31, 23, 59, 58},
      {2022, 1, 1, 0, 0, 0}, {2022, 1, 1, 0, 0, 2},    {2043, 12, 31, 23, 59, 58},
      {2044, 1, 1, 0, 0, 0}, {2044, 6, 15, 12, 0, 0},  {2107, 12, 31, 23, 59, 58},
  };
  std::int64_t previous = -1;
  for (const Moment& m : moments) {
    const std::int64_t key = FileKey(PackDosDate(m.year - 1900, m.month, m.day),
                                     PackDosTime(m.hour, m.minute, m.second));
    EXPECT_GT(key, previous) << m.year << "-" << m.month << "-" << m.day;
    previous = key;
  }
  // Both largest 16-bit values together still fit, and 100000 exceeds 65535, so such a time can
  // never spill into the next date.
  EXPECT_EQ(FileKey(0xFFFF, 0xFFFF), std::int64_t{65535} * 100000 + 65535);
}

TEST(DateKeys, AnAfterBoundOfToday2044KeepsTodaysFiles) {
  TestPlatform platform;
  platform.year = 2044;
  platform.month = 6;
  platform.day = 15;
  RunOptions options;
  DateValue value;
  ASSERT_EQ(ParseDateSwitchValue(SwitchText("N:HEUTE"), 1, kAfterDefaultTime, platform, value),
            DateValueStatus::kOk);
  options.after = {true, value.date, value.time};
  // The test needs a date with its top bit set; this one is 64 * 512 + 6 * 32 + 15 = 32975.
  ASSERT_GE(value.date, 0x8000);
  FinaliseBounds(options);
  const DateKeys keys = FormKeys(options);
  EXPECT_GE(FileKey(value.date, PackDosTime(12, 0, 0)), keys.after);
  // Year 143 is 2043: the last moment before 2044 must stay below the bound. A signed 16-bit date
  // would put 2044 below it.
  EXPECT_LT(FileKey(PackDosDate(143, 12, 31), PackDosTime(23, 59, 58)), keys.after);
}

TEST(DateKeys, FormsEachBoundsKey) {
  RunOptions options;
  const std::uint16_t day2022 = PackDosDate(122, 3, 4);
  const std::uint16_t day2044 = PackDosDate(144, 3, 4);
  options.after = {true, day2022, PackDosTime(8, 0, 0)};
  options.before = {true, day2044, kBeforeDefaultTime};
  options.on = {true, day2044, kNoTime};
  DateKeys keys = FormKeys(options);
  EXPECT_EQ(keys.after, std::int64_t{day2022} * 100000 + 8 * 2048);
  EXPECT_EQ(keys.before, std::int64_t{day2044} * 100000 + 49021);
  // Same key as midnight: no time adds 0, not -1.
  EXPECT_EQ(keys.on, std::int64_t{day2044} * 100000);
  options.on.time = PackDosTime(10, 30, 0);
  // Keys are plain numbers, so a changed bound needs a new FormKeys call.
  keys = FormKeys(options);
  EXPECT_EQ(keys.on, std::int64_t{day2044} * 100000 + 10 * 2048 + 30 * 32);
}

TEST(FinaliseBounds, OpensTheFilterOnlyWithoutBoundsOrWithAllDates) {
  const std::uint16_t day = PackDosDate(94, 2, 1);
  // No bound: every file passes.
  RunOptions none;
  FinaliseBounds(none);
  EXPECT_TRUE(none.after.set);
  EXPECT_EQ(none.after.date, 0);
  EXPECT_EQ(none.after.time, 0);
  EXPECT_FALSE(none.before.set);
  EXPECT_FALSE(none.on.set);

  // A bound given stays as it is.
  RunOptions before;
  before.before = {true, day, kBeforeDefaultTime};
  FinaliseBounds(before);
  EXPECT_FALSE(before.after.set);
  EXPECT_TRUE(before.before.set);
  EXPECT_EQ(before.before.date, day);

  // All dates wins over every bound, also over a time of the after bound,
  // so that even a file of date 0 passes.
  RunOptions all;
  all.allDates = true;
  all.after = {true, day, PackDosTime(14, 30, 0)};
  all.before = {true, day, kBeforeDefaultTime};
  all.on = {true, day, kNoTime};
  FinaliseBounds(all);
  EXPECT_TRUE(all.after.set);
  EXPECT_FALSE(all.before.set);
  EXPECT_FALSE(all.on.set);
  // Had the time 14:30 survived, the after key would be 29632 and a file with date 0 and time 0
  // would fall below it.
  EXPECT_LE(FormKeys(all).after, FileKey(0, 0));
}

}  // namespace
}  // namespace velor
