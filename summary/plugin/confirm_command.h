#pragma once
// The summary export: the click of CmdConfirm in the summary window.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "frame/tallysheet_window.h"
#include "summary/summary_generator.h"
#include "summary/summary_period.h"

namespace tally::summary {

// The older fixed prefix of this title's templates: "ReportPay_" for the wage detail report
// (message 1039, compared exactly), "ReportAtt_" for every other title.
std::string OldTemplatePrefix(const std::string& hostTitle, const res::MessageTable& messages);

// How one export is restricted: by employee numbers (the result table has EmpID), or by the
// node's condition plus the wage type (it has none).
struct Restriction {
  std::string Condition;                 // empty: the employee numbers restrict
  std::vector<std::string> EmployeeIds;  // from the list when the table has EmpID
  long Count = 0;                        // for the status and the output name
  bool ByEmployees = false;
};

// Which rows the command exports, from the window's state: the chosen employees for a table
// with EmpID (an empty list is the caller's refusal), else the node's group and wage type.
Restriction RestrictionFor(frame::frmTallysheet& window);

// The generator as the command calls it (GenerateSummaryReport): the period goes in, the
// result comes back.
using SummaryGenerateFunction = std::function<SummaryRunResult(
    const SummaryPeriod& period, std::vector<std::string>& employeeIds,
    frame::ProgressBar& progressBar, const std::string& templatePath, const std::string& outputPath,
    const std::string& tableName, const std::string& condition)>;

// The whole command: checks, restriction, folders, template, output name, generator call and
// the outcome in the status bar. Unforeseen failures end in a message box (number:text).
void ConfirmSummaryExport(frame::frmTallysheet& window, const SummaryGenerateFunction& generate);

}  // namespace tally::summary
