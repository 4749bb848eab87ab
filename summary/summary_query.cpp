#include "summary/summary_query.h"

#include "database/sql_literal.h"

namespace tally::summary {

std::string EmployeeCondition(const std::vector<std::string>& employeeIds) {
  std::string condition = "EmpID in ('',";
  for (const std::string& id : employeeIds) condition += "'" + frame::QuoteLiteral(id) + "',";
  condition.back() = ')';
  return condition;
}

std::string SummaryStatement(const std::string& selectList, const std::string& table,
                             const std::string& condition, const SummaryPeriod& period) {
  return "select " + selectList + "  from " + table + " where " + condition + " And Yea='" +
         frame::QuoteLiteral(period.YearText) + "' And Mon='" +
         frame::QuoteLiteral(period.MonthText) + "' ";
}

}  // namespace tally::summary
