#pragma once
// Drives the summary generator the way the tests read best: the period set once for several
// runs, the status text of the last run kept.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "summary/summary_generator.h"

namespace tally::summary {

class GeneratorRunner {
 public:
  explicit GeneratorRunner(const frame::PluginContext& context, SpreadsheetStarter start = {})
      : generator_(context, std::move(start)) {}

  SummaryPeriod& Period() { return period_; }
  const std::string& StatusText() const { return status_; }
  const std::string& ReportPath() const { return reportPath_; }

  int16_t GenerateSummaryReport(const std::vector<std::string>& employeeIds,
                                frame::ProgressBar& progressBar, const std::string& templatePath,
                                const std::string& outputPath, const std::string& tableName,
                                const std::string& condition) {
    SummaryRunResult result = generator_.GenerateSummaryReport(
        period_, employeeIds, progressBar, templatePath, outputPath, tableName, condition);
    status_ = std::move(result.statusText);
    reportPath_ = std::move(result.reportPath);
    return result.count;
  }

 private:
  SummaryGenerator generator_;
  SummaryPeriod period_;
  std::string status_;
  std::string reportPath_;
};

}  // namespace tally::summary
