#include "summary/wage_types.h"

#include "database/sql_literal.h"

namespace tally::summary {

std::string WageTypeStatement(const std::string& personTable) {
  return "SELECT C.SubItem FROM (TableInfo AS B INNER JOIN Dict_Pub AS A ON B.Info = A.SubItem) "
         "INNER JOIN Dict_Pub AS C ON A.ChiID = C.ParID Where B.TableName = '" +
         frame::QuoteLiteral(personTable) + "' And B.FieldName = 'WageType' ORDER BY C.SubItem";
}

void FillWageTypes(db::Connection& connection, const std::string& personTable,
                   frame::ComboBoxModel& list) {
  list.Clear();
  list.AddItem("");
  db::Recordset types = connection.Execute(WageTypeStatement(personTable));
  for (int32_t i = 0; i < types.RecordCount(); ++i) {
    list.AddItem(types.Fields().Item("SubItem").Value().ToText());
    types.MoveNext();
  }
}

std::string ChosenWageType(const frame::frmTallysheet& window) {
  return window.ControlByName("CmbWageType").Text();
}

}  // namespace tally::summary
