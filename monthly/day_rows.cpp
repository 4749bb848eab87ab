/*
 * Grows the day area in place: each pass copies a pattern row, inserts the copy above the patterns
 * and labels it, and the patterns go once the last day is in.
 */
#include "monthly/day_rows.h"

#include "automation/calendar.h"
#include "spreadsheet/range.h"

namespace tally::monthly {

namespace {

std::string RowSpan(int32_t row) {
  return std::to_string(row) + ":" + std::to_string(row);
}

}  // namespace

std::string DayLabel(Date date) {
  return std::to_string(Month(date)) + "月" + std::to_string(Day(date)) + "日";
}

void ExpandDayRows(sheet::Worksheet& sheet, const TemplateLayout& layout, Date beginDate,
                   int16_t dayCount) {
  const int32_t days = dayCount;
  for (int32_t i = 1; i <= days; ++i) {
    const Date day = AddDays(beginDate, i - 1);
    const int weekday = Weekday(day);
    // i - 1 rows have gone in above the patterns by now.
    int32_t source = layout.ReferenceRow + i - 1;
    if (weekday == 7) source = layout.SaturdayRow + i - 1;
    if (weekday == 1) source = layout.SundayRow + i - 1;
    const int32_t target = layout.ReferenceRow + i - 1;
    sheet.Rows(RowSpan(source)).Copy();
    sheet.Rows(target).Insert(sheet::Shift::Down);
    sheet.Cells(target, 1).SetValue(Variant(DayLabel(day)));
  }
  // Each deletion pulls the next pattern up into the same row, so the row number stays fixed: with
  // ReferenceRow 6 and 31 days, row 37 is deleted three times.
  for (int pattern = 0; pattern < 3; ++pattern) {
    sheet.Rows(layout.ReferenceRow + days).Delete(sheet::Shift::Up);
  }
}

}  // namespace tally::monthly
