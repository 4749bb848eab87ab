#pragma once
// Makes the report sheet from the expanded template sheet and writes one block per employee:
// header fields, the month cell, day values with their remarks, and the totals.

#include <cstdint>
#include <string>
#include <vector>

#include "database/connection.h"
#include "database/recordset.h"
#include "frame/dialogs.h"
#include "monthly/template_layout.h"
#include "resources/message_table.h"
#include "spreadsheet/application.h"

namespace tally::monthly {

struct MonthlyPeriod;

// What the filling has done so far, for naming a report cell after a failure.
struct FillTrace {
  int32_t BlockRows = 0;                    // height of one block, day rows included
  int32_t BlockColumns = 0;                 // its width
  std::vector<std::string> BlockEmployees;  // one per block pasted, in order
  std::vector<int32_t> DayRowsWritten;      // report rows given a day's values, ascending
};

struct BlockFillInput {
  sheet::Application& App;
  sheet::Workbook& Book;
  sheet::Worksheet& TemplateSheet;
  const TemplateLayout& Layout;
  const MonthlyPeriod& Period;
  const res::MessageTable& Messages;
  db::Connection& Connection;
  const std::string& DateDelimiter;
  const std::string& ResultTable;               // as the attendance statement names it
  const db::Recordset& Rows;                    // ordered by EmpID, WkDate; at least one row
  const std::vector<std::string>& EmployeeIds;  // sent to the run; sizes BlockStartRows
  frame::ProgressBar& Progress;
  FillTrace& Trace;
};

struct FilledReport {
  sheet::Worksheet* ReportSheet = nullptr;
  int16_t ColumnCount = -1;  // measured again on the expanded template sheet
  int16_t RowCount = -1;     // height of one block, day rows included
  int16_t BlocksWritten = 0;
  std::vector<int32_t> BlockStartRows;
};

// Throws tally::Error for every failure; the caller's error ending reports it.
FilledReport FillEmployeeBlocks(const BlockFillInput& input);

// A day value that shows as an empty cell: NULL, or a number (dates and times by their day
// count, numeric texts by their number, "00:00"-style texts as the time they read) equal to 0.
bool ShowsEmpty(const Variant& value);

}  // namespace tally::monthly
