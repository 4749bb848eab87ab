/*
 * Answers lookups of exchanged rest days from a map that the first Find fills for the run's
 * employees and period. Load and Find build their keys with the same function, so a time of day in
 * either date does not affect the match.
 */
#include "monthly/exchanged_rest.h"

#include <cmath>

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

}  // namespace

std::string ExchangedRestStatement(const std::string& table,
                                   const std::vector<std::string>& employeeIds, Date beginDate,
                                   Date endDate, const std::string& dateDelimiter) {
  std::string sql = "select EmpID, WorkDate, RestDate from " + table + " where EmpID in ";
  sql += EmployeeList(employeeIds);
  sql += "  AND (WorkDate between ";
  sql += DateSpan(beginDate, endDate, dateDelimiter);
  sql += ")";
  return sql;
}

// The connection, the employee list and the delimiter are held by reference and first used in
// Load, so they must still exist at the first Find; the two dates are copied.
ExchangedRestDays::ExchangedRestDays(db::Connection& connection,
                                     const std::vector<std::string>& employeeIds, Date beginDate,
                                     Date endDate, const std::string& dateDelimiter)
    : connection_(connection),
      employeeIds_(employeeIds),
      begin_(beginDate),
      end_(endDate),
      delimiter_(dateDelimiter) {}

void ExchangedRestDays::Load() {
  const db::Recordset rows = connection_.Execute(ExchangedRestStatement(
      db::TableRef(connection_, "Ex_Rest"), employeeIds_, begin_, end_, delimiter_));
  const int employee = rows.ColumnIndex("EmpID");
  const int work = rows.ColumnIndex("WorkDate");
  const int rest = rows.ColumnIndex("RestDate");
  // Has to come before the casts to size_t below, which would turn a -1 into a huge index.
  if (employee < 0 || work < 0 || rest < 0) {
    throw Error(3265,
                std::string("Item not found in this collection: ") + (employee < 0 ? "EmpID"
                                                                      : work < 0   ? "WorkDate"
                                                                                   : "RestDate"));
  }
  const size_t count = static_cast<size_t>(rows.RecordCount());
  for (size_t i = 0; i < count; ++i) {
    const Variant& workDate = rows.At(i, static_cast<size_t>(work));
    Date day;
    try {
      day = workDate.ToDate();
    } catch (const std::exception&) {
      continue;  // no working day of the period can equal it
    }
    // The first row of a day is the one a lookup of that day would have taken.
    rows_.emplace(Key(rows.At(i, static_cast<size_t>(employee)).ToText(), day),
                  ExchangedRest{workDate, rows.At(i, static_cast<size_t>(rest))});
  }
  // Set last, so a throw above leaves it false and the next Find runs the statement again; an
  // empty result counts as loaded.
  loaded_ = true;
}

std::optional<ExchangedRest> ExchangedRestDays::Find(const std::string& employee, Date workDate) {
  if (!loaded_) Load();
  auto it = rows_.find(Key(employee, workDate));
  if (it == rows_.end()) return std::nullopt;
  return it->second;
}

}  // namespace tally::monthly
