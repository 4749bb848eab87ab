// Automation dates and the calendar functions the reports use.
#include "automation/calendar.h"

#include <gtest/gtest.h>

#include "automation/error.h"

namespace tally {
namespace {

TEST(DateSerial, CountsDaysFrom18991230) {
  struct Case {
    int y, m, d;
    double serial;
  };
  // Day 0 is 1899-12-30 and earlier days are negative. The last two rows are the ends of the
  // range, years 9999 and 100.
  const Case cases[] = {
      {1899, 12, 30, 0},   {1899, 12, 31, 1},       {1900, 1, 1, 2},
      {1899, 12, 29, -1},  {2024, 1, 26, 45317},    {2000, 2, 29, 36585},
      {1970, 1, 1, 25569}, {9999, 12, 31, 2958465}, {100, 1, 1, -657434},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MakeDate(c.y, c.m, c.d).serial, c.serial) << c.y << "-" << c.m << "-" << c.d;
    // The same table is read backwards, so both directions must agree.
    EXPECT_EQ(ToCivil(Date{c.serial}), (CivilDate{c.y, c.m, c.d})) << c.serial;
  }
}

TEST(DateSerial, EveryDayOfTwoCenturiesRoundTrips) {
  const Date first = MakeDate(1900, 1, 1);
  CivilDate expected{1900, 1, 1};
  int weekday = Weekday(first);
  EXPECT_EQ(weekday, 2);                 // 1900-01-01 was a Monday
  // 200 years of 365 days are 73000, plus 49 leap days: 1900 is not a leap year, 2000 is.
  for (int32_t n = 0; n < 73049; ++n) {  // through 2099-12-31
    const Date d = AddDays(first, n);
    // ASSERT stops at the first wrong day; EXPECT could report thousands that follow from it.
    ASSERT_EQ(d.serial, first.serial + n);
    ASSERT_EQ(ToCivil(d), expected) << n;
    ASSERT_EQ(MakeDate(expected.year, expected.month, expected.day), d);
    ASSERT_EQ(Weekday(d), weekday);
    ASSERT_EQ(ParseDate(FormatIsoDate(d)), d);
    // Wraps Saturday to Sunday: 7 % 7 + 1 is 1.
    weekday = weekday % 7 + 1;
    // The expected date is stepped by hand, so apart from the month lengths it does not depend on
    // the conversions under test.
    if (++expected.day > DaysInMonth(expected.year, expected.month)) {
      expected.day = 1;
      if (++expected.month > 12) {
        expected.month = 1;
        ++expected.year;
      }
    }
  }
  // Proves that the loop covered exactly the two centuries.
  EXPECT_EQ(expected, (CivilDate{2100, 1, 1}));
}

TEST(DateSerial, RollsMonthsAndDaysLikeDateSerial) {
  EXPECT_EQ(MakeDate(2024, 13, 1), MakeDate(2025, 1, 1));
  EXPECT_EQ(MakeDate(2024, 0, 1), MakeDate(2023, 12, 1));
  // Day 0 is the day before the first, here the leap day.
  EXPECT_EQ(MakeDate(2024, 3, 0), MakeDate(2024, 2, 29));
  EXPECT_EQ(MakeDate(2023, 2, 29), MakeDate(2023, 3, 1));
  EXPECT_EQ(MakeDate(2024, 1, 32), MakeDate(2024, 2, 1));
  // Month 0 is December of the year before, so month -11 is its January.
  EXPECT_EQ(MakeDate(2024, -11, 1), MakeDate(2023, 1, 1));
  // Years outside 100 to 9999 are refused, not rolled.
  EXPECT_THROW(MakeDate(10000, 1, 1), Error);
  EXPECT_THROW(MakeDate(99, 12, 31), Error);
}

TEST(DateTime, TimeIsTheFractionAndSurvivesBeforeTheEpoch) {
  const Date d = MakeDateTime(2024, 5, 17, 10, 30, 0);
  // 10:30 is 10.5 / 24 = 0.4375 of a day.
  EXPECT_DOUBLE_EQ(d.serial, 45429.4375);
  EXPECT_EQ(Hour(d), 10);
  EXPECT_EQ(Minute(d), 30);
  EXPECT_EQ(Second(d), 0);
  // Before the epoch the fraction still counts forward: -1.25 is 1899-12-29 06:00.
  const Date early = MakeDateTime(1899, 12, 29, 6, 0, 0);
  EXPECT_DOUBLE_EQ(early.serial, -1.25);
  EXPECT_EQ(FormatIsoDateTime(early), "1899-12-29 06:00:00");
  EXPECT_EQ(DatePart(early).serial, -1.0);
  // The day moves from -1 to 1 and the time stays 06:00. Plainly adding 2 to -1.25 would give
  // 0.75, which is 18:00 on the wrong day.
  EXPECT_EQ(AddDays(early, 2).serial, 1.25);
  // Hour 25 carries into the next day, and here into the next month.
  EXPECT_EQ(MakeDateTime(2024, 1, 31, 25, 0, 0), MakeDateTime(2024, 2, 1, 1, 0, 0));
  // A fraction a hair under the next second reads as that second.
  EXPECT_EQ(FormatStamp(Date{45317.0 + 59.9999 / 86400}), "20240126000100");
  // The carry runs through minute and hour into the date.
  EXPECT_EQ(FormatStamp(Date{45317.0 + 86399.9999 / 86400}), "20240127000000");
}

TEST(AddMonths, ClampsTheDayToTheMonthEnd) {
  struct Case {
    CivilDate from;
    int months;
    CivilDate to;
  };
  // The day is cut to the length of the target month: January 31 plus one month is February 29 in
  // 2024 but February 28 in 2023. Negative steps cross years, and 0 changes nothing.
  const Case cases[] = {
      {{2024, 1, 31}, 1, {2024, 2, 29}},   {{2023, 1, 31}, 1, {2023, 2, 28}},
      {{2024, 3, 31}, -1, {2024, 2, 29}},  {{2024, 5, 31}, 1, {2024, 6, 30}},
      {{2024, 12, 15}, 1, {2025, 1, 15}},  {{2024, 1, 15}, -1, {2023, 12, 15}},
      {{2024, 2, 29}, 12, {2025, 2, 28}},  {{2024, 1, 31}, -25, {2021, 12, 31}},
      {{2024, 10, 31}, 0, {2024, 10, 31}},
  };
  for (const auto& c : cases) {
    const Date from = MakeDate(c.from.year, c.from.month, c.from.day);
    EXPECT_EQ(ToCivil(AddMonths(from, c.months)), c.to) << FormatIsoDate(from) << " + " << c.months;
  }
  const Date with_time = MakeDateTime(2024, 1, 31, 8, 15, 0);
  // Only the date part moves; the time of day is kept.
  EXPECT_EQ(AddMonths(with_time, 1), MakeDateTime(2024, 2, 29, 8, 15, 0));
}

TEST(Weekday, CountsFromSunday) {
  EXPECT_EQ(Weekday(Date{0}), 7);                 // 1899-12-30, a Saturday
  EXPECT_EQ(Weekday(MakeDate(2024, 1, 26)), 6);   // Friday
  EXPECT_EQ(Weekday(MakeDate(2024, 1, 28)), 1);   // Sunday
  EXPECT_EQ(Weekday(MakeDate(2024, 1, 29)), 2);   // Monday
  // Serials below zero must still give 1 to 7, which a plain remainder of a negative number would
  // not.
  EXPECT_EQ(Weekday(MakeDate(1899, 12, 24)), 1);  // a Sunday before the epoch
  // A minute before midnight is still Saturday, so the fraction must not round up to the next day.
  EXPECT_EQ(Weekday(MakeDateTime(2024, 1, 27, 23, 59, 0)), 7);
}

TEST(DayDifference, CountsWholeDaysOfTheDateParts) {
  EXPECT_EQ(DayDifference(MakeDate(2024, 1, 1), MakeDate(2024, 1, 31)), 30);
  // Only two hours apart, but midnight lies between them, so the difference is one day.
  EXPECT_EQ(DayDifference(MakeDateTime(2024, 1, 1, 23, 0, 0), MakeDateTime(2024, 1, 2, 1, 0, 0)),
            1);
  EXPECT_EQ(DayDifference(MakeDate(2024, 3, 1), MakeDate(2024, 2, 1)), -29);
  EXPECT_EQ(DaysInMonth(2024, 2), 29);
  // Divisible by 100 but not by 400, so no leap year; 2000 below is one.
  EXPECT_EQ(DaysInMonth(1900, 2), 28);
  EXPECT_EQ(DaysInMonth(2000, 2), 29);
  EXPECT_THROW(DaysInMonth(2024, 13), Error);
}

TEST(Formats, WriteFixedWidthDigits) {
  // One-digit parts throughout, so a missing leading zero would show.
  const Date d = MakeDateTime(2024, 3, 5, 7, 8, 9);
  EXPECT_EQ(FormatIsoDate(d), "2024-03-05");
  EXPECT_EQ(FormatStamp(d), "20240305070809");
  EXPECT_EQ(FormatIsoDateTime(d), "2024-03-05 07:08:09");
}

TEST(ParseDate, ReadsIsoDatesWithOptionalTime) {
  struct Case {
    const char* text;
    // Empty when the text must be refused.
    std::optional<double> serial;
  };
  // One-digit months and days, slashes, outer blanks and a "T" are accepted. Refused are mixed
  // separators, two-digit years, an hour without minutes and trailing text. Unlike MakeDate, which
  // rolls February 30 into March, the parser refuses days, months and hours out of range.
  const Case cases[] = {
      {"2024-01-26", 45317.0},
      {"2024-1-6", 45297.0},
      {"2024/01/26", 45317.0},
      {" 2024-01-26 ", 45317.0},
      {"2024-01-26 10:30", 45317.4375},
      {"2024-01-26 10:30:00", 45317.4375},
      {"2024-01-26T06:00:00", 45317.25},
      {"2024-01-26 06:00:00.000", 45317.25},
      {"2024-02-30", std::nullopt},
      {"2023-02-29", std::nullopt},
      {"2024-13-01", std::nullopt},
      {"2024-01-26 24:00", std::nullopt},
      {"2024-01-26 10:60", std::nullopt},
      {"2024-01-26 10", std::nullopt},
      {"2024-01/26", std::nullopt},
      {"24-01-26", std::nullopt},
      {"20240126", std::nullopt},
      {"2024-01-26x", std::nullopt},
      {"", std::nullopt},
      {"O'Neil", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto parsed = ParseDate(c.text);
    // Must be an ASSERT: after a mismatch the lines below could read an empty serial.
    ASSERT_EQ(parsed.has_value(), c.serial.has_value()) << "'" << c.text << "'";
    if (parsed) {
      EXPECT_DOUBLE_EQ(parsed->serial, *c.serial) << "'" << c.text << "'";
    }
  }
}

TEST(Clock, TodayIsTheDatePartOfNow) {
  const Date now = Now();
  const Date today = Today();
  // Today carries no time of day, so taking its date part changes nothing.
  EXPECT_EQ(today, DatePart(today));
  // Allow for midnight passing between the two calls.
  EXPECT_LE(DayDifference(today, now), 1);
  EXPECT_GE(DayDifference(today, now), 0);
  // A plain lower bound that catches a clock reading near the epoch.
  EXPECT_GT(today.serial, MakeDate(2020, 1, 1).serial);
}

}  // namespace
}  // namespace tally
