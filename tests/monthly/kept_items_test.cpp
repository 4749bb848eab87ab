// A monthly template carrying a picture, notes, links, validations and conditional formats:
// every employee block of the report carries each of them where the template has it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/common/shell_command.h"
#include "tests/monthly/monthly_run.h"

namespace tally::testing {
namespace {

int CheckKeptItems(const std::filesystem::path& report, size_t blocks, bool libreoffice,
                   std::string* output) {
  std::string command = "/usr/bin/python3 " + ShellQuoted(TALLY_KEPT_ITEMS_CHECKER) + " " +
                        ShellQuoted(report.string()) + " " + std::to_string(blocks) +
                        (libreoffice ? " --libreoffice" : "");
  const CommandResult result = RunCommand(command + " 2>&1");
  output->append(result.output);
  return result.status;
}

// The openpyxl template and LibreOffice's re-save of it (two-cell anchors, its own XML).
class KeptItems : public ::testing::TestWithParam<std::string> {};

TEST_P(KeptItems, EveryBlockCarriesThemAtTheSamePlaceAndNothingStrays) {
  ScratchFolder folder;
  MonthlyRun run(folder);
  const std::vector<std::string> ids = run.Column(
      "select distinct EmpID from AttenResult where WkDate between '2024-01-26' and "
      "'2024-02-25' order by EmpID limit 3");
  ASSERT_EQ(ids.size(), 3u);
  const std::string output = "考勤月報表_kept.xlsx";
  ASSERT_EQ(run.Generate(ids, Fixture(GetParam()), output), 3);
  for (const ShownBox& box : run.Dialogs().boxes) ADD_FAILURE() << "box: " << box.text;

  std::string report;
  EXPECT_EQ(CheckKeptItems(run.Output(output), ids.size(), false, &report), 0) << report;
  report.clear();
  EXPECT_EQ(CheckKeptItems(run.Output(output), ids.size(), true, &report), 0) << report;
  // The values still match the database around them.
  report.clear();
  EXPECT_EQ(
      RunReportCheck(run.Output(output), run.Database(), "2024-01-26", "2024-02-25", ids, &report),
      0)
      << report;
}

INSTANTIATE_TEST_SUITE_P(Templates, KeptItems,
                         ::testing::Values("kept_items.xlsx", "kept_items_lo.xlsx"),
                         [](const auto& info) {
                           return info.param.find("_lo") != std::string::npos ? "LibreOffice"
                                                                              : "openpyxl";
                         });

}  // namespace
}  // namespace tally::testing
