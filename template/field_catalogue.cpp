#include <exception>
#include <utility>
#include <vector>

#include "automation/variant.h"
#include "database/sql_names.h"
#include "template/template_format.h"

namespace tally::tmpl {

namespace {

// The table's name compares without regard to case, as on the host's databases; the caption
// by the database's own rules, as the host's statement has it.
std::string LookupStatement(db::Connection& connection) {
  return "select FieldName, FieldType, FieldLength from " + db::TableRef(connection, "TableInfo") +
         " where " + connection.Dialect().CaseBlindEquals("TableName", "?") + " and Info = ?";
}

}  // namespace

std::string LookupField(db::Connection& connection, const std::string& caption,
                        std::string& fieldType, int16_t& fieldLength,
                        const std::string& tableName) {
  if (tableName.empty()) return {};
  std::string name;
  // The database's own failure (a lock held elsewhere, a missing catalogue) is no "caption not
  // found": it goes to the caller, so the scan stops once with the database's message rather
  // than blaming the template for every caption.
  db::Recordset found =
      connection.Execute(LookupStatement(connection), {Variant(tableName), Variant(caption)});
  // A conversion that fails ends the lookup quietly with what was read so far.
  try {
    if (found.RecordCount() > 0) {
      name = found.Fields().Item("FieldName").Value().ToText();
      fieldType = found.Fields().Item("FieldType").Value().ToText();
      fieldLength = found.Fields().Item("FieldLength").Value().ToInt16();
    }
  } catch (const std::exception&) {
  }
  return name;
}

FieldCatalogue::FieldCatalogue(db::Connection& connection, std::string tableName)
    : connection_(&connection), tableName_(std::move(tableName)) {}

std::string FieldCatalogue::Lookup(const std::string& caption, std::string& fieldType,
                                   int16_t& fieldLength) {
  return LookupField(*connection_, caption, fieldType, fieldLength, tableName_);
}

}  // namespace tally::tmpl
