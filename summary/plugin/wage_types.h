#pragma once
// The wage-type list of the summary window.

#include <string>

#include "database/connection.h"
#include "frame/controls.h"
#include "frame/tallysheet_window.h"

namespace tally::summary {

// The wage types: the children, in Dict_Pub, of the dictionary item that the catalogue row of
// the person table's field WageType names in Info; in SubItem order. Written for the
// connection's dialect: the catalogue names compare without regard to case.
std::string WageTypeStatement(db::Connection& connection, const std::string& personTable);

// Empties the list, adds the empty entry and then every wage type; nothing is picked.
void FillWageTypes(db::Connection& connection, const std::string& personTable,
                   frame::ComboBoxModel& list);

// The text of the picked entry of CmbWageType ("" when none is picked).
std::string ChosenWageType(const frame::frmTallysheet& window);

}  // namespace tally::summary
