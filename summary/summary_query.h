#pragma once
// The text of the summary query.

#include <string>
#include <vector>

#include "summary/summary_period.h"

namespace tally::summary {

// "EmpID in ('','A001','A002')": the leading empty literal keeps the list valid.
std::string EmployeeCondition(const std::vector<std::string>& employeeIds);

// "select <list>  from <table> where <condition> And Yea='<year>' And Mon='<month>' ".
std::string SummaryStatement(const std::string& selectList, const std::string& table,
                             const std::string& condition, const SummaryPeriod& period);

}  // namespace tally::summary
