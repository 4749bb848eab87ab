// Whole summary runs with the 1st, 2nd, ... file write or database statement failing, in both
// formats: every ending is the error ending with the real reason, never a half-written report.
#include <gtest/gtest.h>

#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "automation/atomic_file.h"
#include "frame/plugin_context.h"
#include "hostkit/components.h"
#include "resources/message_table.h"
#include "spreadsheet/application.h"
#include "spreadsheet/workbook.h"
#include "tests/common/fault_loop.h"
#include "tests/common/file_bytes.h"
#include "tests/common/scratch_folder.h"
#include "tests/summary/generator_runner.h"
#include "tests/summary/summary_support.h"

namespace tally::summary {
namespace {

namespace fs = std::filesystem;
using testing::FaultKind;

constexpr const char* kTitle = "考勤匯總報表";

bool HasTemporary(const fs::path& folder) {
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (IsAtomicTemporaryName(entry.path().filename().string())) return true;
  }
  return false;
}

struct LoopCase {
  std::string extension;
  FaultKind kind;
  std::string reason;
};

class SummaryFaultLoop : public ::testing::TestWithParam<LoopCase> {
 protected:
  void SetUp() override {
    fs::create_directories(app_.Path() / "Model");
    fs::create_directories(app_.Path() / "Excel");
    dialogs_ = std::make_shared<testing::RecordingDialogs>();
    context_.HostTitle = kTitle;
    context_.ResultTable = "AttenSum";
    context_.Kind = frame::DeliverableKind::Summary;
    context_.Messages = &res::SummaryMessages(res::kTraditional);
    context_.UserDialogs = dialogs_;
    context_.AppFolder = app_.Path();
    context_.Connection = testing::OpenSample();
    hostkit::RegisterHostComponents(context_.Connection);
    report_.Period() = MakeSummaryPeriod("2024", "3", "考勤匯總");
  }

  testing::ScratchFolder app_;
  frame::PluginContext context_;
  std::shared_ptr<testing::RecordingDialogs> dialogs_;
  testing::RecordingProgressBar progress_;
  GeneratorRunner report_{context_};
};

TEST_P(SummaryFaultLoop, EveryFailurePointEndsCleanly) {
  const LoopCase& c = GetParam();
  const fs::path templatePath = app_.Path() / "Model" / (std::string(kTitle) + c.extension);
  fs::copy_file(testing::FixtureFile("edge_case" + c.extension), templatePath);
  const fs::path excel = app_.Path() / "Excel";
  const fs::path output = excel / ("out" + c.extension);
  auto ids = testing::SummaryEmployees(*context_.Connection, "2024", "03", 20);
  int16_t result = 0;
  int named = 0;
  const int points = testing::RunFaultLoop(
      c.kind,
      [&] {
        fs::remove(output);
        dialogs_->boxes.clear();
        result = report_.GenerateSummaryReport(ids, progress_, templatePath.string(),
                                               output.string(), "AttenSum", {});
      },
      [&](int) {
        if (result == -1 && fs::exists(output)) {
          EXPECT_EQ(testing::FileBytes(output), testing::FileBytes(templatePath));
        }
        if (result > 0) {
          sheet::Application reader;
          EXPECT_NO_THROW(reader.Open(output));
        }
        EXPECT_FALSE(HasTemporary(excel));
        if (c.kind == FaultKind::Write) {
          EXPECT_EQ(result, -1);
          ASSERT_EQ(dialogs_->boxes.size(), 1u);
        }
        if (result == -1 && dialogs_->boxes.size() == 1 &&
            dialogs_->boxes[0].text.find(c.reason) != std::string::npos) {
          ++named;
        }
      });
  std::cout << "summary " << c.extension << " "
            << (c.kind == FaultKind::Write ? "write" : "statement") << " faults: " << points
            << " failure points, " << named << " ended with the reason in the message\n";
  EXPECT_GT(points, 0);
  // Every failing write or statement, caption lookups included, ends the run with its reason.
  EXPECT_EQ(named, points);
  EXPECT_EQ(result, 20);
  EXPECT_TRUE(dialogs_->boxes.empty());
  EXPECT_FALSE(HasTemporary(excel));
}

INSTANTIATE_TEST_SUITE_P(
    Runs, SummaryFaultLoop,
    ::testing::Values(LoopCase{".xlsx", FaultKind::Write, "No space left on device"},
                      LoopCase{".xls", FaultKind::Write, "No space left on device"},
                      LoopCase{".xlsx", FaultKind::Statement, "injected fault"},
                      LoopCase{".xls", FaultKind::Statement, "injected fault"}),
    [](const auto& info) {
      return std::string(info.param.kind == FaultKind::Write ? "Write" : "Statement") +
             (info.param.extension == ".xls" ? "Xls" : "Xlsx");
    });

}  // namespace
}  // namespace tally::summary
