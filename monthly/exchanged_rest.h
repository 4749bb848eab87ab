#pragma once
// The exchanged rest days of a run: one statement, the first time a day remark needs them,
// joins the report's attendance rows to Ex_Rest, so that the database decides which rows
// match (its collation, blank padding and date types), as it does for the host's per-row
// EmpID='...' AND WorkDate='...' lookups. The answers are then looked up in memory by the
// attendance row's own values.

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "automation/variant.h"
#include "database/connection.h"

namespace tally::monthly {

struct ExchangedRest {
  Variant WorkDate;
  Variant RestDate;
};

// select R.EmpID, R.WkDate, X.WorkDate, X.RestDate from <resultTable> R inner join
// <restTable> X on X.EmpID = R.EmpID where R.EmpID in (...)  AND (R.WkDate between <b> and
// <e>) AND ((R.WkDate >= <d> AND R.WkDate < <d+1> AND X.WorkDate = <d>) OR ...), one term
// per day of the period; dates are yyyy-mm-dd between two dateDelimiter texts.
std::string ExchangedRestStatement(const std::string& resultTable, const std::string& restTable,
                                   const std::vector<std::string>& employeeIds, Date beginDate,
                                   Date endDate, const std::string& dateDelimiter);

class ExchangedRestDays {
 public:
  // resultTable as the connection writes it (the attendance statement's table).
  ExchangedRestDays(db::Connection& connection, std::string resultTable,
                    const std::vector<std::string>& employeeIds, Date beginDate, Date endDate,
                    const std::string& dateDelimiter);

  // The first Ex_Rest row the database matched to the attendance row of that employee
  // number and working day, both as that row holds them. The statement runs at the first
  // call; its failure is thrown (tally::Error).
  std::optional<ExchangedRest> Find(const std::string& employee, Date workDate);

 private:
  void Load();

  db::Connection& connection_;
  std::string resultTable_;
  const std::vector<std::string>& employeeIds_;
  Date begin_, end_;
  const std::string& delimiter_;
  bool loaded_ = false;
  std::unordered_map<std::string, ExchangedRest> rows_;  // employee, '\n', day number
};

}  // namespace tally::monthly
