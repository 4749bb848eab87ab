#include "summary/summary_period.h"

#include "automation/variant.h"

namespace tally::summary {

SummaryPeriod MakeSummaryPeriod(const std::string& yearText, const std::string& monthText,
                                const std::string& titleText) {
  SummaryPeriod period;
  period.YearText = Trim(yearText);
  period.MonthText = Trim(monthText);
  if (Variant(period.MonthText).ToDouble() < 10) period.MonthText = "0" + period.MonthText;
  period.TitleText = titleText;
  return period;
}

}  // namespace tally::summary
