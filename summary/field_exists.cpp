#include "summary/field_exists.h"

#include <exception>

#include "summary/summary_query.h"

namespace tally::summary {

bool FieldExists(db::Connection& connection, const std::string& fieldName,
                 const std::string& tableName) noexcept {
  try {
    const std::string sql = "SELECT  FieldName From TableInfo  WHERE (TableName = '" +
                            SqlQuoted(tableName) + "') AND (FieldName = '" + SqlQuoted(fieldName) +
                            "')";
    return connection.Execute(sql).RecordCount() > 0;
  } catch (...) {
    return false;
  }
}

}  // namespace tally::summary
