/*
 * Converts days to and from ISO text, takes them apart, and names public holidays by comparing the
 * formatted day with a fixed list. ParseDay and FormatDay throw on what they cannot represent, and
 * HolidayName passes on FormatDay's error.
 */
#include "samples/holidays.h"

#include <array>
#include <cstdio>
#include <utility>

#include "automation/error.h"

namespace tally::samples {

using namespace std::chrono;

Day ParseDay(std::string_view iso) {
  int y = 0;
  unsigned m = 0;
  unsigned d = 0;
  // Copied because sscanf needs a terminating zero, which a string_view does not promise.
  std::string text(iso);
  if (std::sscanf(text.c_str(), "%d-%u-%u", &y, &m, &d) != 3) {
    throw Error(errc::kTypeMismatch, "not a date: " + text);
  }
  year_month_day date{year{y}, month{m}, day{d}};
  // Without this check 2024-02-30 would quietly become 1 March in the conversion below.
  if (!date.ok()) throw Error(errc::kTypeMismatch, "not a date: " + text);
  return sys_days{date};
}

std::string FormatDay(Day value) {
  // Written by hand: the generator formats every day of every employee.
  year_month_day date{value};
  int y = static_cast<int>(date.year());
  unsigned m = static_cast<unsigned>(date.month());
  unsigned d = static_cast<unsigned>(date.day());
  // The text has room for exactly four year digits; a larger or negative year would produce
  // characters that are not digits.
  if (y < 0 || y > 9999) throw Error(errc::kOverflow, "year out of range: " + std::to_string(y));
  // Only the digits are overwritten, so the dashes at positions 4 and 7 stay.
  std::string text = "0000-00-00";
  text[0] = static_cast<char>('0' + y / 1000);
  text[1] = static_cast<char>('0' + y / 100 % 10);
  text[2] = static_cast<char>('0' + y / 10 % 10);
  text[3] = static_cast<char>('0' + y % 10);
  text[5] = static_cast<char>('0' + m / 10);
  text[6] = static_cast<char>('0' + m % 10);
  text[8] = static_cast<char>('0' + d / 10);
  text[9] = static_cast<char>('0' + d % 10);
  return text;
}

int WeekdayOf(Day value) {
  return static_cast<int>(weekday{value}.c_encoding());
}
int YearOf(Day value) {
  return static_cast<int>(year_month_day{value}.year());
}
int MonthOf(Day value) {
  return static_cast<int>(static_cast<unsigned>(year_month_day{value}.month()));
}

// The list covers January and February 2024 only; a day outside it, holiday or not, yields no name
// and is treated by its weekday.
std::optional<std::string> HolidayName(Day value) {
  static const std::array<std::pair<const char*, const char*>, 8> kHolidays = {{
      {"2024-01-01", "元旦"},
      {"2024-02-09", "除夕"},
      {"2024-02-10", "春節"},
      {"2024-02-11", "春節"},
      {"2024-02-12", "春節"},
      {"2024-02-13", "春節補假"},
      {"2024-02-14", "春節補假"},
      {"2024-02-28", "和平紀念日"},
  }};
  std::string text = FormatDay(value);
  for (const auto& [date, name] : kHolidays) {
    if (text == date) return std::string(name);
  }
  return std::nullopt;
}

}  // namespace tally::samples
