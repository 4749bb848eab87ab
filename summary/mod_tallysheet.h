#pragma once
// modTallysheet: the summary report generator and the module state it shares with the
// confirm command (the period it reads, the status text it leaves).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "automation/error.h"
#include "frame/dialogs.h"
#include "frame/plugin_context.h"
#include "summary/summary_period.h"

namespace tally::sheet {
class Application;
}

namespace tally::summary {

// Starts the spreadsheet engine for one run (tests hand in their own to watch it).
using SpreadsheetStarter = std::function<std::shared_ptr<sheet::Application>()>;

class modTallysheet {
 public:
  // The run reads HostTitle, Connection, Language, Messages and UserDialogs of the context,
  // which must outlive this object. Without a starter it runs the engine it links.
  explicit modTallysheet(const frame::PluginContext& context, SpreadsheetStarter spreadsheet = {});

  SummaryPeriod& Period() { return period_; }
  const SummaryPeriod& Period() const { return period_; }
  // The failure text for the status bar; set only when there is nothing to output.
  const std::string& StatusText() const { return statusText_; }
  // Where the last run put its report: outputPath, or the next free name when another
  // export took that one first.
  const std::string& ReportPath() const { return reportPath_; }

  // Fills the template at templatePath into a workbook at outputPath: one data row per row of
  // tableName for the period, restricted by condition, or by employeeIds when condition is
  // empty. Returns the number of data rows, or -1 after a refusal, an empty result or a
  // failure (each shown to the user through the context's dialogs).
  int16_t GenerateSummaryReport(std::vector<std::string>& employeeIds,
                                frame::ProgressBar& progressBar, const std::string& templatePath,
                                const std::string& outputPath, const std::string& tableName,
                                const std::string& condition);

 private:
  // The failure path's message box: message 1038 for a path not found, else number:text.
  void ReportFailure(const Error& error, const std::string& templatePath,
                     const std::string& outputPath) const;

  const frame::PluginContext* context_;
  SpreadsheetStarter spreadsheet_;
  SummaryPeriod period_;
  std::string statusText_;
  std::string reportPath_;
};

}  // namespace tally::summary
