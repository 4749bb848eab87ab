#pragma once
// Calendar days of the sample data and the public holidays that fall among them.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace tally::samples {

using Day = std::chrono::sys_days;

Day ParseDay(std::string_view iso);  // "YYYY-MM-DD"
std::string FormatDay(Day day);      // "YYYY-MM-DD"
int WeekdayOf(Day day);              // 0 = Sunday ... 6 = Saturday
int YearOf(Day day);
int MonthOf(Day day);

// The holiday's name, as attendance rows carry it in HoliOTName.
std::optional<std::string> HolidayName(Day day);

}  // namespace tally::samples
