#pragma once
// CmdConfirm of the monthly window: checks, period, employee numbers, output folder,
// template search and choice, output name, the generator call and the status texts.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "frame/dialogs.h"
#include "monthly/mod_tallysheet.h"

namespace tally::frame {
class frmTallysheet;
}

namespace tally::monthly {

// The generator as the command calls it (tests hand in their own to watch the arguments).
using GenerateFunction =
    std::function<int16_t(const std::vector<std::string>& employeeIds,
                          frame::ProgressBar& progressBar, const std::string& templatePath,
                          const std::string& outputPath, const std::string& resultTable)>;

struct MonthlyReportRun {
  MonthlyPeriod* period = nullptr;          // written before the call
  GenerateFunction generate;                // GenerateMonthlyReport
  std::function<std::string()> statusText;  // the generator's StatusText afterwards
};

// The whole command under one guard: an unforeseen failure shows number ":" description in
// a message box titled 101 and ends the command.
void ConfirmMonthlyReport(frame::frmTallysheet& window, const MonthlyReportRun& run);

}  // namespace tally::monthly
