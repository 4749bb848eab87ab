// The summary's small rules: aliases, period texts, statement texts, file titles, cell values.

#include <gtest/gtest.h>

#include "resources/message_table.h"
#include "summary/column_alias.h"
#include "summary/file_title.h"
#include "summary/plugin/confirm_command.h"
#include "summary/plugin/summary_form.h"
#include "summary/sheet_filling.h"
#include "summary/summary_query.h"

namespace tally::summary {
namespace {

TEST(ColumnAliasTest, SpreadsheetLettersUpToIV) {
  const std::vector<std::pair<int32_t, std::string>> cases = {
      {1, "A"},    {26, "Z"},   {27, "AA"},  {45, "AS"},  {52, "AZ"}, {53, "BA"}, {77, "BY"},
      {240, "IF"}, {248, "IN"}, {253, "IS"}, {256, "IV"}, {0, "IV"},  {-3, "IV"}, {257, "IV"}};
  for (const auto& [column, letters] : cases) {
    EXPECT_EQ(ColumnAlias(column), letters) << column;
    EXPECT_EQ(QuotedColumnAlias(column), "[" + letters + "]") << column;
  }
}

TEST(SummaryPeriodTest, MonthHasTwoDigitsAndTitleStaysAsTyped) {
  EXPECT_EQ(MakeSummaryPeriod(" 2024 ", "3", " 考勤 ").MonthText, "03");
  EXPECT_EQ(MakeSummaryPeriod("2024", "11", "").MonthText, "11");
  const SummaryPeriod period = MakeSummaryPeriod(" 2024 ", " 7 ", " 考勤 ");
  EXPECT_EQ(period.YearText, "2024");
  EXPECT_EQ(period.MonthText, "07");
  EXPECT_EQ(period.TitleText, " 考勤 ");
}

TEST(SummaryQueryTest, EmployeeListAndStatementText) {
  EXPECT_EQ(EmployeeCondition({"A001", "A002"}), "EmpID in ('','A001','A002')");
  EXPECT_EQ(EmployeeCondition({"O'Neil"}), "EmpID in ('','O''Neil')");
  EXPECT_EQ(EmployeeCondition({}), "EmpID in ('')");
  const SummaryPeriod period = MakeSummaryPeriod("2024", "7", "");
  EXPECT_EQ(SummaryStatement("[AttDays]+[OTDays]  AS [C],Dept", "AttenSum", "EmpID in ('','A001')",
                             period),
            "select [AttDays]+[OTDays]  AS [C],Dept  from AttenSum where EmpID in ('','A001') "
            "And Yea='2024' And Mon='07' ");
}

TEST(SummarySearchTest, NumberContainedAndNameContained) {
  EXPECT_EQ(SummarySearchStatement("DimissionInfo", "0012", ""),
            "Select EmpID,Employee From DimissionInfo where 1=1  And EmpID like '%0012%' ");
  EXPECT_EQ(SummarySearchStatement("Persinfo", "A1", "O'Neil"),
            "Select EmpID,Employee From Persinfo where 1=1  And EmpID like '%A1%'  and Employee "
            "Like '%O''Neil%' ");
  EXPECT_EQ(SummarySearchStatement("Persinfo", "", "王"),
            "Select EmpID,Employee From Persinfo where 1=1  and Employee Like '%王%' ");
}

TEST(ReportTitleTest, StoredTitleElseHostTitle) {
  EXPECT_EQ(InitialTitle("", "工資明細報表"), "工資明細報表");
  EXPECT_EQ(InitialTitle("一個比十五個字還要長得多的報表標題文字內容", "X"),
            "一個比十五個字還要長得多的報表標題文字內容");
}

TEST(OldPrefixTest, WageReportByItsExactTitle) {
  const auto& traditional = res::SummaryMessages(res::kTraditional);
  const auto& simplified = res::SummaryMessages(res::kSimplified);
  EXPECT_EQ(OldTemplatePrefix("工資明細報表", traditional), "ReportPay_");
  EXPECT_EQ(OldTemplatePrefix("工资明细报表", simplified), "ReportPay_");
  EXPECT_EQ(OldTemplatePrefix("工资明细报表", traditional), "ReportAtt_");
  EXPECT_EQ(OldTemplatePrefix("工資明細報表 ", traditional), "ReportAtt_");
  EXPECT_EQ(OldTemplatePrefix("考勤匯總報表", traditional), "ReportAtt_");
}

TEST(FileTitleTest, TitlesThatCannotNameFiles) {
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"考勤匯總報表", std::nullopt},
      {"工資明細報表 2024", std::nullopt},
      {"Report.v2", std::nullopt},
      {"", ""},
      {"   ", ""},
      // Dots are harmless: without a slash no title leaves the folder.
      {"../考勤", "/"},
      {"考勤..", std::nullopt},
      {"..", std::nullopt},
      {"a/b", "/"},
      {"a\\b", "\\"},
      {"*", "*"},
      {"月?", "?"},
      {"a:b", ":"},
      {"a|b", "|"},
      {"a<b", "<"},
      {"\"q\"", "\""},
      {"tab\there", "U+0009"},
      // Characters and shapes a sheet name cannot hold: the title names the report sheet.
      {"考勤[2024]", "["},
      {"考勤]", "]"},
      {"'考勤", "'"},
      {"考勤'", "'"},
      {"O'Neil 報表", std::nullopt},
      {std::string(31, 'x'), std::nullopt},
      {std::string(32, 'x'), ""},
      {"考勤匯總報表考勤匯總報表考勤匯總報表考勤匯總報表考勤匯總報表考", std::nullopt},
      {"考勤匯總報表考勤匯總報表考勤匯總報表考勤匯總報表考勤匯總報表考勤", ""},
  };
  for (const auto& [title, offending] : cases) {
    EXPECT_EQ(UnsafeFileTitle(title), offending) << "[" << title << "]";
  }
  EXPECT_NE(UnsafeFileTitleMessage("a/b", "/", res::kTraditional).find("「/」"), std::string::npos);
  EXPECT_NE(UnsafeFileTitleMessage("a/b", "/", res::kSimplified).find("“/”"), std::string::npos);
  EXPECT_NE(UnsafeFileTitleMessage("", "", res::kTraditional).find("（標題為空）"),
            std::string::npos);
  EXPECT_NE(
      UnsafeFileTitleMessage(std::string(32, 'x'), "", res::kTraditional).find("（超過 31 個字）"),
      std::string::npos);
  EXPECT_NE(
      UnsafeFileTitleMessage(std::string(32, 'x'), "", res::kSimplified).find("（超过 31 个字）"),
      std::string::npos);
}

TEST(DataCellValueTest, ZeroNullAndNumericZeroTextsBecomeZeroText) {
  const Variant zero(std::string("0"));
  EXPECT_EQ(DataCellValue(Variant(Null{})), zero);
  EXPECT_EQ(DataCellValue(Variant(0.0)), zero);
  EXPECT_EQ(DataCellValue(Variant(int32_t{0})), zero);
  EXPECT_EQ(DataCellValue(Variant(false)), zero);
  EXPECT_EQ(DataCellValue(Variant(Date{0.0})), zero);
  EXPECT_EQ(DataCellValue(Variant("0")), zero);
  EXPECT_EQ(DataCellValue(Variant(" 0.00 ")), zero);
  EXPECT_EQ(DataCellValue(Variant("王小明")), Variant("王小明"));
  EXPECT_EQ(DataCellValue(Variant("")), Variant(""));
  EXPECT_EQ(DataCellValue(Variant("0A")), Variant("0A"));
  EXPECT_EQ(DataCellValue(Variant(2.5)), Variant(2.5));
  EXPECT_EQ(DataCellValue(Variant(Date{45352.0})), Variant(Date{45352.0}));
}

}  // namespace
}  // namespace tally::summary
