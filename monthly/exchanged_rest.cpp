#include "monthly/exchanged_rest.h"

#include <cmath>
#include <utility>

#include "automation/calendar.h"
#include "automation/error.h"
#include "database/recordset.h"
#include "database/sql_names.h"
#include "monthly/attendance_query.h"

namespace tally::monthly {

namespace {

// Floor drops the time of day, so 45000.75 and 45000 give one key. The newline keeps employee 1
// with day 23 apart from employee 12 with day 3.
std::string Key(const std::string& employee, Date day) {
  return employee + '\n' + std::to_string(static_cast<int64_t>(std::floor(day.serial)));
}

std::string Literal(Date day, const std::string& delimiter) {
  return delimiter + FormatIsoDate(day) + delimiter;
}

}  // namespace

std::string ExchangedRestStatement(const std::string& resultTable, const std::string& restTable,
                                   const std::vector<std::string>& employeeIds, Date beginDate,
                                   Date endDate, const std::string& dateDelimiter) {
  std::string sql = "select R.EmpID, R.WkDate, X.WorkDate, X.RestDate from " + resultTable +
                    " R inner join " + restTable + " X on X.EmpID = R.EmpID where R.EmpID in ";
  sql += EmployeeList(employeeIds);
  sql += "  AND (R.WkDate between ";
  sql += DateSpan(beginDate, endDate, dateDelimiter);
  // Both follow from the days below; they let the database start from the few Ex_Rest rows
  // of the period and pair each with its own days onward, instead of testing every day of
  // every employee against every day's condition (10,000 employees: 0.44 s against 0.13 s).
  sql += ") AND (X.WorkDate between ";
  sql += DateSpan(beginDate, endDate, dateDelimiter);
  sql += ") AND R.WkDate >= X.WorkDate AND (";
  // Each attendance day meets Ex_Rest through the very literal the host's lookup of that
  // day compares WorkDate with; the attendance side takes the whole day, as the host
  // formats the row's WkDate without its time. The Ex_Rest test comes first, so that a pair
  // fails each other day at its first comparison.
  const int64_t first = static_cast<int64_t>(std::floor(beginDate.serial));
  const int64_t last = static_cast<int64_t>(std::floor(endDate.serial));
  for (int64_t day = first; day <= last; ++day) {
    const std::string literal = Literal(Date{static_cast<double>(day)}, dateDelimiter);
    if (day > first) sql += " OR ";
    sql += "(X.WorkDate = " + literal + " AND R.WkDate >= " + literal + " AND R.WkDate < " +
           Literal(Date{static_cast<double>(day + 1)}, dateDelimiter) + ")";
  }
  if (first > last) sql += "1=0";
  sql += ")";
  return sql;
}

ExchangedRestDays::ExchangedRestDays(db::Connection& connection, std::string resultTable,
                                     const std::vector<std::string>& employeeIds, Date beginDate,
                                     Date endDate, const std::string& dateDelimiter)
    : connection_(connection),
      resultTable_(std::move(resultTable)),
      employeeIds_(employeeIds),
      begin_(beginDate),
      end_(endDate),
      delimiter_(dateDelimiter) {}

void ExchangedRestDays::Load() {
  const db::Recordset rows = connection_.Execute(ExchangedRestStatement(
      resultTable_, db::TableRef(connection_, "Ex_Rest"), employeeIds_, begin_, end_, delimiter_));
  const int employee = rows.ColumnIndex("EmpID");
  const int wkDate = rows.ColumnIndex("WkDate");
  const int work = rows.ColumnIndex("WorkDate");
  const int rest = rows.ColumnIndex("RestDate");
  if (employee < 0 || wkDate < 0 || work < 0 || rest < 0) {
    throw Error(3265,
                std::string("Item not found in this collection: ") + (employee < 0 ? "EmpID"
                                                                      : wkDate < 0 ? "WkDate"
                                                                      : work < 0   ? "WorkDate"
                                                                                   : "RestDate"));
  }
  const size_t count = static_cast<size_t>(rows.RecordCount());
  for (size_t i = 0; i < count; ++i) {
    Date day;
    try {
      day = rows.At(i, static_cast<size_t>(wkDate)).ToDate();
    } catch (const std::exception&) {
      continue;  // the report has no day row for it either
    }
    // The first row of a day is the one a lookup of that day would have taken.
    rows_.emplace(Key(rows.At(i, static_cast<size_t>(employee)).ToText(), day),
                  ExchangedRest{rows.At(i, static_cast<size_t>(work)),
                                rows.At(i, static_cast<size_t>(rest))});
  }
  loaded_ = true;
}

std::optional<ExchangedRest> ExchangedRestDays::Find(const std::string& employee, Date workDate) {
  if (!loaded_) Load();
  auto it = rows_.find(Key(employee, workDate));
  if (it == rows_.end()) return std::nullopt;
  return it->second;
}

}  // namespace tally::monthly
