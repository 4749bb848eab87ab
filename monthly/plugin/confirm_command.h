#pragma once
// CmdConfirm of the monthly window: checks, period, employee numbers, output folder,
// template search and choice, output name, the generator call and the status texts.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "frame/dialogs.h"
#include "monthly/monthly_generator.h"

namespace tally::frame {
class frmTallysheet;
}

namespace tally::monthly {

// The generator as the command calls it: the period goes in, the result comes back (tests
// hand in their own to watch the arguments).
using GenerateFunction = std::function<MonthlyRunResult(
    const MonthlyPeriod& period, const std::vector<std::string>& employeeIds,
    frame::ProgressBar& progressBar, const std::string& templatePath, const std::string& outputPath,
    const std::string& resultTable)>;

// The whole command under one guard: an unforeseen failure shows number ":" description in
// a message box titled 101 and ends the command.
void ConfirmMonthlyReport(frame::frmTallysheet& window, const GenerateFunction& generate);

}  // namespace tally::monthly
