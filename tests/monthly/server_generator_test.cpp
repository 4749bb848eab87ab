// The monthly generator over PostgreSQL and MariaDB: the same sample data on a server gives a
// report equal, cell for cell (openpyxl / xlrd), to the SQLite run.

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "tests/monthly/monthly_run.h"

namespace tally::testing {
namespace {

// Sorted, so that taking the first few gives the same employees on every database.
const char* kPeriodEmployees =
    "select distinct EmpID from AttenResult where Factory = '台北廠' and WkDate between "
    "'2024-01-26' and '2024-02-25' order by EmpID";

// The columns copied along with EmpID when an employee's rows are duplicated under another number.
// Insert and select use the same list, so the values stay in their columns.
const char* kAttendanceColumns =
    "Employee, Factory, Dept, Team, WkDate, ShiftName, OnDuty1, OffDuty1, OnDuty2, OffDuty2, "
    "OnDuty3, OffDuty3, WorkHours, OTHours, HoliOTHours, LateMins, EarlyMins, AbsentHours, "
    "LeaveHours, LeaveName, AttDays, OTDays, HoliOTName, Remark";

// One data situation. prepare is called once for each run and must return the same numbers both
// times, since both reports are generated from the first list.
struct Case {
  const char* name;
  const char* resultTable;
  // Data changes made on both databases; then the employees to report on.
  std::function<std::vector<std::string>(MonthlyRun&)> prepare;
};

// GoogleTest finds this by its name and argument type and prints the case name instead of the
// bytes of the struct.
void PrintTo(const Case& c, std::ostream* out) {
  *out << c.name;
}

std::vector<std::string> FirstOf(MonthlyRun& run, const std::string& sql, size_t n) {
  std::vector<std::string> ids = run.Column(sql);
  // Only ever shortens: resizing a shorter list up to n would add empty employee numbers.
  if (ids.size() > n) ids.resize(n);
  return ids;
}

const Case kCases[] = {
    {"TwoEmployeesWithZeroNullAndMidnight", "AttenResult",
     [](MonthlyRun& run) {
       const auto ids = FirstOf(run, kPeriodEmployees, 2);
       // Zero, NULL and midnight are to appear as empty cells, and database drivers can deliver
       // them in different types.
       run.Change(
           "update AttenResult set WorkHours = 0, OTHours = NULL, OnDuty2 = '00:00', LateMins = "
           "0 where EmpID = '" +
           ids[0] + "' and WkDate = '2024-01-29'");
       return ids;
     }},
    {"ManyEmployeesOfEveryFactory", "AttenResult",
     [](MonthlyRun& run) {
       return FirstOf(run,
                      "select distinct EmpID from AttenResult where WkDate between '2024-01-26' "
                      "and '2024-02-25' order by EmpID",
                      12);
     }},
    {"LeaversFromTheirOwnTable", "dimAttenResult",
     [](MonthlyRun& run) {
       return FirstOf(run,
                      "select distinct EmpID from dimAttenResult where WkDate between "
                      "'2024-01-26' and '2024-02-25' order by EmpID",
                      3);
     }},
    {"EmployeeNumberWithAnApostrophe", "AttenResult",
     [](MonthlyRun& run) {
       const auto ids = FirstOf(run, kPeriodEmployees, 1);
       // The doubled apostrophe is SQL quoting; the stored number is O'Neil01, with the rows of
       // the first employee.
       run.Change(std::string("insert into AttenResult (EmpID, ") + kAttendanceColumns +
                  ") select 'O''Neil01', " + kAttendanceColumns +
                  " from AttenResult where EmpID = '" + ids[0] + "'");
       // The second number matches nobody as long as it is quoted as a value. Pasted in as it is,
       // it would close the list and let other employees' rows through.
       return std::vector<std::string>{"O'Neil01", "x') or ('1'='1"};
     }},
};

using Param = std::tuple<std::string, Case, std::string>;  // server, case, extension

class MonthlyOverServers : public ::testing::TestWithParam<Param> {};

TEST_P(MonthlyOverServers, ReportEqualsTheSqliteRunCellForCell) {
  const auto& [server, c, extension] = GetParam();
  ScratchFolder sqliteFolder;
  ScratchFolder serverFolder;
  MonthlyRun local(sqliteFolder);
  // This run reads the server, while its own SQLite file lies in a second folder, so neither run
  // touches the other's data or output.
  MonthlyRun remote(serverFolder, server);
  const std::vector<std::string> ids = c.prepare(local);
  ASSERT_FALSE(ids.empty());
  // Unequal lists would mean the two databases do not hold the same sample data, and the
  // comparison below would say nothing.
  EXPECT_EQ(c.prepare(remote), ids);

  const std::string output = std::string("report") + extension;
  for (MonthlyRun* run : {&local, &remote}) {
    run->Context().ResultTable = c.resultTable;
    const int16_t blocks = run->Module().GenerateMonthlyReport(
        ids, run->Progress(), SampleTemplate(extension).string(), run->Output(output).string(),
        c.resultTable);
    // Two reports without any block would also compare as equal.
    EXPECT_GT(blocks, 0);
    // No box is expected on a good run, so each one is reported with its text.
    for (const ShownBox& box : run->Dialogs().boxes) ADD_FAILURE() << "box: " << box.text;
  }
  std::string differences;
  EXPECT_EQ(CompareWorkbooks(local.Output(output), remote.Output(output), &differences), 0)
      << differences;
}

// Every server runs each of the four cases in both formats, eight tests per server.
INSTANTIATE_TEST_SUITE_P(Servers, MonthlyOverServers,
                         ::testing::Combine(::testing::ValuesIn(TestServers()),
                                            ::testing::ValuesIn(kCases),
                                            ::testing::Values(".xlsx", ".xls")),
                         [](const auto& info) {
                           // Test names allow no dot, so it is cut from the extension, as in
                           // postgresql_ManyEmployeesOfEveryFactory_xls.
                           return std::get<0>(info.param) + "_" + std::get<1>(info.param).name +
                                  "_" + std::get<2>(info.param).substr(1);
                         });

// The comparison can fail: a value changed on the server only is found and named.
TEST(MonthlyOverServers, AValueChangedOnTheServerOnlyIsFound) {
  ScratchFolder sqliteFolder;
  ScratchFolder serverFolder;
  MonthlyRun local(sqliteFolder);
  MonthlyRun remote(serverFolder, TestServers().front());
  const auto ids = FirstOf(local, kPeriodEmployees, 1);
  // Written to the server database directly, on the day the comparison should name; the local run
  // keeps its sample value.
  remote.Server()->Open(false)->Execute("update AttenResult set LateMins = 77 where EmpID = '" +
                                        ids[0] + "' and WkDate = '2024-01-29'");
  for (MonthlyRun* run : {&local, &remote}) {
    ASSERT_EQ(run->Generate(ids, SampleTemplate(".xlsx"), "report.xlsx"), 1);
  }
  std::string differences;
  // 1 is the script's answer for differing cells. Checking for exactly 1 keeps another exit code
  // from passing as a difference found.
  EXPECT_EQ(
      CompareWorkbooks(local.Output("report.xlsx"), remote.Output("report.xlsx"), &differences), 1);
  EXPECT_NE(differences.find("77"), std::string::npos) << differences;
}

}  // namespace
}  // namespace tally::testing
