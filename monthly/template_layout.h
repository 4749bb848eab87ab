#pragma once
// What the scan of a monthly template found.

#include <cstdint>
#include <string>
#include <vector>

#include "template/template_format.h"

namespace tally::monthly {

using tmpl::TemplateField;
using tmpl::TemplateTotal;

struct TemplateLayout {
  int16_t ColumnCount = -1;  // columns of the block; -1 without a column end marker
  int16_t RowCount = -1;     // rows of the block; -1 without a row end marker
  int32_t ReferenceRow = 0;  // the weekday pattern row; 0 without a reference point
  int16_t SaturdayRow = 0;
  int16_t SundayRow = 0;
  int32_t TotalFromColumn = 0;  // field columns right of this one get sums in the totals row
  std::string SaturdayText;
  std::string SundayText;
  bool MarkExchangedRest = false;
  bool ShowHolidayName = false;
  bool PreviewAfterRun = false;
  std::vector<TemplateField> Fields;  // header fields, then day fields
  int32_t HeaderFieldCount = 0;
  int32_t MonthRow = 0;
  int32_t MonthColumn = 0;
  std::vector<TemplateTotal> Totals;
  std::string SelectList;
};

}  // namespace tally::monthly
