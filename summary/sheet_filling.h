#pragma once
// Building the output sheet of a summary report from its scanned template sheet.

#include <cstdint>
#include <string>
#include <vector>

#include "database/recordset.h"
#include "frame/dialogs.h"
#include "resources/message_table.h"
#include "spreadsheet/application.h"
#include "summary/summary_period.h"

namespace tally::summary {

// The value a data cell receives: the text "0" for Null and for anything that reads as the
// number 0 (dates by their day count, numeric texts by their number); everything else as it is,
// by reference to value itself.
const Variant& DataCellValue(const Variant& value);

// The sheets of one run: the template sheet of the opened copy and the output sheet made
// from it.
struct ReportSheets {
  sheet::Worksheet* Template = nullptr;
  sheet::Worksheet* Output = nullptr;
  // When given, receives the employee of each data row as it is written (the value of the
  // records' column EmployeeColumn, or "#" and the running number without it), for naming a
  // cell after a failure.
  std::vector<std::string>* RowEmployees = nullptr;
  std::string EmployeeColumn;
};

// Renames the template sheet, copies it in front of itself as the output sheet named
// sheetName, and fills header, one row per record with its running number, and footer with
// the totals. Returns the number of data rows. Throws Error on the first failing step.
int16_t FillSummarySheet(sheet::Workbook& book, sheet::Worksheet& templateSheet,
                         const SummaryLayout& layout, db::Recordset& records,
                         frame::ProgressBar& progressBar, const res::MessageTable& messages,
                         const std::string& sheetName, ReportSheets& sheets);

// Print titles and page settings from the template sheet, clipboard cleared, progress bar
// hidden: each step on its own, a failing one passed over.
void FinishSummarySheet(sheet::Application& app, const ReportSheets& sheets,
                        frame::ProgressBar& progressBar);

}  // namespace tally::summary
