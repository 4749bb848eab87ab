// Monthly reports from .xls templates that carry more than cells: every employee block gets
// the template's notes, links, validations, conditional formats and pictures at its own
// place, checked with xlrd and LibreOffice; and an export past the .xls page-break limit.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "spreadsheet/codec.h"
#include "spreadsheet/model.h"
#include "tests/common/shell_command.h"
#include "tests/monthly/monthly_run.h"

namespace tally::testing {
namespace {

namespace fs = std::filesystem;

const fs::path kXlsTests = fs::path(TALLY_SOURCE_DIR) / "tests" / "spreadsheet" / "xls";

const char* kPeriodEmployees =
    "select distinct EmpID from AttenResult where WkDate between '2024-01-26' and "
    "'2024-02-25' order by EmpID";

CommandResult RunChecker(const std::string& script, const fs::path& file, const std::string& spec,
                         const fs::path& folder) {
  const fs::path specFile = folder / "spec.json";
  std::ofstream(specFile) << spec;
  return RunCommand("/usr/bin/python3 " + ShellQuoted((kXlsTests / script).string()) + " " +
                    ShellQuoted(file.string()) + " " + ShellQuoted(specFile.string()) + " 2>&1");
}

// What the template keeps, for a block starting at row 1 after the 31 day rows of the period
// (the footer row 8 moves to row 36).
std::string BlockSpec(const std::string& sheet, const std::vector<int>& starts) {
  std::string list;
  for (int s : starts) list += (list.empty() ? "" : ", ") + std::to_string(s);
  return R"({"sheet": ")" + sheet + R"(", "starts": [)" + list + R"(],
    "notes": {"B3": "第一次上班打卡", "K36": "主管簽名"},
    "links": {"M36": "https://example.com/rules"},
    "cond_formats": {"I4:I34": "cellIs", "J4:J34": "expression"},
    "validations": {"K36": "list", "H4:H34": "decimal"},
    "pictures": ["C1"]})";
}

TEST(MonthlyXlsExtras, EveryBlockCarriesTheTemplatesNotesLinksRulesAndPicture) {
  ScratchFolder folder;
  MonthlyRun run(folder);
  std::vector<std::string> ids = run.Column(std::string(kPeriodEmployees) + " limit 3");
  ASSERT_EQ(ids.size(), 3u);
  ASSERT_EQ(run.Generate(ids, kXlsTests / "fixtures" / "lo_monthly_extras.xls", "extras.xls"), 3);
  // Blocks of 36 rows; the template sheet keeps one block, its pattern rows expanded.
  const CommandResult check =
      RunChecker("check_blocks.py", run.Output("extras.xls"),
                 "[" + BlockSpec("考勤月報表", {1, 37, 73}) + ", " + BlockSpec("模版", {1}) + "]",
                 folder.Path());
  EXPECT_EQ(check.status, 0) << check.output;
}

TEST(MonthlyXlsExtras, ElevenHundredEmployeesEndWithSuccessAndAFileReadersOpen) {
  ScratchFolder folder;
  MonthlyRun run(folder, 1100);
  const std::vector<std::string> ids = run.Column(kPeriodEmployees);
  ASSERT_GT(ids.size(), 1027u);
  const int16_t blocks = run.Generate(ids, SampleTemplate(".xls"), "big.xls");
  EXPECT_EQ(blocks, int16_t(ids.size()));
  EXPECT_TRUE(run.Dialogs().boxes.empty());
  // Breaks before blocks 2 to 1,027: as many as the format holds.
  auto saved = sheet::ReadWorkbookFile(run.Output("big.xls"));
  ASSERT_FALSE(saved->sheets.empty());
  EXPECT_EQ(saved->sheets[0]->rowBreaks.size(), 1026u);
  std::string output;
  EXPECT_EQ(RunReportCheck(run.Output("big.xls"), run.Database(), "2024-01-26", "2024-02-25", ids,
                           &output),
            0)
      << output;
  // LibreOffice sees the same breaks (each under the row above a block) and the last block.
  std::string breaks;
  for (int k = 1; k <= 1026; ++k) breaks += (k > 1 ? "," : "") + std::to_string(36 * k);
  const std::string lastId = R"(["value", "考勤月報表", "B)" +
                             std::to_string(36 * (ids.size() - 1) + 2) + R"(", ")" + ids.back() +
                             R"("])";
  const CommandResult check =
      RunChecker("check_xls.py", run.Output("big.xls"),
                 R"({"xlrd": [)" + lastId + R"(], "lo": [)" + lastId +
                     R"(, ["row_breaks", "考勤月報表", [)" + breaks + "]]]}",
                 folder.Path());
  EXPECT_EQ(check.status, 0) << check.output;
}

}  // namespace
}  // namespace tally::testing
