#pragma once
// The one statement that fetches every attendance row of the report.

#include <string>
#include <vector>

#include "automation/variant.h"

namespace tally::monthly {

// "('','A001','O''Neil')": the empty first value keeps the list well formed; every number
// is a text literal with its apostrophes doubled.
std::string EmployeeList(const std::vector<std::string>& employeeIds);

// "<d>yyyy-mm-dd<d> and <d>yyyy-mm-dd<d>": the two ends of a between.
std::string DateSpan(Date beginDate, Date endDate, const std::string& dateDelimiter);

// select WkDate,<selectList>,HoliOTName  from <table> where  EmpID in (...)  AND (WkDate
// between <d>yyyy-mm-dd<d> and <d>yyyy-mm-dd<d>) ORDER BY EmpID, WkDate
std::string AttendanceStatement(const std::string& selectList, const std::string& resultTable,
                                const std::vector<std::string>& employeeIds, Date beginDate,
                                Date endDate, const std::string& dateDelimiter);

// A text literal: apostrophes doubled, quoted.
std::string TextLiteral(const std::string& text);

}  // namespace tally::monthly
