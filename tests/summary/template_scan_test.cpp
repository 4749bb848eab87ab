// The summary scan on a template changed in the engine before the scan: base points, body and
// header fields, totals, widths and heights, and what the scan empties.

#include <gtest/gtest.h>

#include <filesystem>

#include "automation/registry.h"
#include "resources/message_table.h"
#include "spreadsheet/application.h"
#include "spreadsheet/workbook.h"
#include "summary/template_scan.h"
#include "template/template_format.h"
#include "tests/common/scratch_folder.h"
#include "tests/summary/summary_support.h"

namespace tally::summary {
namespace {

namespace fs = std::filesystem;

class SummaryScanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    connection_ = testing::OpenSample();
    const fs::path copy = folder_ / "template.xlsx";
    fs::copy_file(testing::FixtureFile("minimal.xlsx"), copy);
    app_ = CreateObjectAs<sheet::Application>("Excel.Application");
    sheet_ = &app_->Open(copy).ActiveSheet();
  }

  void Put(int32_t row, int32_t column, const std::string& text) {
    sheet_->Cells(row, column).SetValue(Variant(text));
  }
  std::string At(int32_t row, int32_t column) {
    return sheet_->Cells(row, column).Value().ToText();
  }

  SummaryScan Scan() {
    const FieldLookup lookup = [&](const std::string& caption, std::string& type) {
      int16_t length = 0;
      return tmpl::LookupField(*connection_, caption, type, length, "AttenSum");
    };
    return ScanSummaryTemplate(*sheet_, res::SummaryMessages(res::kTraditional),
                               MakeSummaryPeriod("2024", "7", "月報"), lookup);
  }

  testing::ScratchFolder folder_;
  std::shared_ptr<db::Connection> connection_;
  std::shared_ptr<sheet::Application> app_;
  sheet::Worksheet* sheet_ = nullptr;
};

// minimal: [標題] B1, column end D1, headings in row 2, base point A3 with [工號] B3 and
// [出勤天數] C3, {C} in C4, row end A5.
TEST_F(SummaryScanTest, MinimalTemplateLayout) {
  const SummaryScan scan = Scan();
  ASSERT_TRUE(scan.Accepted());
  const SummaryLayout& layout = scan.Layout;
  EXPECT_EQ(layout.ColumnCount, 3);
  EXPECT_EQ(layout.RowCount, 4);
  EXPECT_EQ(layout.ReferenceRow, 3);
  EXPECT_EQ(layout.TitleRow, 1);
  EXPECT_EQ(layout.TitleColumn, 2);
  EXPECT_EQ(layout.TitleText, "2024年07月月報");
  EXPECT_EQ(layout.SelectList, "[EmpID]  AS [B],[AttDays]  AS [C]");
  ASSERT_EQ(layout.Fields.size(), 2u);
  EXPECT_EQ(layout.Fields[0], (tmpl::TemplateField{"B", "", 3, 2}));
  EXPECT_EQ(layout.Fields[1], (tmpl::TemplateField{"C", "", 3, 3}));
  EXPECT_EQ(layout.Totals, (std::vector<tmpl::TemplateTotal>{{4, 3, "C"}}));
  EXPECT_EQ(layout.ColumnWidths.size(), 3u);
  EXPECT_EQ(layout.RowHeights.size(), 4u);
  // The base point and the body cells are emptied; the title cell keeps its text.
  EXPECT_EQ(At(3, 1), "");
  EXPECT_EQ(At(3, 2), "");
  EXPECT_EQ(At(3, 3), "");
  EXPECT_EQ(At(1, 2), "[標題]");
}

TEST_F(SummaryScanTest, LowerBasePointWinsAndBothAreEmptied) {
  Put(2, 1, "行基準點");
  const SummaryScan scan = Scan();
  EXPECT_EQ(scan.Layout.ReferenceRow, 3);
  EXPECT_EQ(At(2, 1), "");
  EXPECT_EQ(At(3, 1), "");
}

TEST_F(SummaryScanTest, ExpressionsHeaderFieldsAndTotals) {
  Put(3, 3, "[出勤天數]+[加班天數]");
  Put(2, 3, "[部門]");        // a header field mapped to Dept
  Put(2, 2, "工號：[工號]");  // text around the brackets: no caption
  Put(1, 3, "{B}");           // a total in the header
  Put(4, 2, "［遲到次數］");  // full-width brackets in the footer: a body field
  const SummaryScan scan = Scan();
  ASSERT_TRUE(scan.Accepted());
  const SummaryLayout& layout = scan.Layout;
  EXPECT_EQ(layout.SelectList,
            "Dept,[EmpID]  AS [B],[AttDays]+[OTDays]  AS [C],［LateTimes］  AS [B]");
  ASSERT_EQ(layout.Fields.size(), 4u);
  EXPECT_EQ(layout.Fields[0], (tmpl::TemplateField{"Dept", "varchar", 2, 3}));
  EXPECT_EQ(At(2, 3), "[部門]");
  EXPECT_EQ(At(2, 2), "工號：[工號]");
  EXPECT_EQ(At(4, 2), "");
  EXPECT_EQ(layout.Totals, (std::vector<tmpl::TemplateTotal>{{1, 3, "B"}, {4, 3, "C"}}));
}

TEST_F(SummaryScanTest, UnknownCaptionsAboveTheBaseAloneAreRefused) {
  Put(3, 2, "工號");
  Put(3, 3, "出勤");
  Put(2, 2, "[沒有的欄位]");
  SummaryScan scan = Scan();
  ASSERT_EQ(scan.Refusals.size(), 1u);
  EXPECT_EQ(scan.Refusals[0], "模版沒有可用的欄位。\n欄位必須以'['、']'括起來。");
}

TEST_F(SummaryScanTest, UnknownCaptionBelowTheBaseStaysInItsExpression) {
  Put(3, 3, "[沒有的欄位]");
  const SummaryScan scan = Scan();
  ASSERT_TRUE(scan.Accepted());
  EXPECT_EQ(scan.Layout.SelectList, "[EmpID]  AS [B],[沒有的欄位]  AS [C]");
}

TEST_F(SummaryScanTest, WidthsAndHeightsRoundHalfToEven) {
  sheet_->Columns(1).SetColumnWidth(10.5);
  sheet_->Columns(2).SetColumnWidth(11.5);
  sheet_->Columns(3).SetColumnWidth(8.4);
  sheet_->Rows(1).SetRowHeight(20.5);
  sheet_->Rows(2).SetRowHeight(21.5);
  const SummaryScan scan = Scan();
  EXPECT_EQ(scan.Layout.ColumnWidths, (std::vector<int16_t>{10, 12, 8}));
  EXPECT_EQ(scan.Layout.RowHeights[0], 20);
  EXPECT_EQ(scan.Layout.RowHeights[1], 22);
}

TEST_F(SummaryScanTest, EndMarkerInA1RefusesBothWays) {
  Put(1, 1, "結束");
  const SummaryScan scan = Scan();
  ASSERT_EQ(scan.Refusals.size(), 2u);
  EXPECT_EQ(scan.Layout.RowCount, 0);
  EXPECT_EQ(scan.Layout.ColumnCount, 0);
  EXPECT_TRUE(scan.Layout.Fields.empty());
}

}  // namespace
}  // namespace tally::summary
