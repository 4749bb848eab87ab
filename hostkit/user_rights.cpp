#include "hostkit/user_rights.h"

#include "automation/variant.h"
#include "database/recordset.h"
#include "database/sql_names.h"

namespace tally::hostkit {

UserRights UserRights::Load(db::Connection& connection, const std::string& userName) {
  UserRights rights;
  std::vector<Variant> user = {Variant(Trim(userName))};
  db::Recordset info =
      connection.Execute("SELECT IsAdmin FROM " + db::TableRef(connection, "UserInfo") +
                             " WHERE UPPER(UserName) = UPPER(?)",
                         user);
  if (info.RecordCount() < 1) return rights;
  const Variant& admin = info.Fields().Item("IsAdmin").Value();
  rights.admin_ = !admin.IsNull() && admin.ToDouble() != 0;
  if (rights.admin_) return rights;

  db::Recordset granted =
      connection.Execute("SELECT Factory, Dept FROM " + db::TableRef(connection, "UserRight") +
                             " WHERE UPPER(UserName) = UPPER(?)",
                         user);
  for (; !granted.AtEnd(); granted.MoveNext()) {
    std::string factory = Trim(granted.Fields().Item("Factory").Value().ToText());
    std::string dept = Trim(granted.Fields().Item("Dept").Value().ToText());
    if (factory.empty()) continue;
    if (dept.empty()) {
      rights.factories_.insert(factory);
    } else {
      rights.departments_.insert({factory, dept});
    }
  }
  return rights;
}

bool UserRights::SeesFactory(const std::string& factory) const {
  if (admin_ || factories_.count(factory)) return true;
  auto it = departments_.lower_bound({factory, std::string()});
  return it != departments_.end() && it->first == factory;
}

bool UserRights::SeesDepartment(const std::string& factory, const std::string& dept) const {
  return admin_ || factories_.count(factory) || departments_.count({factory, dept});
}

}  // namespace tally::hostkit
