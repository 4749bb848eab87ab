// Whole monthly runs with the 1st, 2nd, ... file write or database statement failing, in both
// formats: every ending is the error ending with the real reason, never a half-written report.
#include <gtest/gtest.h>

#include <iostream>
#include <string>
#include <vector>

#include "automation/atomic_file.h"
#include "spreadsheet/application.h"
#include "spreadsheet/workbook.h"
#include "tests/common/fault_loop.h"
#include "tests/monthly/monthly_run.h"

namespace tally::testing {
namespace {

namespace fs = std::filesystem;

const char* kEmployees =
    "select distinct EmpID from AttenResult where Factory = '台北廠' and WkDate between "
    "'2024-01-26' and '2024-02-25' order by EmpID limit 3";

bool HasTemporary(const fs::path& folder) {
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (IsAtomicTemporaryName(entry.path().filename().string())) return true;
  }
  return false;
}

struct LoopCase {
  std::string extension;
  FaultKind kind;
  std::string reason;  // in the message box of every faulted run
};

class MonthlyFaultLoop : public ::testing::TestWithParam<LoopCase> {};

TEST_P(MonthlyFaultLoop, EveryFailurePointEndsCleanly) {
  const LoopCase& c = GetParam();
  ScratchFolder folder;
  MonthlyRun run(folder);
  const std::vector<std::string> ids = run.Column(kEmployees);
  const fs::path templatePath = SampleTemplate(c.extension);
  const std::string output = "out" + c.extension;
  int16_t result = 0;
  int named = 0;  // faulted runs whose message carries the reason
  const int points = RunFaultLoop(
      c.kind,
      [&] {
        fs::remove(run.Output(output));
        run.Dialogs().boxes.clear();
        result = run.Generate(ids, templatePath, output);
      },
      [&](int) {
        // No report, or the unfilled copy of the template the error ending leaves.
        if (result == -1 && fs::exists(run.Output(output))) {
          EXPECT_TRUE(SameBytes(run.Output(output), templatePath));
        }
        if (result > 0) {
          sheet::Application reader;
          EXPECT_NO_THROW(reader.Open(run.Output(output)));
        }
        EXPECT_FALSE(HasTemporary(folder.Path()));
        if (c.kind == FaultKind::Write) {
          // Every write belongs to the copy or the save: the run must fail and say why.
          EXPECT_EQ(result, -1);
          ASSERT_EQ(run.Dialogs().boxes.size(), 1u);
        }
        if (result == -1 && run.Dialogs().boxes.size() == 1 &&
            run.Dialogs().boxes[0].text.find(c.reason) != std::string::npos) {
          ++named;
        }
      });
  std::cout << "monthly " << c.extension << " "
            << (c.kind == FaultKind::Write ? "write" : "statement") << " faults: " << points
            << " failure points, " << named << " ended with the reason in the message\n";
  EXPECT_GT(points, 0);
  // Every failing write or statement, caption lookups included, ends the run with its reason.
  EXPECT_EQ(named, points);
  EXPECT_EQ(result, static_cast<int16_t>(ids.size()));
  EXPECT_TRUE(run.Dialogs().boxes.empty());
  EXPECT_FALSE(HasTemporary(folder.Path()));
}

INSTANTIATE_TEST_SUITE_P(
    Runs, MonthlyFaultLoop,
    ::testing::Values(LoopCase{".xlsx", FaultKind::Write, "No space left on device"},
                      LoopCase{".xls", FaultKind::Write, "No space left on device"},
                      LoopCase{".xlsx", FaultKind::Statement, "injected fault"},
                      LoopCase{".xls", FaultKind::Statement, "injected fault"}),
    [](const auto& info) {
      return std::string(info.param.kind == FaultKind::Write ? "Write" : "Statement") +
             (info.param.extension == ".xls" ? "Xls" : "Xlsx");
    });

}  // namespace
}  // namespace tally::testing
