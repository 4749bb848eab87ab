// The components give the same tree and lists over an ODBC connection to the same database:
// their statements and parameters are plain SQL every driver takes.
#include <gtest/gtest.h>

#include "automation/registry.h"
#include "hostkit/components.h"
#include "tests/hostkit/memory_controls.h"
#include "tests/hostkit/sample_host.h"

namespace tally::hostkit {
namespace {

using testing::MemoryList;
using testing::MemoryTree;
using testing::MemoryWindow;
using testing::SampleHost;

ConnectionPtr Odbc() {
  return db::OpenConnection("odbc:Driver=" TALLY_SQLITE_ODBC_DRIVER ";Database=" +
                                (SampleHost::Get().folder / "host.db").string() + ";",
                            true);
}

std::vector<std::string> TreeOf(ConnectionPtr connection, const std::string& user) {
  MemoryTree tree;
  CreateObjectAs<Auth>(kAuthProgId)->InitMainTree(connection, tree, user, "", false);
  std::vector<std::string> shown;
  for (const TreeNode& n : tree.Nodes()) shown.push_back(n.key + " " + n.text);
  return shown;
}

std::vector<std::string> ListOf(ConnectionPtr connection, const std::string& user) {
  MemoryList list;
  std::string caption;
  int32_t count = 0;
  CreateObjectAs<Auth>(kAuthProgId)
      ->EmployeeNode(
          "SELECT EmpID, Employee FROM PersInfo  WHERE  Factory='桃園廠' AND Dept='品管部' AND "
          "Team='O''Neil' ",
          user, "", connection, caption, count, list, 5, false);
  EXPECT_EQ(count, list.ListCount());
  return list.Items();
}

TEST(ComponentsOverOdbc, SameTreeListsAndCaptionsAsTheEmbeddedDriver) {
  ConnectionPtr sqlite = SampleHost::Get().connection;
  ConnectionPtr odbc = Odbc();
  for (const char* user : {"admin", "clerk", "Manager", "guest"}) {
    EXPECT_EQ(TreeOf(odbc, user), TreeOf(sqlite, user)) << user;
    EXPECT_EQ(ListOf(odbc, user), ListOf(sqlite, user)) << user;
  }
  EXPECT_FALSE(ListOf(odbc, "clerk").empty());

  MemoryWindow viaOdbc({{"Label3", "-"}, {"CmdConfirm", "-"}}, "window");
  MemoryWindow viaSqlite({{"Label3", "-"}, {"CmdConfirm", "-"}}, "window");
  auto language = CreateObjectAs<cls_Language>(kLanguageProgId);
  language->LoadControlInfo(odbc, "Tallymonth", viaOdbc, 2052);
  language->LoadControlInfo(sqlite, "Tallymonth", viaSqlite, 2052);
  EXPECT_EQ(viaOdbc.Controls(), viaSqlite.Controls());
  EXPECT_EQ(viaOdbc.ControlText("Label3"), "工号：");
}

}  // namespace
}  // namespace tally::hostkit
