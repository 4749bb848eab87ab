#include "summary/field_exists.h"

#include <exception>

#include "database/driver_error.h"
#include "database/sql_literal.h"

namespace tally::summary {

bool FieldExists(db::Connection& connection, const std::string& fieldName,
                 const std::string& tableName) {
  try {
    const std::string sql = "SELECT  FieldName From TableInfo  WHERE (TableName = '" +
                            frame::QuoteLiteral(tableName) + "') AND (FieldName = '" +
                            frame::QuoteLiteral(fieldName) + "')";
    return connection.Execute(sql).RecordCount() > 0;
  } catch (const Error& error) {
    // A database busy elsewhere says nothing about the table: waiting out each lookup and then
    // building the wrong kind of report would hide the lock.
    if (db::IsLockTimeout(error)) throw;
    return false;
  } catch (...) {
    return false;
  }
}

}  // namespace tally::summary
