#pragma once
// ODBC result columns and the values their data become, shared by the value-by-value read
// and the block fetch.

#include <sql.h>
#include <sqlext.h>

#include <string>
#include <string_view>
#include <vector>

#include "automation/variant.h"

namespace tally::db {

struct OdbcColumn {
  std::string name;
  SQLSMALLINT type = SQL_VARCHAR;
  SQLULEN size = 0;  // characters of text, digits of numbers; 0 when the driver does not know
  SQLSMALLINT scale = 0;
};

// The result's column names, in order.
std::vector<std::string> NamesOf(const std::vector<OdbcColumn>& columns);

// 32-bit integers where they fit, doubles beyond.
Variant FromInteger(SQLBIGINT value);
// Whole NUMERIC/DECIMAL values without scale become integers, like the host's data library.
Variant FromExactNumber(double value, SQLSMALLINT scale);
// Dates and times read in the text form ODBC defines for them ("yyyy-mm-dd hh:mm:ss[.f]",
// "hh:mm:ss"); text that is no date stays text.
Variant FromDateText(std::string_view text, SQLSMALLINT type);

}  // namespace tally::db
