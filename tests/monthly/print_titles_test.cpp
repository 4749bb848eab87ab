// The report sheet carries the template's print titles as the copy of the template sheet
// gets them, moved by the generator's deletion of rows 1 to 200 as a spreadsheet application
// moves them: titles wholly inside the deleted rows are gone, titles below move up.
// Checked with xlrd or openpyxl and with LibreOffice.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "spreadsheet/application.h"
#include "spreadsheet/page_setup.h"
#include "spreadsheet/workbook.h"
#include "spreadsheet/worksheet.h"
#include "tests/common/shell_command.h"
#include "tests/monthly/monthly_run.h"

namespace tally::testing {
namespace {

namespace fs = std::filesystem;

const fs::path kXlsChecker =
    fs::path(TALLY_SOURCE_DIR) / "tests" / "spreadsheet" / "xls" / "check_xls.py";

struct TitlesCase {
  std::string templateTitles;
  std::string expanded;      // on 模版 after the day rows: 28 more above row 4 for 31 days
  std::string reportTitles;  // "" when the report sheet has none
};

std::string Json(const std::string& titles) {
  return titles.empty() ? "null" : "\"" + titles + "\"";
}

class MonthlyPrintTitles : public ::testing::TestWithParam<std::string> {};

TEST_P(MonthlyPrintTitles, FollowTheDeletedRowsOntoTheReportSheet) {
  const std::string extension = GetParam();
  const std::vector<TitlesCase> cases = {
      {"$1:$3", "$1:$3", ""},               // the sample templates' own: deleted with rows 1 to 200
      {"$171:$175", "$199:$203", "$1:$3"},  // partly deleted: the rest moves up
      {"$173:$174", "$201:$202", "$1:$2"},  // below the deleted rows: moved up whole
  };
  for (const TitlesCase& c : cases) {
    SCOPED_TRACE(extension + " template titles " + c.templateTitles);
    ScratchFolder folder;
    MonthlyRun run(folder, 3);
    const fs::path templatePath = folder / ("考勤月報表" + extension);
    fs::copy_file(SampleTemplate(extension), templatePath);
    {
      sheet::Application app;
      sheet::Workbook& book = app.Open(templatePath);
      book.Sheet(1).PageSetup().SetPrintTitleRows(c.templateTitles);
      book.Save();
    }
    const std::vector<std::string> ids =
        run.Column("select distinct EmpID from AttenResult order by EmpID");
    ASSERT_GT(run.Generate(ids, templatePath, "titles" + extension), 0);
    const fs::path report = run.Output("titles" + extension);

    // check_xls.py reads an .xls with xlrd and either format through LibreOffice.
    const std::string titles = "[\"print_titles\", \"考勤月報表\", " + Json(c.reportTitles) +
                               "], [\"print_titles\", \"模版\", \"" + c.expanded + "\"]";
    std::string spec = "{\"lo\": [" + titles + "]";
    if (extension == ".xls") spec += ", \"xlrd\": [" + titles + "]";
    spec += "}";
    std::ofstream(folder / "spec.json") << spec;
    const CommandResult lo = RunCommand("/usr/bin/python3 " + ShellQuoted(kXlsChecker.string()) +
                                        " " + ShellQuoted(report.string()) + " " +
                                        ShellQuoted((folder / "spec.json").string()) + " 2>&1");
    EXPECT_EQ(lo.status, 0) << lo.output;
    if (extension == ".xlsx") {
      const CommandResult openpyxl = RunCommand(
          "/usr/bin/python3 -c " +
          ShellQuoted("import openpyxl, sys\n"
                      "wb = openpyxl.load_workbook(sys.argv[1])\n"
                      "print(wb['考勤月報表'].print_title_rows, wb['模版'].print_title_rows)\n") +
          " " + ShellQuoted(report.string()) + " 2>&1");
      EXPECT_EQ(openpyxl.output,
                (c.reportTitles.empty() ? "None" : c.reportTitles) + " " + c.expanded + "\n");
    }
  }
}

INSTANTIATE_TEST_SUITE_P(BothFormats, MonthlyPrintTitles, ::testing::Values(".xls", ".xlsx"),
                         [](const auto& info) { return info.param.substr(1); });

}  // namespace
}  // namespace tally::testing
