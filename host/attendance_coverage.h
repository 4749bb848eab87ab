#pragma once
// Which of the employees sent to a monthly export have attendance rows in its period: the
// others get no block in the report.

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

}  // namespace tally::host
