#include <exception>

#include "automation/variant.h"
#include "template/template_format.h"

namespace tally::tmpl {

std::string LookupField(db::Connection& connection, const std::string& caption,
                        std::string& fieldType, int16_t& fieldLength,
                        const std::string& tableName) {
  if (tableName.empty()) return {};
  std::string name;
  // A failing query or conversion ends the lookup quietly with what was read so far.
  try {
    db::Recordset found = connection.Execute(
        "select FieldName, FieldType, FieldLength from TableInfo where TableName = ? and Info = ?",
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
