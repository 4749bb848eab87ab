#pragma once
// modTallysheet: the monthly report generator and the module state it shares with the
// confirm command (the period it reads, the status text it leaves).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "automation/variant.h"
#include "frame/dialogs.h"
#include "frame/plugin_context.h"
#include "monthly/template_layout.h"

namespace tally::sheet {
class Application;
}

namespace tally::monthly {

// Starts the spreadsheet engine for one run (tests hand in their own to watch it).
using SpreadsheetStarter = std::function<std::shared_ptr<sheet::Application>()>;

// Written by the confirm command before each run.
struct MonthlyPeriod {
  Date BeginDate{};
  Date EndDate{};
  int16_t DayCount = 0;  // calendar days from BeginDate to EndDate, plus 1
  std::string YearText;
  std::string MonthText;
};

class modTallysheet {
 public:
  // The run reads Connection, Messages, UserDialogs and DateDelimiter of the context, which
  // must outlive this object. Without a starter it runs the engine it links.
  explicit modTallysheet(const frame::PluginContext& context, SpreadsheetStarter spreadsheet = {});

  MonthlyPeriod& Period() { return period_; }
  const MonthlyPeriod& Period() const { return period_; }
  // The failure text for the status bar; set only when the query finds nothing.
  const std::string& StatusText() const { return statusText_; }
  // Where the last run put its report: outputPath, or the next free name when another
  // export took that one first.
  const std::string& ReportPath() const { return reportPath_; }

  // Fills the template at templatePath into a workbook at outputPath, one block per employee
  // with attendance rows in the period. Returns the number of blocks, or -1 after a refusal,
  // an empty result or a failure (each shown to the user through the context's dialogs).
  int16_t GenerateMonthlyReport(const std::vector<std::string>& employeeIds,
                                frame::ProgressBar& progressBar, const std::string& templatePath,
                                const std::string& outputPath, const std::string& resultTable);

 private:
  const frame::PluginContext* context_;
  SpreadsheetStarter spreadsheet_;
  MonthlyPeriod period_;
  std::string statusText_;
  std::string reportPath_;
};

}  // namespace tally::monthly
