// Automation dates: whole days since 1899-12-30, the time of day as the fraction. Before that
// day the serial is negative while the fraction still counts forward from midnight, so all
// arithmetic goes through a continuous "linear" day count.
#include "automation/calendar.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "automation/error.h"

namespace tally {

namespace {

constexpr int64_t kSecondsPerDay = 86400;
constexpr int kMinYear = 100;
constexpr int kMaxYear = 9999;

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

CivilDate CivilFromDays(int64_t z) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t d = doy - (153 * mp + 2) / 5 + 1;
  const int64_t m = mp + (mp < 10 ? 3 : -9);
  return CivilDate{static_cast<int>(yoe + era * 400 + (m <= 2)), static_cast<int>(m),
                   static_cast<int>(d)};
}

const int64_t kEpochDays = DaysFromCivil(1899, 12, 30);

double LinearFromSerial(double serial) {
  if (serial >= 0) return serial;
  const double whole = std::trunc(serial);
  return whole + (whole - serial);
}

double SerialFromLinear(double linear) {
  if (linear >= 0) return linear;
  const double whole = std::floor(linear);
  return whole - (linear - whole);
}

struct Moment {
  CivilDate date;
  int hour = 0;
  int minute = 0;
  int second = 0;
};

// Rounded to the nearest second, as the runtime shows dates.
Moment Decompose(Date date) {
  const double linear = LinearFromSerial(date.serial);
  const auto seconds = static_cast<int64_t>(std::llround(linear * kSecondsPerDay));
  int64_t days = seconds / kSecondsPerDay;
  int64_t of_day = seconds % kSecondsPerDay;
  if (of_day < 0) {
    of_day += kSecondsPerDay;
    --days;
  }
  Moment m;
  m.date = CivilFromDays(days + kEpochDays);
  m.hour = static_cast<int>(of_day / 3600);
  m.minute = static_cast<int>(of_day / 60 % 60);
  m.second = static_cast<int>(of_day % 60);
  return m;
}

// Whole linear day of a date (its date part), independent of the sign convention.
int64_t LinearDay(Date date) {
  return static_cast<int64_t>(std::floor(LinearFromSerial(date.serial)));
}

double TimeFraction(Date date) {
  const double linear = LinearFromSerial(date.serial);
  return linear - std::floor(linear);
}

Date FromLinearDayAndFraction(int64_t day, double fraction) {
  return Date{SerialFromLinear(static_cast<double>(day) + fraction)};
}

[[noreturn]] void ThrowImpossibleDate(int year, int month, int day) {
  char text[96];
  std::snprintf(text, sizeof text, "Invalid procedure call or argument: no date %d-%d-%d", year,
                month, day);
  throw Error(errc::kInvalidArgument, text);
}

// DateSerial: months and days outside their ranges roll into the neighbours.
int64_t LinearDayOf(int year, int month, int day) {
  int64_t y = year + static_cast<int64_t>(std::floor((month - 1) / 12.0));
  int64_t m = ((month - 1) % 12 + 12) % 12 + 1;
  if (y < kMinYear || y > kMaxYear) ThrowImpossibleDate(year, month, day);
  const int64_t linear = DaysFromCivil(y, m, 1) + (day - 1) - kEpochDays;
  const CivilDate result = CivilFromDays(linear + kEpochDays);
  if (result.year < kMinYear || result.year > kMaxYear) ThrowImpossibleDate(year, month, day);
  return linear;
}

std::string TwoDigits(int v) {
  char text[8];
  std::snprintf(text, sizeof text, "%02d", v);
  return text;
}

std::string FourDigits(int v) {
  char text[8];
  std::snprintf(text, sizeof text, "%04d", v);
  return text;
}

bool IsLeap(int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

std::tm LocalNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local;
}

}  // namespace

Date MakeDate(int year, int month, int day) {
  return FromLinearDayAndFraction(LinearDayOf(year, month, day), 0.0);
}

Date MakeDateTime(int year, int month, int day, int hour, int minute, int second) {
  const int64_t seconds = int64_t{hour} * 3600 + int64_t{minute} * 60 + second;
  int64_t carry = seconds / kSecondsPerDay;
  int64_t of_day = seconds % kSecondsPerDay;
  if (of_day < 0) {
    of_day += kSecondsPerDay;
    --carry;
  }
  const int64_t linear_day = LinearDayOf(year, month, day) + carry;
  return FromLinearDayAndFraction(
      linear_day, static_cast<double>(of_day) / static_cast<double>(kSecondsPerDay));
}

CivilDate ToCivil(Date date) {
  return Decompose(date).date;
}
int Year(Date date) {
  return ToCivil(date).year;
}
int Month(Date date) {
  return ToCivil(date).month;
}
int Day(Date date) {
  return ToCivil(date).day;
}
int Hour(Date date) {
  return Decompose(date).hour;
}
int Minute(Date date) {
  return Decompose(date).minute;
}
int Second(Date date) {
  return Decompose(date).second;
}

