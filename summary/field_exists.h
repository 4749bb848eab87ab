#pragma once
// Whether the field catalogue lists a field of a table.

#include <string>

#include "database/connection.h"

namespace tally::summary {

// True when TableInfo has a row for that table and field. Every failure gives false.
bool FieldExists(db::Connection& connection, const std::string& fieldName,
                 const std::string& tableName) noexcept;

}  // namespace tally::summary
