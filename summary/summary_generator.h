#pragma once
// SummaryGenerator: the summary report generator. The confirm command owns one and calls it
// with the period of each run; the result comes back.

#include <string>
#include <vector>

#include "frame/dialogs.h"
#include "frame/plugin_context.h"
#include "run/report_run.h"
#include "summary/summary_period.h"

namespace tally::summary {

using run::SpreadsheetStarter;

// The data rows written (count), or -1 after a refusal, an empty result or a failure; the
// status text is set only when there is nothing to output.
using SummaryRunResult = run::RunResult;

class SummaryGenerator {
 public:
  // The run reads HostTitle, Connection, Language, Messages and UserDialogs of the context,
  // which must outlive this object. Without a starter it runs the engine it links.
  explicit SummaryGenerator(const frame::PluginContext& context,
                            SpreadsheetStarter spreadsheet = {});

  // Fills the template at templatePath into a workbook at outputPath: one data row per row of
  // tableName for the period, restricted by condition, or by employeeIds when condition is
  // empty. Refusals and failures are shown to the user through the context's dialogs.
  SummaryRunResult GenerateSummaryReport(const SummaryPeriod& period,
                                         const std::vector<std::string>& employeeIds,
                                         frame::ProgressBar& progressBar,
                                         const std::string& templatePath,
                                         const std::string& outputPath,
                                         const std::string& tableName,
                                         const std::string& condition) const;

  // The run's steps on a copy at scratchPath with one row of empty values: scan, statement,
  // sheets, row insert, totals, save. The boxes a run would show.
  run::TrialOutcome TrialRun(const SummaryPeriod& period, const std::string& templatePath,
                             const std::string& scratchPath, const std::string& tableName) const;

 private:
  const frame::PluginContext* context_;
  SpreadsheetStarter spreadsheet_;
};

}  // namespace tally::summary
