#pragma once
// The report period: PeriodSettings and the period computed from a base date.

#include <cstdint>

#include "automation/variant.h"

namespace tally::frame {

// Module-level in each deliverable; read from and written to the settings file.
struct PeriodSettings {
  int16_t BeginDateFlag = 0;   // months from the selected month to the start's month
  int16_t EndDateFlag = 0;     // months from the selected month to the end's month
  int16_t BeginDateValue = 1;  // day of month of the start
  int16_t EndDateValue = 30;   // day of month of the end
  friend bool operator==(const PeriodSettings&, const PeriodSettings&) = default;
};

struct Period {
  Date begin;
  Date end;
};

// The period for a base date (the working date at load, else the first of the chosen month).
Period ComputePeriod(Date base, const PeriodSettings& settings);

// What the unload stores: month distances from `firstOfMonth` and the days of month.
PeriodSettings SettingsFromPeriod(Date firstOfMonth, Date begin, Date end);

}  // namespace tally::frame
