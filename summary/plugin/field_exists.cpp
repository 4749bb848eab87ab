#include "summary/plugin/field_exists.h"

#include <exception>

#include "database/driver_error.h"
#include "database/sql_literal.h"
#include "database/sql_names.h"

namespace tally::summary {

bool FieldExists(db::Connection& connection, const std::string& fieldName,
                 const std::string& tableName) {
  try {
    const std::string table = "'" + db::QuoteLiteral(tableName) + "'";
    const std::string field = "'" + db::QuoteLiteral(fieldName) + "'";
    const db::SqlDialect& dialect = connection.Dialect();
    const std::string sql = "SELECT  FieldName From " + db::TableRef(connection, "TableInfo") +
                            "  WHERE (" + dialect.CaseBlindEquals("TableName", table) + ") AND (" +
                            dialect.CaseBlindEquals("FieldName", field) + ")";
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