Date DatePart(Date date) {
  return FromLinearDayAndFraction(LinearDay(date), 0.0);
}

Date AddDays(Date date, int32_t days) {
  return FromLinearDayAndFraction(LinearDay(date) + days, TimeFraction(date));
}

Date AddMonths(Date date, int32_t months) {
  const CivilDate civil = CivilFromDays(LinearDay(date) + kEpochDays);
  const int64_t total = int64_t{civil.year} * 12 + (civil.month - 1) + months;
  const int64_t year = total >= 0 ? total / 12 : (total - 11) / 12;
  const int month = static_cast<int>(total - year * 12) + 1;
  if (year < kMinYear || year > kMaxYear) ThrowImpossibleDate(static_cast<int>(year), month, 1);
  const int day = std::min(civil.day, DaysInMonth(static_cast<int>(year), month));
  const int64_t linear = DaysFromCivil(year, month, day) - kEpochDays;
  return FromLinearDayAndFraction(linear, TimeFraction(date));
}

int Weekday(Date date) {
  // Day 0, 1899-12-30, was a Saturday.
  const int64_t day = LinearDay(date);
  return static_cast<int>(((day % 7) + 7 + 6) % 7) + 1;
}

int32_t DayDifference(Date from, Date to) {
  return static_cast<int32_t>(LinearDay(to) - LinearDay(from));
}

int DaysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) ThrowImpossibleDate(year, month, 1);
  return month == 2 && IsLeap(year) ? 29 : kDays[month - 1];
}

std::string FormatIsoDate(Date date) {
  const CivilDate c = ToCivil(date);
  return FourDigits(c.year) + "-" + TwoDigits(c.month) + "-" + TwoDigits(c.day);
}

std::string FormatStamp(Date date) {
  const Moment m = Decompose(date);
  return FourDigits(m.date.year) + TwoDigits(m.date.month) + TwoDigits(m.date.day) +
         TwoDigits(m.hour) + TwoDigits(m.minute) + TwoDigits(m.second);
}

std::string FormatIsoDateTime(Date date) {
  const Moment m = Decompose(date);
  return FourDigits(m.date.year) + "-" + TwoDigits(m.date.month) + "-" + TwoDigits(m.date.day) +
         " " + TwoDigits(m.hour) + ":" + TwoDigits(m.minute) + ":" + TwoDigits(m.second);
}

std::optional<Date> ParseDate(std::string_view text) {
  const std::string trimmed = Trim(text);
  std::string_view t = trimmed;
  size_t i = 0;
  auto number = [&](size_t min_digits, size_t max_digits, int& out) {
    size_t start = i;
    int value = 0;
    while (i < t.size() && i - start < max_digits && t[i] >= '0' && t[i] <= '9') {
      value = value * 10 + (t[i] - '0');
      ++i;
    }
    out = value;
    return i - start >= min_digits;
  };
  auto expect = [&](char c) {
    if (i < t.size() && t[i] == c) {
      ++i;
      return true;
    }
    return false;
  };

  int year = 0, month = 0, day = 0;
  if (!number(4, 4, year)) return std::nullopt;
  if (i >= t.size() || (t[i] != '-' && t[i] != '/')) return std::nullopt;
  const char separator = t[i++];
  if (!number(1, 2, month) || !expect(separator) || !number(1, 2, day)) return std::nullopt;
  if (year < kMinYear || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month)) {
    return std::nullopt;
  }
  int hour = 0, minute = 0, second = 0;
  double fraction = 0.0;
  if (i < t.size()) {
    if (t[i] != ' ' && t[i] != 'T') return std::nullopt;
    ++i;
    if (!number(1, 2, hour) || !expect(':') || !number(2, 2, minute)) return std::nullopt;
    if (expect(':')) {
      if (!number(2, 2, second)) return std::nullopt;
      if (expect('.')) {
        double scale = 0.1;
        size_t start = i;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9') {
          fraction += (t[i] - '0') * scale;
          scale /= 10;
          ++i;
        }
        if (i == start) return std::nullopt;
      }
    }
    if (i != t.size() || hour > 23 || minute > 59 || second > 59) return std::nullopt;
  }
  const int64_t linear_day = DaysFromCivil(year, month, day) - kEpochDays;
  const double of_day = (hour * 3600 + minute * 60 + second + fraction) / kSecondsPerDay;
  return FromLinearDayAndFraction(linear_day, of_day);
}

Date Now() {
  const std::tm t = LocalNow();
  return MakeDateTime(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min,
                      std::min(t.tm_sec, 59));
}

Date Today() {
  const std::tm t = LocalNow();
  return MakeDate(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
}

}  // namespace tally
