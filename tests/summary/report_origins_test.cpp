// A cell of the saved summary workbook named back to the template: through the data rows that
// replaced the pattern row, the footer rows under them and the output sheet's deleted rows.

#include "summary/report_origins.h"

#include <gtest/gtest.h>

namespace tally::summary {
namespace {

TEST(SummaryOrigins, NameEachOutputCellAsTheTemplateHoldsItOrAsTheValueWritten) {
  // Block of 6 rows and 13 columns: pattern row 4 with the field C4, footer rows 5 and 6.
  SummaryLayout layout;
  layout.RowCount = 6;
  layout.ColumnCount = 13;
  layout.ReferenceRow = 4;
  layout.Fields = {{"C", "", 4, 3}};
  SummaryOrigins origins;
  origins.Opened("匯總");
  origins.Scanned({"[姓名]"});
  origins.Filling(layout, "模版", "考勤匯總報表");
  origins.RowEmployees() = {"A1", "A2", "A3"};

  struct Case {
    const char* what;
    std::string sheet;
    int32_t row, column;
    std::string templateSheet;  // empty: a written value
    int32_t templateRow;
    std::string employee;
  };
  const Case cases[] = {
      {"a header cell", "考勤匯總報表", 2, 2, "匯總", 2, ""},
      {"the third data row's field", "考勤匯總報表", 6, 3, "", 0, "A3"},
      {"a data row's other cell: the pattern's", "考勤匯總報表", 5, 7, "匯總", 4, ""},
      {"a footer row under the data rows", "考勤匯總報表", 4 + 3 + 1, 2, "匯總", 6, ""},
      {"below the block", "考勤匯總報表", 4 + 3 + 5, 2, "匯總", 10 + 200, ""},
      {"right of the block", "考勤匯總報表", 2, 20, "匯總", 202, ""},
      {"the renamed template sheet", "模版", 5, 3, "匯總", 5, ""},
      {"another sheet of the template", "說明", 1, 1, "說明", 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<run::CellOrigin> origin = origins.OriginOf(c.sheet, c.row, c.column);
    ASSERT_TRUE(origin);
    if (c.templateSheet.empty()) {
      EXPECT_TRUE(origin->written);
      EXPECT_EQ(origin->employee, c.employee);
      EXPECT_EQ(origin->field, "[姓名]");
      continue;
    }
    EXPECT_FALSE(origin->written);
    EXPECT_EQ(origin->sheet, c.templateSheet);
    EXPECT_EQ(origin->row, c.templateRow);
    EXPECT_EQ(origin->column, c.column);
  }
}

}  // namespace
}  // namespace tally::summary
