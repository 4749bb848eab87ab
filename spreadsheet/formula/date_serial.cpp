#include "spreadsheet/formula/date_serial.h"

#include <cmath>

#include "automation/calendar.h"

namespace tally::sheet::formula {

bool IsLeapYear(int64_t y) {
  return DaysInMonth(y, 2) == 29;
}

int32_t DaysInMonth(int64_t y, int32_t m) {
  return tally::DaysInMonth(int(y), m);
}

// The calendar of automation dates counts days from 1899-12-30 too.
int64_t DaysFromCivil(int64_t y, int32_t m, int32_t d) {
  return int64_t(MakeDate(int(y), m, d).serial);
}

Ymd CivilFromDays(int64_t z) {
  CivilDate c = ToCivil(Date{double(z)});
  return Ymd{c.year, c.month, c.day};
}

namespace {
constexpr int64_t k1904Offset = 1462;  // serial 0 of 1904 is serial 1462 of 1900
constexpr int64_t kLastDay = 2958465;  // 9999-12-31 in the 1900 system
}  // namespace

std::optional<double> SerialFromYmd(int64_t year, int64_t month, int64_t day, bool date1904) {
  if (year < 0 || year > 10000 + 1900) return std::nullopt;
  if (year < 1900) year += 1900;
  // Carry months into years, then days through the calendar.
  int64_t m0 = month - 1;
  year += m0 >= 0 ? m0 / 12 : -((11 - m0) / 12);
  m0 = ((m0 % 12) + 12) % 12;
  if (year < 0 || year > 9999) return std::nullopt;
  // Serials before 1900-03-01 are one less than the days since 1899-12-30: the 1900 leap
  // day that never was sits at 60.
  int64_t first = DaysFromCivil(year, int32_t(m0 + 1), 1);
  if (first < 61) --first;
  int64_t serial = first + day - 1;
  if (date1904) serial -= k1904Offset;
  if (serial < 0 || serial + (date1904 ? k1904Offset : 0) > kLastDay) return std::nullopt;
  return double(serial);
}

std::optional<Ymd> YmdFromSerial(double serial, bool date1904) {
  if (!(serial >= 0) || serial > double(kLastDay)) return std::nullopt;
  int64_t s = int64_t(std::floor(serial));
  if (date1904) s += k1904Offset;
  if (s > kLastDay) return std::nullopt;
  if (s == 0) return Ymd{1900, 1, 0};
  if (s == 60) return Ymd{1900, 2, 29};
  return CivilFromDays(s < 60 ? s + 1 : s);
}

int32_t WeekdayOf(double serial, bool date1904) {
  if (!(std::fabs(serial) <= double(kLastDay))) return 0;
  int64_t s = int64_t(std::floor(serial)) + (date1904 ? k1904Offset : 0);
  // Serial 1 (1900-01-01) counts as a Sunday, as the spreadsheets have it before 1 March 1900.
  if (s < 61) return int32_t(((s - 1) % 7 + 7) % 7);
  return int32_t(((s + 6) % 7 + 7) % 7);
}

}  // namespace tally::sheet::formula
