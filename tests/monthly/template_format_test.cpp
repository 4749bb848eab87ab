// The text rules of the template format and the pieces of the attendance statement.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "automation/calendar.h"
#include "automation/variant.h"
#include "monthly/attendance_query.h"
#include "monthly/block_filling.h"
#include "monthly/day_rows.h"
#include "monthly/report_finishing.h"
#include "monthly/template_checks.h"
#include "monthly/template_format.h"
#include "monthly/template_scan.h"

namespace tally::monthly {
namespace {

TEST(TemplateText, FieldCellNeedsAnOpeningAndAClosingBracketAnywhere) {
  // Both kinds of bracket must occur, but their order and place do not matter: "]x[" counts, and
  // so does text in front of the brackets. Braces and round brackets do not.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"[工號]", true},       {"［工號］", true}, {"[工號］", true}, {"]x[", true},
      {"工號：[工號]", true}, {"[工號", false},   {"工號]", false},  {"", false},
      {"{J}", false},         {"［", false},      {"(a)", false},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(tmpl::IsFieldCell(text), expected) << text;
  }
}

TEST(TemplateText, HeaderCaptionDropsTheFirstAndLastCharacter) {
  EXPECT_EQ(tmpl::HeaderCaption("[工號]"), "工號");
  EXPECT_EQ(tmpl::HeaderCaption("［工號］"), "工號");  // three-byte brackets
  // The cut goes by position and not by bracket: the first character 工 is lost and the inner
  // bracket stays.
  EXPECT_EQ(tmpl::HeaderCaption("工號：[工號]"), "號：[工號");
  EXPECT_EQ(tmpl::HeaderCaption("[]"), "");
  // With a single character, first and last are the same one and nothing is left.
  EXPECT_EQ(tmpl::HeaderCaption("x"), "");
}

TEST(TemplateText, TotalCellsNeedPlainBracesAroundSomething) {
  EXPECT_EQ(tmpl::TotalReference("{J}"), "J");
  EXPECT_EQ(tmpl::TotalReference("{$J}"), "$J");
  // An empty result stands for "no total cell", so empty braces are treated like text without
  // braces.
  EXPECT_EQ(tmpl::TotalReference("{}"), "");
  EXPECT_EQ(tmpl::TotalReference("｛J｝"), "");
  // The closing brace must be the very last character; the blank behind it already rules the cell
  // out.
  EXPECT_EQ(tmpl::TotalReference("{J} "), "");
  EXPECT_EQ(tmpl::TotalReference("{"), "");
}

TEST(TemplateText, BracketWalkReplacesKnownCaptionsAndKeepsTheBrackets) {
  const std::map<std::string, std::string> catalogue = {
      {"出勤天數", "AttDays"}, {"加班天數", "OTDays"}, {"上班1", "OnDuty1"}};
  // Records each lookup, which shows the order of the walk and what it passes over.
  std::vector<std::string> asked;
  auto resolve = [&](const std::string& caption) {
    asked.push_back(caption);
    auto found = catalogue.find(caption);
    return found == catalogue.end() ? std::string() : found->second;
  };
  EXPECT_EQ(tmpl::ExpandExpression("[出勤天數]+[加班天數]", resolve), "[AttDays]+[OTDays]");
  EXPECT_EQ(asked, (std::vector<std::string>{"出勤天數", "加班天數"}));

  asked.clear();  // the same caption twice: both replaced at the first lookup
  EXPECT_EQ(tmpl::ExpandExpression("[出勤天數]*2+[出勤天數]", resolve), "[AttDays]*2+[AttDays]");
  // The lookup is still made for both pairs of brackets, although the first one has already
  // replaced both captions.
  EXPECT_EQ(asked.size(), 2u);

  // Unknown captions stay as written; full-width brackets stay in the expression.
  EXPECT_EQ(tmpl::ExpandExpression("[無此欄]+1", resolve), "[無此欄]+1");
  EXPECT_EQ(tmpl::ExpandExpression("［上班1］", resolve), "［OnDuty1］");
  // An empty caption is passed over; a closing bracket before any opening one is not a caption.
  asked.clear();
  // Only 上班1 is looked up: the leading bracket closes nothing and the pair after it is empty.
  EXPECT_EQ(tmpl::ExpandExpression("][]+[上班1]", resolve), "][]+[OnDuty1]");
  EXPECT_EQ(asked, (std::vector<std::string>{"上班1"}));
}

TEST(TemplateText, ColumnLettersCoverSeventyColumnsThenStayAtBR) {
  // Column 70 is 26 + 26 + 18, hence B and the 18th letter, R. Anything above 70 or below 1 gives
  // the same $BR.
  const std::vector<std::pair<int32_t, std::string>> cases = {
      {1, "$A"},   {2, "$B"},   {26, "$Z"},  {27, "$AA"}, {52, "$AZ"}, {53, "$BA"},
      {69, "$BQ"}, {70, "$BR"}, {71, "$BR"}, {0, "$BR"},  {-3, "$BR"}, {255, "$BR"},
  };
  for (const auto& [column, letters] : cases) EXPECT_EQ(tmpl::ColumnLetters(column), letters);
}

TEST(TemplateText, DayFieldAliasRepeatsEveryTwentyFiveColumnsWithoutZ) {
  // The letter follows from the remainder by 25: 1 gives B, 24 gives Y and 0 gives A. From column
  // 26 on it is doubled, so 26 is BB and 50 is AA; 51 is BB again.
  const std::vector<std::pair<int32_t, std::string>> cases = {
      {1, "B"}, {2, "C"}, {24, "Y"}, {25, "A"}, {26, "BB"}, {49, "YY"}, {50, "AA"}, {51, "BB"},
  };
  for (const auto& [column, alias] : cases) EXPECT_EQ(DayFieldAlias(column), alias) << column;
  for (int32_t c = 1; c <= 255; ++c) EXPECT_EQ(DayFieldAlias(c).find('Z'), std::string::npos);
}

TEST(AttendanceStatement, IsOneStatementWithQuotedNumbersAndDelimitedDates) {
  const std::string sql =
      AttendanceStatement("EmpID,[OnDuty1]  AS B", "AttenResult", {"A001", "O'Neil"},
                          MakeDate(2024, 1, 26), MakeDate(2024, 2, 25), "'");
  // WkDate in front and HoliOTName at the end are added around the caller's fields. The last
  // argument is the delimiter put around the dates.
  EXPECT_EQ(sql,
            "select WkDate,EmpID,[OnDuty1]  AS B,HoliOTName  from AttenResult where  EmpID in "
            "('','A001','O''Neil')  AND (WkDate between '2024-01-26' and '2024-02-25') ORDER BY "
            "EmpID, WkDate");
  // The leading empty text keeps the list valid SQL when there are no employees, as "in ()" is
  // refused by many databases.
  EXPECT_EQ(EmployeeList({}), "('')");
  EXPECT_EQ(EmployeeList({"x') or ('1'='1"}), "('','x'') or (''1''=''1')");
}

TEST(DayRows, LabelsCarryMonthAndDayWithoutLeadingZeros) {
  EXPECT_EQ(DayLabel(MakeDate(2024, 3, 5)), "3月5日");
  EXPECT_EQ(DayLabel(MakeDate(2024, 12, 31)), "12月31日");
}

TEST(DayValues, ZeroNullAndMidnightShowEmpty) {
  // Texts are judged by their value: " 0.00 " is zero and "0:00:00" is midnight, while ":00" is no
  // time. A Date of 0.5 is noon and stays visible. A text that is already empty is not counted.
  const std::vector<std::pair<Variant, bool>> cases = {
      {Variant(Null{}), true},     {Variant(int32_t{0}), true},  {Variant(0.0), true},
      {Variant("0"), true},        {Variant(" 0.00 "), true},    {Variant(Date{0.0}), true},
      {Variant(Date{0.5}), false}, {Variant(int32_t{3}), false}, {Variant("00:00"), true},
      {Variant("0:00:00"), true},  {Variant("08:00"), false},    {Variant("00:01"), false},
      {Variant(":00"), false},     {Variant("abc"), false},      {Variant(""), false},
      {Variant(1.5), false},
  };
  for (const auto& [value, empty] : cases) {
    EXPECT_EQ(ShowsEmpty(value), empty) << value.ToText();
  }
}

TEST(PrintArea, CoversEveryBlockWithoutSixteenBitOverflow) {
  // The last row is rows per block times blocks, 40 * 3 = 120, and column 12 is L. The next two
  // results, 40000 and 180000, no longer fit into a signed 16-bit number.
  EXPECT_EQ(ReportPrintArea(12, 40, 3), "A1:$L120");
  EXPECT_EQ(ReportPrintArea(12, 40, 1000), "A1:$L40000");
  EXPECT_EQ(ReportPrintArea(13, 36, 5000), "A1:$M180000");
}

}  // namespace
}  // namespace tally::monthly

