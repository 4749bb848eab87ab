#pragma once
// Drives the monthly generator the way the tests read best: the period set once for several
// runs, the status text of the last run kept.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "monthly/monthly_generator.h"

namespace tally::monthly {

class GeneratorRunner {
 public:
  explicit GeneratorRunner(const frame::PluginContext& context, SpreadsheetStarter start = {})
      : generator_(context, std::move(start)) {}

  MonthlyPeriod& Period() { return period_; }
  const std::string& StatusText() const { return status_; }
  const std::string& ReportPath() const { return reportPath_; }

  int16_t GenerateMonthlyReport(const std::vector<std::string>& employeeIds,
                                frame::ProgressBar& progressBar, const std::string& templatePath,
                                const std::string& outputPath, const std::string& resultTable) {
    MonthlyRunResult result = generator_.GenerateMonthlyReport(
        period_, employeeIds, progressBar, templatePath, outputPath, resultTable);
    status_ = std::move(result.statusText);
    reportPath_ = std::move(result.reportPath);
    return result.count;
  }

 private:
  MonthlyGenerator generator_;
  MonthlyPeriod period_;
  std::string status_;
  std::string reportPath_;
};

}  // namespace tally::monthly
