// A cell of the saved monthly workbook named back to the template: through the day rows that
// replaced the three pattern rows, the pasted blocks and the report sheet's deleted rows.

#include "monthly/report_origins.h"

#include <gtest/gtest.h>

#include "automation/calendar.h"

namespace tally::monthly {
namespace {

TEST(MonthlyOrigins, NameEachReportCellAsTheTemplateHoldsItOrAsTheValueWritten) {
  // Block of 8 rows: header field E2, reference row 4, Saturday 5, Sunday 6, totals 7, 8.
  // February 2024 begins on a Thursday: day 3 is a Saturday, day 4 a Sunday.
  TemplateLayout layout;
  layout.RowCount = 8;
  layout.ColumnCount = 13;
  layout.ReferenceRow = 4;
  layout.SaturdayRow = 5;
  layout.SundayRow = 6;
  layout.Fields = {{"Employee", "", 2, 5}, {"C", "", 4, 3}};
  layout.HeaderFieldCount = 1;
  MonthlyOrigins origins;
  origins.Opened("考勤");
  origins.Scanned({"[姓名]", "[下班1]"});
  origins.Expanded(layout, MakeDate(2024, 2, 1), 29, "模版", "報表");
  const int32_t height = 8 + 29 - 3;
  origins.Trace().BlockRows = height;
  origins.Trace().BlockColumns = 13;
  origins.Trace().BlockEmployees = {"A1", "A2"};
  origins.Trace().DayRowsWritten = {4, height + 4};  // the first day of each employee

  struct Case {
    const char* what;
    std::string sheet;
    int32_t row, column;
    std::string templateSheet;  // empty: a written value
    int32_t templateRow;
    std::string employee, field;
  };
  const Case cases[] = {
      {"a header cell of the second block", "報表", height + 2, 13, "考勤", 2, "", ""},
      {"the second block's header field", "報表", height + 2, 5, "", 0, "A2", "[姓名]"},
      {"a written day", "報表", height + 4, 3, "", 0, "A2", "[下班1]"},
      {"a day without a record: its pattern", "報表", 5, 3, "考勤", 4, "", ""},
      {"a Saturday", "報表", 6, 3, "考勤", 5, "", ""},
      {"a Sunday", "報表", height + 7, 1, "考勤", 6, "", ""},
      {"the totals row under the day rows", "報表", 4 + 29, 3, "考勤", 7, "", ""},
      {"below the blocks", "報表", 2 * height + 1, 3, "考勤", 2 * height + 201 - 29 + 3, "", ""},
      {"right of the block", "報表", 2, 20, "考勤", 202 - 29 + 3, "", ""},
      {"the renamed template sheet", "模版", 4 + 29 + 1, 3, "考勤", 8, "", ""},
      {"another sheet of the template", "說明", 9, 2, "說明", 9, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<run::CellOrigin> origin = origins.OriginOf(c.sheet, c.row, c.column);
    ASSERT_TRUE(origin);
    if (c.templateSheet.empty()) {
      EXPECT_TRUE(origin->written);
      EXPECT_EQ(origin->employee, c.employee);
      EXPECT_EQ(origin->field, c.field);
      EXPECT_EQ(origin->row, c.row);
      continue;
    }
    EXPECT_FALSE(origin->written);
    EXPECT_EQ(origin->sheet, c.templateSheet);
    EXPECT_EQ(origin->row, c.templateRow);
    EXPECT_EQ(origin->column, c.column);
  }
}

}  // namespace
}  // namespace tally::monthly
