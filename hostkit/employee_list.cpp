// Gatekit.Auth EmployeeNode: the employees a statement selects, cut to those the user may see.
#include <set>
#include <string>

#include "automation/variant.h"
#include "database/recordset.h"
#include "database/sql_names.h"
#include "hostkit/component_classes.h"
#include "hostkit/user_rights.h"

namespace tally::hostkit {
namespace {

constexpr int16_t kLeastGap = 5;  // list items: number, at least five blanks, name

// Employee numbers of both personnel tables whose factory and department the user may see.
std::set<std::string> VisibleEmployees(db::Connection& connection, const UserRights& rights) {
  std::set<std::string> visible;
  for (const char* table : {"PersInfo", "DimissionInfo"}) {
    db::Recordset rows =
        connection.Execute("SELECT EmpID, Factory, Dept FROM " + db::TableRef(connection, table));
    for (; !rows.AtEnd(); rows.MoveNext()) {
      std::string factory = Trim(rows.Fields().Item("Factory").Value().ToText());
      std::string dept = Trim(rows.Fields().Item("Dept").Value().ToText());
      if (rights.SeesDepartment(factory, dept)) {
        visible.insert(Trim(rows.Fields().Item("EmpID").Value().ToText()));
      }
    }
  }
  return visible;
}

}  // namespace

void AuthComponent::EmployeeNode(const std::string& sql, const std::string& userName,
                                 const std::string& /*hostTitle*/, ConnectionPtr& connection,
                                 std::string& caption, int32_t& count, ListBox& list, int16_t mode,
                                 bool leaversMode) {
  db::Connection& cn = Required(connection, "EmployeeNode");
  db::Recordset rows = cn.Execute(sql);
  UserRights rights = UserRights::Load(cn, userName);
  std::set<std::string> visible;
  if (!rights.SeesEverything()) visible = VisibleEmployees(cn, rights);

  const std::string gap(static_cast<size_t>(mode > kLeastGap ? mode : kLeastGap), ' ');
  list.Clear();
  int32_t listed = 0;
  for (; !rows.AtEnd(); rows.MoveNext()) {
    std::string empId = Trim(rows.Fields().Item("EmpID").Value().ToText());
    if (empId.empty()) continue;
    if (!rights.SeesEverything() && !visible.count(empId)) continue;
    list.AddItem(empId + gap + Trim(rows.Fields().Item("Employee").Value().ToText()));
    ++listed;
  }
  // The host writes this caption in its own language.
  constexpr int16_t kSimplified = 2052;
  if (languageType_ == kSimplified) {
    caption = leaversMode ? "离职员工" : "在职员工";
  } else {
    caption = leaversMode ? "離職員工" : "在職員工";
  }
  count = listed;
}

}  // namespace tally::hostkit
