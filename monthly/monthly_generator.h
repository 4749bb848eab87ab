#pragma once
// MonthlyGenerator: the monthly report generator. The confirm command owns one and calls it
// with the period of each run; the result comes back.

#include <cstdint>
#include <string>
#include <vector>

#include "automation/variant.h"
#include "frame/dialogs.h"
#include "frame/plugin_context.h"
#include "run/report_run.h"

namespace tally::monthly {

using run::SpreadsheetStarter;

// The period of one run, from the window's controls.
struct MonthlyPeriod {
  Date BeginDate{};
  Date EndDate{};
  int16_t DayCount = 0;  // calendar days from BeginDate to EndDate, plus 1
  std::string YearText;
  std::string MonthText;
};

// The blocks written (count), or -1 after a refusal, an empty result or a failure; the
// status text is set only when the query finds nothing.
using MonthlyRunResult = run::RunResult;

class MonthlyGenerator {
 public:
  // The run reads Connection, Messages, UserDialogs and DateDelimiter of the context, which
  // must outlive this object. Without a starter it runs the engine it links.
  explicit MonthlyGenerator(const frame::PluginContext& context,
                            SpreadsheetStarter spreadsheet = {});

  // Fills the template at templatePath into a workbook at outputPath, one block per employee
  // with attendance rows in the period. Refusals and failures are shown to the user through
  // the context's dialogs.
  MonthlyRunResult GenerateMonthlyReport(const MonthlyPeriod& period,
                                         const std::vector<std::string>& employeeIds,
                                         frame::ProgressBar& progressBar,
                                         const std::string& templatePath,
                                         const std::string& outputPath,
                                         const std::string& resultTable) const;

  // The run's steps on a copy at scratchPath with one made-up attendance row: scan,
  // statement, day rows, report sheet, block, save. The boxes a run would show.
  run::TrialOutcome TrialRun(const MonthlyPeriod& period, const std::string& templatePath,
                             const std::string& scratchPath, const std::string& resultTable) const;

 private:
  const frame::PluginContext* context_;
  SpreadsheetStarter spreadsheet_;
};

}  // namespace tally::monthly
