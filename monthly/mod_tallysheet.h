#pragma once
// modTallysheet: the monthly report generator and the module state it shares with the
// confirm command (the period it reads, the status text it leaves).

#include <cstdint>
#include <string>
#include <vector>

#include "automation/variant.h"
#include "frame/dialogs.h"
#include "frame/plugin_context.h"
#include "monthly/template_layout.h"

namespace tally::monthly {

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
  // must outlive this object.
  explicit modTallysheet(const frame::PluginContext& context) : context_(&context) {}

  MonthlyPeriod& Period() { return period_; }
  const MonthlyPeriod& Period() const { return period_; }
  // The failure text for the status bar; set only when the query finds nothing.
  const std::string& StatusText() const { return statusText_; }

  // Fills the template at templatePath into a workbook at outputPath, one block per employee
  // with attendance rows in the period. Returns the number of blocks, or -1 after a refusal,
  // an empty result or a failure (each shown to the user through the context's dialogs).
  int16_t GenerateMonthlyReport(const std::vector<std::string>& employeeIds,
                                frame::ProgressBar& progressBar, const std::string& templatePath,
                                const std::string& outputPath, const std::string& resultTable);

 private:
  const frame::PluginContext* context_;
  MonthlyPeriod period_;
  std::string statusText_;
};

}  // namespace tally::monthly
