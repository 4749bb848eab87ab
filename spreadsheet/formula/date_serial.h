#pragma once
// Date serial numbers of the 1900 system (with its 29 February 1900) and the 1904 system.

#include <cstdint>
#include <optional>

namespace tally::sheet::formula {

struct Ymd {
  int32_t year = 1900, month = 1, day = 1;
};

// DATE(year, month, day) with months and days out of range carried over, years below 1900
// taken as 1900 + year; nullopt when the result is before the system's first day or after
// 9999-12-31.
std::optional<double> SerialFromYmd(int64_t year, int64_t month, int64_t day, bool date1904);
// The calendar day of a serial's whole part (serial 60 of the 1900 system is 1900-02-29,
// serial 0 is 1900-01-00); nullopt for negative serials or beyond 9999.
std::optional<Ymd> YmdFromSerial(double serial, bool date1904);
// Day of the week of a serial, 0 = Sunday.
int32_t WeekdayOf(double serial, bool date1904);
// Days since 1899-12-30 (a real calendar, no leap-year quirk) for computations across
// systems; and back.
int64_t DaysFromCivil(int64_t y, int32_t m, int32_t d);
Ymd CivilFromDays(int64_t days);
bool IsLeapYear(int64_t y);
int32_t DaysInMonth(int64_t y, int32_t m);

}  // namespace tally::sheet::formula
