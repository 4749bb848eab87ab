#pragma once
// Which of the employees sent to an export have rows in its period: the others get no block
// (monthly) or no line (summary) in the report.

#include <set>
#include <string>
#include <vector>

#include "automation/variant.h"
#include "database/connection.h"

namespace tally::host {

// The numbers among `employeeIds` with at least one row of `table` from `begin` to `end`.
std::set<std::string> EmployeesWithAttendance(db::Connection& connection, const std::string& table,
                                              const std::vector<std::string>& employeeIds,
                                              Date begin, Date end);

// The numbers among `employeeIds` with a row of the summary `table` for the year and month as
// the window's boxes hold them (trimmed, the month in two digits, as the summary query reads
// them).
std::set<std::string> EmployeesWithSummary(db::Connection& connection, const std::string& table,
                                           const std::vector<std::string>& employeeIds,
                                           const std::string& yearText,
                                           const std::string& monthText);

// Whether the catalogue (TableInfo) lists an EmpID column for `table`: only then does the
// summary plug-in pick rows by employee.
bool SummaryHasEmployeeColumn(db::Connection& connection, const std::string& table);

}  // namespace tally::host
