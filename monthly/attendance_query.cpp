#include "monthly/attendance_query.h"

#include "automation/calendar.h"
#include "database/sql_literal.h"

namespace tally::monthly {

std::string TextLiteral(const std::string& text) {
  return "'" + db::QuoteLiteral(text) + "'";
}

std::string EmployeeList(const std::vector<std::string>& employeeIds) {
  std::string list = "(''";
  for (const std::string& id : employeeIds) {
    list += ',';
    list += TextLiteral(id);
  }
  list += ')';
  return list;
}

std::string DateSpan(Date beginDate, Date endDate, const std::string& dateDelimiter) {
  return dateDelimiter + FormatIsoDate(beginDate) + dateDelimiter + " and " + dateDelimiter +
         FormatIsoDate(endDate) + dateDelimiter;
}

std::string AttendanceStatement(const std::string& selectList, const std::string& resultTable,
                                const std::vector<std::string>& employeeIds, Date beginDate,
                                Date endDate, const std::string& dateDelimiter) {
  std::string sql = "select WkDate,";
  sql += selectList;
  sql += ",HoliOTName  from ";
  sql += resultTable;
  sql += " where  EmpID in ";
  sql += EmployeeList(employeeIds);
  sql += " ";
  sql += " AND (WkDate between ";
  sql += DateSpan(beginDate, endDate, dateDelimiter);
  sql += ") ORDER BY EmpID, WkDate";
  return sql;
}

}  // namespace tally::monthly
