#include <exception>

#include "automation/variant.h"
#include "database/sql_names.h"
#include "monthly/template_format.h"

namespace tally::tmpl {

namespace {

// Servers compare the table's name without regard to case, as the host's databases do.
std::string LookupStatement(db::Connection& connection) {
  const db::SqlDialect& dialect = connection.Dialect();
  if (dialect.HostTexts()) {
    return "select FieldName, FieldType, FieldLength from TableInfo where TableName = ? and "
           "Info = ?";
  }
  return "select FieldName, FieldType, FieldLength from " + db::TableRef(connection, "TableInfo") +
         " where " + dialect.CaseBlindEquals("TableName", "?") + " and Info = ?";
}

}  // namespace

std::string LookupField(db::Connection& connection, const std::string& caption,
                        std::string& fieldType, int16_t& fieldLength,
                        const std::string& tableName) {
  if (tableName.empty()) return {};
  std::string name;
  // A failing query or conversion ends the lookup quietly with what was read so far.
  try {
    db::Recordset found = connection.Execute(LookupStatement(connection),
                                             {Variant(tableName), Variant(caption)});
    if (found.RecordCount() > 0) {
      name = found.Fields().Item("FieldName").Value().ToText();
      fieldType = found.Fields().Item("FieldType").Value().ToText();
      fieldLength = found.Fields().Item("FieldLength").Value().ToInt16();
    }
  } catch (const std::exception&) {
  }
  return name;
}

}  // namespace tally::tmpl
