#include "host/attendance_coverage.h"

#include <algorithm>

#include "automation/calendar.h"
#include "database/sql_literal.h"
#include "database/sql_names.h"

namespace tally::host {

namespace {

// Numbers per statement: well inside every server's limit on the length of a statement.
constexpr size_t kChunk = 500;

}  // namespace

std::set<std::string> EmployeesWithAttendance(db::Connection& connection, const std::string& table,
                                              const std::vector<std::string>& employeeIds,
                                              Date begin, Date end) {
  std::set<std::string> covered;
  const std::string empId = db::ColumnRef(connection, table, "EmpID");
  const std::string wkDate = db::ColumnRef(connection, table, "WkDate");
  const std::string from = db::TableRef(connection, table);
  for (size_t first = 0; first < employeeIds.size(); first += kChunk) {
    const size_t last = std::min(employeeIds.size(), first + kChunk);
    std::string list;
    for (size_t i = first; i < last; ++i) {
      if (!list.empty()) list += ',';
      list += "'" + db::QuoteLiteral(employeeIds[i]) + "'";
    }
    const std::string sql = "SELECT DISTINCT " + empId + " AS E FROM " + from + " WHERE " + empId +
                            " IN (" + list + ") AND " + wkDate + " BETWEEN '" +
                            FormatIsoDate(begin) + "' AND '" + FormatIsoDate(end) + "'";
    db::Recordset rows = connection.Execute(sql);
    for (; !rows.AtEnd(); rows.MoveNext()) covered.insert(rows.Fields().Item("E").Value().ToText());
  }
  return covered;
}

}  // namespace tally::host
