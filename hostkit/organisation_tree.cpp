// Gatekit.Auth InitMainTree: the organisation tree from the dictionary, cut to what the user
// may see.
#include <map>
#include <string>
#include <vector>

#include "automation/error.h"
#include "automation/variant.h"
#include "database/recordset.h"
#include "database/sql_names.h"
#include "hostkit/component_classes.h"
#include "hostkit/user_rights.h"

namespace tally::hostkit {
namespace {

constexpr int32_t kRootImage = 1;
constexpr int32_t kNodeImage = 2;

struct DictionaryItem {
  std::string name;
  std::string id;  // as text, to compare with ParID whatever numeric type the driver gives
};

// Children of every dictionary item, in identifier order.
std::map<std::string, std::vector<DictionaryItem>> ChildrenByParent(db::Connection& connection) {
  std::map<std::string, std::vector<DictionaryItem>> children;
  db::Recordset rows = connection.Execute("SELECT ChiID, SubItem, ParID FROM " +
                                          db::TableRef(connection, "Dict_Pub") + " ORDER BY ChiID");
  for (; !rows.AtEnd(); rows.MoveNext()) {
    std::string id = rows.Fields().Item("ChiID").Value().ToText();
    std::string parent = rows.Fields().Item("ParID").Value().ToText();
    children[parent].push_back({Trim(rows.Fields().Item("SubItem").Value().ToText()), id});
  }
  return children;
}

}  // namespace

void AuthComponent::InitMainTree(ConnectionPtr& connection, TreeView& tree,
                                 const std::string& userName, const std::string& /*hostTitle*/,
                                 bool /*flag*/) {
  db::Connection& cn = Required(connection, "InitMainTree");
  // The factory item of the dictionary is the one the personnel table's Factory field names.
  const db::SqlDialect& dialect = cn.Dialect();
  db::Recordset caption =
      cn.Execute("SELECT Info FROM " + db::TableRef(cn, "TableInfo") + " WHERE " +
                 dialect.CaseBlindEquals("TableName", "'PersInfo'") + " AND " +
                 dialect.CaseBlindEquals("FieldName", "'Factory'"));
  if (caption.RecordCount() < 1) {
    throw Error(errc::kSubscriptOutOfRange,
                "the field catalogue TableInfo has no caption for PersInfo.Factory");
  }
  std::string factoryItem = Trim(caption.Fields().Item("Info").Value().ToText());
  db::Recordset item = cn.Execute("SELECT ChiID FROM " + db::TableRef(cn, "Dict_Pub") + " WHERE " +
                                      dialect.CaseBlindEquals("SubItem", "?") + " ORDER BY ChiID",
                                  {Variant(factoryItem)});
  if (item.RecordCount() < 1) {
    throw Error(errc::kSubscriptOutOfRange,
                "the dictionary Dict_Pub has no item \"" + factoryItem + "\"");
  }
  std::string factoryItemId = item.Fields().Item("ChiID").Value().ToText();

  UserRights rights = UserRights::Load(cn, userName);
  auto children = ChildrenByParent(cn);
  const std::vector<DictionaryItem> none;
  auto childrenOf = [&](const std::string& id) -> const std::vector<DictionaryItem>& {
    auto it = children.find(id);
    return it == children.end() ? none : it->second;
  };

  tree.Clear();
  tree.AddNode("", "Root", factoryItem, kRootImage);
  tree.SetExpanded("Root", true);
  int factoryIndex = 0;
  for (const DictionaryItem& factory : childrenOf(factoryItemId)) {
    if (!rights.SeesFactory(factory.name)) continue;
    std::string factoryKey = "Root." + std::to_string(factoryIndex++);
    tree.AddNode("Root", factoryKey, factory.name, kNodeImage);
    tree.SetExpanded(factoryKey, true);
    int deptIndex = 0;
    for (const DictionaryItem& dept : childrenOf(factory.id)) {
      if (!rights.SeesDepartment(factory.name, dept.name)) continue;
      std::string deptKey = factoryKey + "." + std::to_string(deptIndex++);
      tree.AddNode(factoryKey, deptKey, dept.name, kNodeImage);
      int teamIndex = 0;
      for (const DictionaryItem& team : childrenOf(dept.id)) {
        tree.AddNode(deptKey, deptKey + "." + std::to_string(teamIndex++), team.name, kNodeImage);
      }
    }
  }
}

}  // namespace tally::hostkit
