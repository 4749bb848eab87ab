// A summary report from an .xls template that carries more than cells: the header's picture
// and notes, the footer's link and validation, and the data row's rules come along, each at
// its place as the data rows push the footer down; checked with xlrd and LibreOffice.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "frame/plugin_context.h"
#include "hostkit/components.h"
#include "resources/message_table.h"
#include "tests/common/recording_dialogs.h"
#include "tests/common/recording_progress.h"
#include "tests/common/scratch_folder.h"
#include "tests/common/shell_command.h"
#include "tests/summary/generator_runner.h"
#include "tests/summary/summary_support.h"

namespace tally::summary {
namespace {

namespace fs = std::filesystem;

constexpr const char* kTitle = "考勤匯總報表";
const fs::path kXlsTests = fs::path(TALLY_SOURCE_DIR) / "tests" / "spreadsheet" / "xls";

TEST(SummaryXlsExtras, TheTemplatesNotesLinksRulesAndPictureKeepTheirPlaces) {
  testing::ScratchFolder app;
  fs::create_directories(app.Path() / "Model");
  fs::create_directories(app.Path() / "Excel");
  auto dialogs = std::make_shared<testing::RecordingDialogs>();
  frame::PluginContext context;
  context.HostTitle = kTitle;
  context.ResultTable = "AttenSum";
  context.Kind = frame::DeliverableKind::Summary;
  context.Messages = &res::SummaryMessages(res::kTraditional);
  context.UserDialogs = dialogs;
  context.AppFolder = app.Path();
  context.Connection = testing::OpenSample();
  hostkit::RegisterHostComponents(context.Connection);
  testing::RecordingProgressBar progress;
  GeneratorRunner report{context};
  report.Period() = MakeSummaryPeriod("2024", "3", "考勤匯總");

  const fs::path templatePath = app.Path() / "Model" / (std::string(kTitle) + ".xls");
  fs::copy_file(kXlsTests / "fixtures" / "lo_summary_extras.xls", templatePath);
  const fs::path output = app.Path() / "Excel" / "out.xls";
  auto ids = testing::SummaryEmployees(*context.Connection, "2024", "03", 12);
  ASSERT_EQ(ids.size(), 12u);
  ASSERT_EQ(report.GenerateSummaryReport(ids, progress, templatePath.string(), output.string(),
                                         "AttenSum", {}),
            12);

  // Data rows 4 to 15 (the pattern row's rules on each), totals in 16, the footer in 17.
  const std::string spec = R"([
    {"sheet": ")" + std::string(kTitle) +
                           R"(", "starts": [1],
     "notes": {"B3": "第一次上班打卡", "K17": "主管簽名"},
     "links": {"M17": "https://example.com/rules"},
     "cond_formats": {"J4:J15": "cellIs", "M4:M15": "expression"},
     "validations": {"K17": "list", "I4:I15": "decimal"}, "pictures": ["C1"]},
    {"sheet": "模版", "starts": [1],
     "notes": {"B3": "第一次上班打卡", "K6": "主管簽名"},
     "links": {"M6": "https://example.com/rules"},
     "cond_formats": {"J4": "cellIs", "M4": "expression"},
     "validations": {"K6": "list", "I4": "decimal"}, "pictures": ["C1"]}])";
  const fs::path specFile = app.Path() / "spec.json";
  std::ofstream(specFile) << spec;
  const testing::CommandResult check = testing::RunCommand(
      "/usr/bin/python3 " + testing::ShellQuoted((kXlsTests / "check_blocks.py").string()) + " " +
      testing::ShellQuoted(output.string()) + " " + testing::ShellQuoted(specFile.string()) +
      " 2>&1");
  EXPECT_EQ(check.status, 0) << check.output;
}

}  // namespace
}  // namespace tally::summary
