// A summary template carrying a picture, notes, a link, validations and conditional formats:
// the data rows carry the base row's, header and footer keep theirs, nothing strays.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "frame/plugin_context.h"
#include "hostkit/components.h"
#include "resources/message_table.h"
#include "tests/common/scratch_folder.h"
#include "tests/common/shell_command.h"
#include "tests/summary/generator_runner.h"
#include "tests/summary/summary_support.h"

namespace tally::summary {
namespace {

namespace fs = std::filesystem;

int CheckKeptItems(const fs::path& report, size_t rows, bool libreoffice, std::string* output) {
  std::string command = "/usr/bin/python3 " + testing::ShellQuoted(TALLY_SUMMARY_KEPT_CHECKER) +
                        " " + testing::ShellQuoted(report.string()) + " " + std::to_string(rows) +
                        (libreoffice ? " --libreoffice" : "");
  const testing::CommandResult result = testing::RunCommand(command + " 2>&1");
  output->append(result.output);
  return result.status;
}

TEST(SummaryKeptItems, DataRowsCarryTheBaseRowsRulesAndTheFooterKeepsItsOwn) {
  testing::ScratchFolder app;
  fs::create_directories(app.Path() / "Model");
  fs::create_directories(app.Path() / "Excel");
  auto dialogs = std::make_shared<testing::RecordingDialogs>();
  frame::PluginContext context;
  context.HostTitle = "考勤匯總報表";
  context.ResultTable = "AttenSum";
  context.Kind = frame::DeliverableKind::Summary;
  context.Messages = &res::SummaryMessages(res::kTraditional);
  context.UserDialogs = dialogs;
  context.AppFolder = app.Path();
  context.Connection = testing::OpenSample();
  hostkit::RegisterHostComponents(context.Connection);
  GeneratorRunner report(context);
  report.Period() = MakeSummaryPeriod("2024", "3", "考勤匯總");
  testing::RecordingProgressBar progress;

  const fs::path tpl = app.Path() / "Model" / "考勤匯總報表_kept.xlsx";
  fs::copy_file(testing::FixtureFile("kept_items.xlsx"), tpl);
  const fs::path out = app.Path() / "Excel" / "out.xlsx";
  auto ids = testing::SummaryEmployees(*context.Connection, "2024", "03", 12);
  ASSERT_EQ(ids.size(), 12u);
  ASSERT_EQ(report.GenerateSummaryReport(ids, progress, tpl.string(), out.string(), "AttenSum", {}),
            12);
  for (const auto& box : dialogs->boxes) ADD_FAILURE() << "box: " << box.text;

  std::string problems;
  EXPECT_EQ(CheckKeptItems(out, ids.size(), false, &problems), 0) << problems;
  problems.clear();
  EXPECT_EQ(CheckKeptItems(out, ids.size(), true, &problems), 0) << problems;
}

}  // namespace
}  // namespace tally::summary
