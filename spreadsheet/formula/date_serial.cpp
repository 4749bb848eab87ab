#include "spreadsheet/formula/date_serial.h"

#include <cmath>

namespace tally::sheet::formula {

bool IsLeapYear(int64_t y) {
  return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int32_t DaysInMonth(int64_t y, int32_t m) {
  static const int32_t kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeapYear(y) ? 29 : kDays[m - 1];
}

// Howard Hinnant's civil-from-days algorithms, shifted to count from 1899-12-30.
int64_t DaysFromCivil(int64_t y, int32_t m, int32_t d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468 + 25569;
}

Ymd CivilFromDays(int64_t z) {
  z += 719468 - 25569;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int32_t d = int32_t(doy - (153 * mp + 2) / 5 + 1);
  const int32_t m = int32_t(mp < 10 ? mp + 3 : mp - 9);
  return Ymd{int32_t(yoe + era * 400 + (m <= 2)), m, d};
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
  if (!(serial >= 0)) return std::nullopt;
  int64_t s = int64_t(std::floor(serial));
  if (date1904) s += k1904Offset;
  if (s > kLastDay) return std::nullopt;
  if (s == 0) return Ymd{1900, 1, 0};
  if (s == 60) return Ymd{1900, 2, 29};
  return CivilFromDays(s < 60 ? s + 1 : s);
}

int32_t WeekdayOf(double serial, bool date1904) {
  int64_t s = int64_t(std::floor(serial)) + (date1904 ? k1904Offset : 0);
  // Serial 1 (1900-01-01) counts as a Sunday, as the spreadsheets have it before 1 March 1900.
  if (s < 61) return int32_t(((s - 1) % 7 + 7) % 7);
  return int32_t(((s + 6) % 7 + 7) % 7);
}

}  // namespace tally::sheet::formula
