#include "host/attendance_coverage.h"

#include <algorithm>

#include "automation/calendar.h"
#include "automation/error.h"
#include "database/sql_literal.h"
#include "database/sql_names.h"
#include "summary/summary_period.h"

namespace tally::host {

namespace {

// Numbers per statement: well inside every server's limit on the length of a statement.
constexpr size_t kChunk = 500;

std::string Quoted(const std::string& text) {
  return "'" + db::QuoteLiteral(text) + "'";
}

// The numbers among `employeeIds` with a row of `table` that meets `period` (a condition on
// the table's own columns), a few hundred numbers a statement.
std::set<std::string> EmployeesWithRows(db::Connection& connection, const std::string& table,
                                        const std::vector<std::string>& employeeIds,
                                        const std::string& period) {
  std::set<std::string> covered;
  const std::string empId = db::ColumnRef(connection, table, "EmpID");
  const std::string from = db::TableRef(connection, table);
  for (size_t first = 0; first < employeeIds.size(); first += kChunk) {
    const size_t last = std::min(employeeIds.size(), first + kChunk);
    std::string list;
    for (size_t i = first; i < last; ++i) {
      if (!list.empty()) list += ',';
      list += Quoted(employeeIds[i]);
    }
    const std::string sql = "SELECT DISTINCT " + empId + " AS E FROM " + from + " WHERE " + empId +
                            " IN (" + list + ") AND " + period;
    db::Recordset rows = connection.Execute(sql);
    for (; !rows.AtEnd(); rows.MoveNext()) covered.insert(rows.Fields().Item("E").Value().ToText());
  }
  return covered;
}

}  // namespace

std::set<std::string> EmployeesWithAttendance(db::Connection& connection, const std::string& table,
                                              const std::vector<std::string>& employeeIds,
                                              Date begin, Date end) {
  return EmployeesWithRows(connection, table, employeeIds,
                           db::ColumnRef(connection, table, "WkDate") + " BETWEEN " +
                               Quoted(FormatIsoDate(begin)) + " AND " + Quoted(FormatIsoDate(end)));
}

std::set<std::string> EmployeesWithSummary(db::Connection& connection, const std::string& table,
                                           const std::vector<std::string>& employeeIds,
                                           const std::string& yearText,
                                           const std::string& monthText) {
  const summary::SummaryPeriod period = summary::MakeSummaryPeriod(yearText, monthText, {});
  return EmployeesWithRows(connection, table, employeeIds,
                           db::ColumnRef(connection, table, "Yea") + "=" + Quoted(period.YearText) +
                               " AND " + db::ColumnRef(connection, table, "Mon") + "=" +
                               Quoted(period.MonthText));
}

bool SummaryHasEmployeeColumn(db::Connection& connection, const std::string& table) {
  const db::SqlDialect& dialect = connection.Dialect();
  const std::string sql = "SELECT FieldName FROM " + db::TableRef(connection, "TableInfo") +
                          " WHERE (" + dialect.CaseBlindEquals("TableName", Quoted(table)) +
                          ") AND (" + dialect.CaseBlindEquals("FieldName", Quoted("EmpID")) + ")";
  try {
    return !connection.Execute(sql).AtEnd();
  } catch (const Error&) {
    // No catalogue to read: the plug-in then takes the table for one without the column.
    return false;
  }
}

}  // namespace tally::host