namespace tally::tmpl {
namespace {

// A total's braces must hold the letters of a column the format has: .xls ends at IV,
// .xlsx at XFD; letter case does not matter, anything else is no column.
TEST(TotalColumns, OnlyColumnsOfTheFormatAreAccepted) {
  // IV is 9 * 26 + 22 = 256 and XFD is 24 * 676 + 6 * 26 + 4 = 16384, the last columns of the two
  // formats. XFE still gets its number, 16385, while ZZZZ and texts with other characters give 0.
  const std::vector<std::tuple<std::string, int32_t, int32_t>> cases = {
      // letters, column, refused in .xls / .xlsx (1 = refused in .xls only, 2 = in both)
      {"A", 1, 0},       {"j", 10, 0},   {"IV", 256, 0}, {"IW", 257, 1}, {"XFD", 16384, 1},
      {"XFE", 16385, 2}, {"ZZZZ", 0, 2}, {"A1", 0, 2},   {"$J", 0, 2},   {"總", 0, 2},
  };
  for (const auto& [letters, column, refused] : cases) {
    SCOPED_TRACE(letters);
    EXPECT_EQ(ColumnOfLetters(letters), column);
    // Row 8, column 4, the cell that the message below calls D8.
    const std::vector<TemplateTotal> totals{{8, 4, letters}};
    EXPECT_EQ(BadTotalColumns(totals, 256, 1028).size(), refused >= 1 ? 1u : 0u);
    EXPECT_EQ(BadTotalColumns(totals, 16384, 1028).size(), refused == 2 ? 1u : 0u);
  }
  // The limit of 256 columns appears in the message as "A 到 IV", and 2052 selects the Simplified
  // Chinese text.
  const std::vector<TemplateTotal> bad{{8, 4, "ZZZZ"}};
  EXPECT_EQ(BadTotalColumns(bad, 256, 2052)[0],
            "模版的合计单元格 D8 {ZZZZ} 没有指向此格式可用的列（A 到 IV），无法输出。\n"
            "合计单元格的大括号内须是一个列字母，例如 {J}。");
}

}  // namespace
}  // namespace tally::tmpl
