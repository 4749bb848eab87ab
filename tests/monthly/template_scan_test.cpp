// The scan of a monthly template sheet, on fixtures written by samples/make_templates.py.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "monthly/template_scan.h"
#include "resources/message_table.h"
#include "spreadsheet/application.h"
#include "spreadsheet/workbook.h"
#include "tests/monthly/monthly_run.h"

namespace tally::monthly {
namespace {

const std::map<std::string, std::string> kCatalogue = {{"工號", "EmpID"},
                                                       {"姓名", "Employee"},
                                                       {"部門", "Dept"},
                                                       {"上班1", "OnDuty1"},
                                                       {"工作時數", "WorkHours"}};

std::string Lookup(const std::string& caption, std::string& type) {
  auto found = kCatalogue.find(caption);
  if (found == kCatalogue.end()) return {};
  type = "varchar";
  return found->second;
}

class ScanOf : public ::testing::TestWithParam<std::string> {
 protected:
  sheet::Worksheet& Open(const std::string& fixture) {
    return app_->Open(testing::Fixture(fixture + GetParam())).ActiveSheet();
  }
  std::string Text(sheet::Worksheet& sheet, int32_t row, int32_t column) {
    return sheet.Cells(row, column).Value().ToText();
  }
  std::shared_ptr<sheet::Application> app_ = std::make_shared<sheet::Application>();
  const res::MessageTable& messages_ = res::MonthlyMessages(res::kTraditional);
};

TEST_P(ScanOf, MarkersSettingsFieldsAndTotals) {
  sheet::Worksheet& sheet = Open("scan_cases");
  const MonthlyScan scan = ScanMonthlyTemplate(sheet, messages_, Lookup);
  const TemplateLayout& layout = scan.Layout;
  EXPECT_TRUE(scan.Accepted());
  EXPECT_EQ(layout.ColumnCount, 5);
  EXPECT_EQ(layout.RowCount, 10);
  // The lower reference point counts; the cells under both are emptied, the markers stay.
  EXPECT_EQ(layout.ReferenceRow, 6);
  EXPECT_EQ(layout.SaturdayRow, 7);
  EXPECT_EQ(layout.SundayRow, 8);
  EXPECT_EQ(layout.TotalFromColumn, 2);
  for (int32_t row : {3, 4, 5, 7, 8, 9}) EXPECT_EQ(Text(sheet, row, 1), "") << row;
  EXPECT_EQ(Text(sheet, 2, 1), "行基準點");
  EXPECT_EQ(Text(sheet, 6, 1), "行基準點");

  EXPECT_EQ(layout.SaturdayText, " 週六 ");  // as written
  EXPECT_EQ(layout.SundayText, "");
  EXPECT_TRUE(layout.MarkExchangedRest);  // " 是 " counts as yes
  EXPECT_FALSE(layout.ShowHolidayName);   // "Y"
  EXPECT_FALSE(layout.PreviewAfterRun);   // "是的"

  EXPECT_EQ(layout.MonthRow, 2);
  EXPECT_EQ(layout.MonthColumn, 4);
  EXPECT_EQ(layout.HeaderFieldCount, 1);
  const std::vector<TemplateField> fields = {{"EmpID", "varchar", 2, 2},
                                             {"C", "", 6, 2},
                                             {"D", "", 6, 3},
                                             {"E", "", 6, 4},
                                             {"D", "", 10, 3}};
  EXPECT_EQ(layout.Fields, fields);
  EXPECT_EQ(layout.SelectList,
            "EmpID,［OnDuty1］  AS C,[WorkHours]*2+[WorkHours]  AS D,[無此欄]  AS E,[Dept]  AS D");
  EXPECT_EQ(layout.Totals, (std::vector<TemplateTotal>{{10, 2, "D"}}));

  // Day-field cells are emptied in the copy; header cells keep their text.
  for (auto [row, column] : {std::pair{6, 2}, {6, 3}, {6, 4}, {10, 3}}) {
    EXPECT_EQ(Text(sheet, row, column), "") << row << "," << column;
  }
  EXPECT_EQ(Text(sheet, 2, 2), "［工號］");
  EXPECT_EQ(Text(sheet, 2, 3), "工號：[姓名]");

  // The caption read from a label-and-caption cell is not in the catalogue.
  bool labelled = false;
  for (const auto& caption : scan.Captions) {
    if (caption.Row == 2 && caption.Column == 3) {
      labelled = true;
      EXPECT_EQ(caption.Caption, "號：[姓名");
      EXPECT_EQ(caption.Name, "");
    }
  }
  EXPECT_TRUE(labelled);
}

TEST_P(ScanOf, RefusalsOfMarkersThatAreNotSeen) {
  // A row end within three rows under the reference point is emptied before it is reached.
  MonthlyScan scan = ScanMonthlyTemplate(Open("end_under_reference"), messages_, Lookup);
  EXPECT_EQ(scan.Layout.RowCount, -1);
  ASSERT_EQ(scan.Refusals.size(), 1u);
  EXPECT_EQ(scan.Refusals[0], messages_.Text(1026) + "\n" + messages_.Text(1027));

  // Only columns 1 to 255 of row 1 are searched.
  scan = ScanMonthlyTemplate(Open("column_end_256"), messages_, Lookup);
  EXPECT_EQ(scan.Layout.ColumnCount, -1);
  ASSERT_EQ(scan.Refusals.size(), 1u);
  EXPECT_EQ(scan.Refusals[0], messages_.Text(1028) + "\n" + messages_.Text(1029));
}

// The day rows cannot be built from such a template: the scan refuses it, naming the marker.
TEST_P(ScanOf, WithoutReferencePointEveryFieldIsADayField) {
  const MonthlyScan scan = ScanMonthlyTemplate(Open("no_reference"), messages_, Lookup);
  ASSERT_EQ(scan.Refusals.size(), 1u);
  EXPECT_EQ(scan.Refusals[0].rfind("模版沒有行基準點標誌，無法輸出。\n", 0), 0u)
      << scan.Refusals[0];
  EXPECT_EQ(scan.Layout.ReferenceRow, 0);
  EXPECT_EQ(scan.Layout.HeaderFieldCount, 0);
  EXPECT_EQ(scan.Layout.SelectList, "[EmpID]  AS C,[OnDuty1]  AS C,[WorkHours]  AS D");
}

INSTANTIATE_TEST_SUITE_P(Formats, ScanOf, ::testing::Values(".xlsx", ".xls"),
                         [](const auto& info) { return info.param.substr(1); });

}  // namespace
}  // namespace tally::monthly
