#pragma once
// Calendar functions on automation dates.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "automation/variant.h"

namespace tally {

struct CivilDate {
  int year = 1899;
  int month = 12;
  int day = 30;
  friend bool operator==(const CivilDate&, const CivilDate&) = default;
};

Date MakeDate(int year, int month, int day);  // DateSerial; Error 5 for an impossible date
Date MakeDateTime(int year, int month, int day, int hour, int minute, int second);
CivilDate ToCivil(Date date);  // the date part
int Year(Date date);
int Month(Date date);
int Day(Date date);
int Hour(Date date);
int Minute(Date date);
int Second(Date date);

Date DatePart(Date date);  // time of day dropped
Date AddDays(Date date, int32_t days);
Date AddMonths(Date date, int32_t months);  // day clamped to the last day of the target month
int Weekday(Date date);                     // 1 = Sunday ... 7 = Saturday
int32_t DayDifference(Date from, Date to);  // whole days from the date parts
int DaysInMonth(int year, int month);

std::string FormatIsoDate(Date date);      // "yyyy-mm-dd"
std::string FormatStamp(Date date);        // "yyyymmddhhnnss"
std::string FormatIsoDateTime(Date date);  // "yyyy-mm-dd hh:nn:ss"

// "YYYY-MM-DD", "YYYY-M-D", optionally followed by " HH:MM[:SS]"; nullopt when not a date.
std::optional<Date> ParseDate(std::string_view text);

Date Now();    // local time
Date Today();  // local date, time 00:00

}  // namespace tally
