#include "summary/summary_query.h"

namespace tally::summary {

std::string SqlQuoted(const std::string& text) {
  std::string quoted;
  quoted.reserve(text.size());
  for (char ch : text) {
    quoted += ch;
    if (ch == '\'') quoted += '\'';
  }
  return quoted;
}

std::string EmployeeCondition(const std::vector<std::string>& employeeIds) {
  std::string condition = "EmpID in ('',";
  for (const std::string& id : employeeIds) condition += "'" + SqlQuoted(id) + "',";
  condition.back() = ')';
  return condition;
}

std::string SummaryStatement(const std::string& selectList, const std::string& table,
                             const std::string& condition, const SummaryPeriod& period) {
  return "select " + selectList + "  from " + table + " where " + condition + " And Yea='" +
         SqlQuoted(period.YearText) + "' And Mon='" + SqlQuoted(period.MonthText) + "' ";
}

}  // namespace tally::summary
