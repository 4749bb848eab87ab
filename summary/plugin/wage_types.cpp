#include "summary/plugin/wage_types.h"

#include "database/sql_literal.h"
#include "database/sql_names.h"

namespace tally::summary {

std::string WageTypeStatement(db::Connection& connection, const std::string& personTable) {
  const db::SqlDialect& dialect = connection.Dialect();
  const std::string tableInfo = db::TableRef(connection, "TableInfo");
  const std::string dictionary = db::TableRef(connection, "Dict_Pub");
  return "SELECT C.SubItem FROM (" + tableInfo + " AS B INNER JOIN " + dictionary +
         " AS A ON B.Info = A.SubItem) INNER JOIN " + dictionary +
         " AS C ON A.ChiID = C.ParID Where " +
         dialect.CaseBlindEquals("B.TableName", "'" + db::QuoteLiteral(personTable) + "'") +
         " And " + dialect.CaseBlindEquals("B.FieldName", "'WageType'") + " ORDER BY C.SubItem";
}

void FillWageTypes(db::Connection& connection, const std::string& personTable,
                   frame::ComboBoxModel& list) {
  list.Clear();
  list.AddItem("");
  db::Recordset types = connection.Execute(WageTypeStatement(connection, personTable));
  for (int32_t i = 0; i < types.RecordCount(); ++i) {
    list.AddItem(types.Fields().Item("SubItem").Value().ToText());
    types.MoveNext();
  }
}

std::string ChosenWageType(const frame::frmTallysheet& window) {
  return window.ControlByName("CmbWageType").Text();
}

}  // namespace tally::summary
