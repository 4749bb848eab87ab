#include "summary/field_exists.h"

#include <exception>

#include "database/sql_literal.h"

namespace tally::summary {

bool FieldExists(db::Connection& connection, const std::string& fieldName,
                 const std::string& tableName) noexcept {
  try {
    const std::string sql = "SELECT  FieldName From TableInfo  WHERE (TableName = '" +
                            frame::QuoteLiteral(tableName) + "') AND (FieldName = '" +
                            frame::QuoteLiteral(fieldName) + "')";
    return connection.Execute(sql).RecordCount() > 0;
  } catch (...) {
    return false;
  }
}

}  // namespace tally::summary
