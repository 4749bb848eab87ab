#pragma once
// The period and title of one summary export, and the layout its template scan yields.

#include <cstdint>
#include <string>
#include <vector>

#include "template/template_format.h"

namespace tally::summary {

// Set by the confirm command before each run, read by the generator.
struct SummaryPeriod {
  std::string YearText;   // trimmed year box
  std::string MonthText;  // trimmed month box, two digits below 10 ("3" -> "03")
  std::string TitleText;  // the title box as typed
};

// Builds the period from the window's boxes; monthText must be numeric.
SummaryPeriod MakeSummaryPeriod(const std::string& yearText, const std::string& monthText,
                                const std::string& titleText);

// What the scan of a summary template finds. Widths and heights are 1-based in the template
// and kept here from index 0 (column 1 at [0]).
struct SummaryLayout {
  int16_t ColumnCount = -1;
  int16_t RowCount = -1;
  int32_t ReferenceRow = 0;
  int16_t TitleRow = 0;
  int16_t TitleColumn = 0;
  std::vector<int16_t> ColumnWidths;
  std::vector<int16_t> RowHeights;
  std::vector<tmpl::TemplateField> Fields;
  std::vector<tmpl::TemplateTotal> Totals;
  std::string SelectList;
  std::string TitleText;  // what the title cell receives
};

}  // namespace tally::summary
