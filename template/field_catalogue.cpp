#include <exception>
#include <utility>
#include <vector>

#include "automation/variant.h"
#include "database/sql_names.h"
#include "template/template_format.h"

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
  const db::SqlDialect& dialect = connection_->Dialect();
  if (dialect.HostTexts())
    return LookupField(*connection_, caption, fieldType, fieldLength, tableName_);
  if (tableName_.empty()) return {};
  if (!entries_) {
    // As for one lookup, the database's failure goes to the caller; only a catalogue read in
    // full is kept.
    db::Recordset rows =
        connection_->Execute("select Info, FieldName, FieldType, FieldLength from " +
                                 db::TableRef(*connection_, "TableInfo") + " where " +
                                 dialect.CaseBlindEquals("TableName", "?"),
                             {Variant(tableName_)});
    std::vector<Entry> entries;
    for (; !rows.AtEnd(); rows.MoveNext()) {
      entries.push_back(
          {rows.Fields().Item("Info").Value().ToText(), rows.Fields().Item("FieldName").Value(),
           rows.Fields().Item("FieldType").Value(), rows.Fields().Item("FieldLength").Value()});
    }
    entries_ = std::move(entries);
  }
  std::string name;
  for (const Entry& entry : *entries_) {
    if (entry.caption != caption) continue;
    try {
      name = entry.name.ToText();
      fieldType = entry.type.ToText();
      fieldLength = entry.length.ToInt16();
    } catch (const std::exception&) {
    }
    break;
  }
  return name;
}

}  // namespace tally::tmpl
