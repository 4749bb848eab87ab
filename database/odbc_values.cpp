#include "database/odbc_values.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "automation/calendar.h"

namespace tally::db {

std::vector<std::string> NamesOf(const std::vector<OdbcColumn>& columns) {
  std::vector<std::string> names;
  names.reserve(columns.size());
  for (const OdbcColumn& column : columns) names.push_back(column.name);
  return names;
}

Variant FromInteger(SQLBIGINT value) {
  if (value >= std::numeric_limits<int32_t>::min() &&
      value <= std::numeric_limits<int32_t>::max()) {
    return Variant(static_cast<int32_t>(value));
  }
  return Variant(static_cast<double>(value));
}

Variant FromExactNumber(double value, SQLSMALLINT scale) {
  if (scale == 0 && std::trunc(value) == value && std::fabs(value) <= 2147483647.0) {
    return Variant(static_cast<int32_t>(value));
  }
  return Variant(value);
}

Variant FromDateText(std::string_view text, SQLSMALLINT type) {
  const bool timeOnly = type == SQL_TYPE_TIME || type == SQL_TIME;
  const auto date = timeOnly ? ParseDate("1899-12-30 " + std::string(text)) : ParseDate(text);
  return date ? Variant(*date) : Variant(text);
}

}  // namespace tally::db
