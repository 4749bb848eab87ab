// An .xlsx template saved under an .xls name: the report is the template's own format.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/common/file_bytes.h"
#include "tests/monthly/monthly_run.h"

namespace tally::testing {
namespace {

TEST(MonthlyRun, AnXlsxTemplateUnderAnXlsNameGivesAnXlsxReportUnderThatName) {
  ScratchFolder folder;
  MonthlyRun run(folder);
  const std::vector<std::string> ids = run.Column(
      "select distinct EmpID from AttenResult where WkDate between '2024-01-26' and "
      "'2024-02-25' order by EmpID limit 2");
  const std::filesystem::path misnamed = folder / "考勤月報表.xls";
  std::filesystem::copy_file(SampleTemplate(".xlsx"), misnamed);
  const std::string output = "考勤月報表_misnamed.xls";
  EXPECT_EQ(run.Generate(ids, misnamed, output), 2);
  for (const ShownBox& box : run.Dialogs().boxes) ADD_FAILURE() << "box: " << box.text;
  EXPECT_EQ(FileBytes(run.Output(output)).substr(0, 2), "PK") << "a zip package, as read";
  // Under its proper name, openpyxl reads the filled report.
  std::filesystem::copy_file(run.Output(output), run.Output("proper.xlsx"));
  std::string report;
  EXPECT_EQ(RunReportCheck(run.Output("proper.xlsx"), run.Database(), "2024-01-26", "2024-02-25",
                           ids, &report),
            0)
      << report;
}

}  // namespace
}  // namespace tally::testing
