// The day field aliases and the pieces of the attendance statement.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "automation/calendar.h"
#include "automation/variant.h"
#include "monthly/attendance_query.h"
#include "monthly/block_filling.h"
#include "monthly/day_rows.h"
#include "monthly/report_finishing.h"
#include "monthly/template_scan.h"

namespace tally::monthly {
namespace {

TEST(TemplateText, DayFieldAliasRepeatsEveryTwentyFiveColumnsWithoutZ) {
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
  EXPECT_EQ(sql,
            "select WkDate,EmpID,[OnDuty1]  AS B,HoliOTName  from AttenResult where  EmpID in "
            "('','A001','O''Neil')  AND (WkDate between '2024-01-26' and '2024-02-25') ORDER BY "
            "EmpID, WkDate");
  EXPECT_EQ(EmployeeList({}), "('')");
  EXPECT_EQ(EmployeeList({"x') or ('1'='1"}), "('','x'') or (''1''=''1')");
}

TEST(DayRows, LabelsCarryMonthAndDayWithoutLeadingZeros) {
  EXPECT_EQ(DayLabel(MakeDate(2024, 3, 5)), "3月5日");
  EXPECT_EQ(DayLabel(MakeDate(2024, 12, 31)), "12月31日");
}

TEST(DayValues, ZeroNullAndMidnightShowEmpty) {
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
  EXPECT_EQ(ReportPrintArea(12, 40, 3), "A1:$L120");
  EXPECT_EQ(ReportPrintArea(12, 40, 1000), "A1:$L40000");
  EXPECT_EQ(ReportPrintArea(13, 36, 5000), "A1:$M180000");
}

}  // namespace
}  // namespace tally::monthly
