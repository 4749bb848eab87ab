#pragma once
// The exchanged rest days of a run: read with one statement the first time a day remark
// needs them, then looked up in memory (a statement per day row would be a round trip
// each on a database server).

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

// select EmpID, WorkDate, RestDate from <table> where EmpID in (...)  AND (WorkDate between
// <d>yyyy-mm-dd<d> and <d>yyyy-mm-dd<d>); table is Ex_Rest as the connection writes it.
std::string ExchangedRestStatement(const std::string& table,
                                   const std::vector<std::string>& employeeIds, Date beginDate,
                                   Date endDate, const std::string& dateDelimiter);

class ExchangedRestDays {
 public:
  ExchangedRestDays(db::Connection& connection, const std::vector<std::string>& employeeIds,
                    Date beginDate, Date endDate, const std::string& dateDelimiter);

  // The first row of the employee on that working day, as the table returns them. The
  // statement runs at the first call; its failure is thrown (tally::Error).
  std::optional<ExchangedRest> Find(const std::string& employee, Date workDate);

 private:
  void Load();

  db::Connection& connection_;
  const std::vector<std::string>& employeeIds_;
  Date begin_, end_;
  const std::string& delimiter_;
  bool loaded_ = false;
  std::unordered_map<std::string, ExchangedRest> rows_;  // employee, '\n', day number
};

}  // namespace tally::monthly
