#pragma once
// Whether the field catalogue lists a field of a table.

#include <string>

#include "database/connection.h"

namespace tally::summary {

// True when TableInfo has a row for that table and field. A failure gives false, except a
// database that stayed locked by another connection: that error is thrown.
bool FieldExists(db::Connection& connection, const std::string& fieldName,
                 const std::string& tableName);

}  // namespace tally::summary
