/*
 * Turns month distances and days of the month into a begin and end date, and such dates back into
 * settings. Days are counted from base itself.
 */
#include "frame/period.h"

#include "automation/calendar.h"

namespace tally::frame {

Period ComputePeriod(Date base, const PeriodSettings& settings) {
  Date start = AddMonths(base, settings.BeginDateFlag);
  // The start day is not clamped: a day past the month's end runs into the next month.
  if (settings.BeginDateValue > 0) start = AddDays(start, settings.BeginDateValue - 1);

  const Date endMonth = AddMonths(base, settings.EndDateFlag);
  const int lastDay = Day(AddDays(AddMonths(endMonth, 1), -1));
  Date end;
  // A start value of 1 or less asks for the whole month, whatever EndDateValue says: base 1 March
  // with values 1 and 30 ends on 31 March. With BeginDateFlag -1 and values 26 and 25, the period
  // is 26 February to 25 March.
  if (lastDay < settings.EndDateValue || settings.EndDateValue <= 0 ||
      settings.BeginDateValue <= 1) {
    end = AddDays(endMonth, lastDay - 1);
  } else {
    end = AddDays(endMonth, settings.EndDateValue - 1);
  }
  return {start, end};
}

PeriodSettings SettingsFromPeriod(Date firstOfMonth, Date begin, Date end) {
  // Counting months from year 0 keeps distances right across New Year: December 2023 is 24288,
  // January 2024 is 24289, so the flag is -1.
  const auto monthIndex = [](Date d) { return Year(d) * 12 + Month(d); };
  PeriodSettings settings;
  settings.BeginDateFlag = static_cast<int16_t>(monthIndex(begin) - monthIndex(firstOfMonth));
  settings.EndDateFlag = static_cast<int16_t>(monthIndex(end) - monthIndex(firstOfMonth));
  settings.BeginDateValue = static_cast<int16_t>(Day(begin));
  settings.EndDateValue = static_cast<int16_t>(Day(end));
  return settings;
}

}  // namespace tally::frame
