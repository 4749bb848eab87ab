// EmployeeNode: runs the window's statement, keeps whom the user may see, writes list items
// that begin with the number and five blanks.
#include <gtest/gtest.h>

#include <regex>

#include "automation/error.h"
#include "automation/registry.h"
#include "hostkit/components.h"
#include "tests/hostkit/memory_controls.h"
#include "tests/hostkit/sample_host.h"

namespace tally::hostkit {
namespace {

using testing::MemoryList;
using testing::SampleHost;

struct Listed {
  std::string caption;
  int32_t count = -1;
  std::vector<std::string> items;
};

Listed List(const std::string& sql, const std::string& user, bool leavers = false) {
  ConnectionPtr connection = SampleHost::Get().connection;
  MemoryList list;
  list.AddItem("stale item");
  Listed out;
  CreateObjectAs<Auth>(kAuthProgId)
      ->EmployeeNode(sql, user, "考勤月報表", connection, out.caption, out.count, list, 5, leavers);
  out.items = list.Items();
  return out;
}

int Count(const std::string& sql) {
  return std::stoi(SampleHost::Get().Scalar(sql));
}

TEST(EmployeeList, RootNodeListsEveryoneForTheAdministrator) {
  Listed l = List("SELECT EmpID, Employee FROM PersInfo  WHERE  Factory=Factory", "admin");
  EXPECT_EQ(l.count, 120);
  ASSERT_EQ(l.items.size(), 120u);
  EXPECT_EQ(l.caption, "在職員工");
  const std::regex item("A[0-9]{5} {5}[^ ].*");
  for (const std::string& s : l.items) EXPECT_TRUE(std::regex_match(s, item)) << s;
  std::string first = SampleHost::Get().Scalar(
      "SELECT EmpID || '     ' || Employee FROM PersInfo ORDER BY EmpID LIMIT 1");
  EXPECT_EQ(l.items[0], first);
}

TEST(EmployeeList, KeepsOnlyWhomTheUserMaySee) {
  const std::string root = "SELECT EmpID, Employee FROM PersInfo  WHERE  Factory=Factory";
  EXPECT_EQ(List(root, "clerk").count,
            Count("SELECT count(*) FROM PersInfo WHERE (Factory='桃園廠' AND Dept='品管部') OR "
                  "(Factory='台中廠' AND Dept='生產部')"));
  EXPECT_EQ(List(root, "Manager").count,
            Count("SELECT count(*) FROM PersInfo WHERE Factory IN ('台北廠','桃園廠')"));
  Listed guest = List(root, "guest");
  EXPECT_EQ(guest.count, 0);
  EXPECT_TRUE(guest.items.empty());
  // A factory the clerk sees only in part.
  EXPECT_EQ(List("SELECT EmpID, Employee FROM PersInfo  WHERE  Factory='桃園廠' ", "clerk").count,
            Count("SELECT count(*) FROM PersInfo WHERE Factory='桃園廠' AND Dept='品管部'"));
}

TEST(EmployeeList, TeamWithAnApostrophe) {
  Listed l = List(
      "SELECT EmpID, Employee FROM PersInfo  WHERE  Factory='桃園廠' AND Dept='品管部' AND "
      "Team='O''Neil' ",
      "clerk");
  int expected = Count("SELECT count(*) FROM PersInfo WHERE Team='O''Neil'");
  EXPECT_GT(expected, 0);
  EXPECT_EQ(l.count, expected);
}

TEST(EmployeeList, LeaversFromTheLeaversTable) {
  Listed l =
      List("SELECT EmpID, Employee FROM DimissionInfo  WHERE  Factory=Factory", "admin", true);
  EXPECT_EQ(l.caption, "離職員工");
  EXPECT_EQ(l.count, 10);
  Listed clerk =
      List("SELECT EmpID, Employee FROM DimissionInfo  WHERE  Factory=Factory", "clerk", true);
  EXPECT_EQ(clerk.count,
            Count("SELECT count(*) FROM DimissionInfo WHERE (Factory='桃園廠' AND Dept='品管部') "
                  "OR (Factory='台中廠' AND Dept='生產部')"));
}

TEST(EmployeeList, SearchStatementAndFailingStatement) {
  std::string id = SampleHost::Get().Scalar("SELECT EmpID FROM PersInfo ORDER BY EmpID LIMIT 1");
  Listed l =
      List("Select EmpID,Employee From PersInfo where 1=1  And EmpID='" + id + "' ", "admin");
  EXPECT_EQ(l.count, 1);

  ConnectionPtr connection = SampleHost::Get().connection;
  MemoryList list;
  list.AddItem("kept");
  std::string caption = "before";
  int32_t count = 7;
  auto auth = CreateObjectAs<Auth>(kAuthProgId);
  try {
    auth->EmployeeNode("SELECT EmpID, Employee FROM NoSuchTable", "admin", "", connection, caption,
                       count, list, 5, false);
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_NE(e.Description().find("NoSuchTable"), std::string::npos) << e.Description();
  }
  EXPECT_EQ(list.Items(), std::vector<std::string>{"kept"});
  EXPECT_EQ(caption, "before");
  EXPECT_EQ(count, 7);
}

TEST(EmployeeList, TheCaptionIsInTheHostsLanguage) {
  struct Case {
    int16_t language;
    bool leavers;
    const char* caption;
  };
  const Case cases[] = {{1028, false, "在職員工"},
                        {1028, true, "離職員工"},
                        {2052, false, "在职员工"},
                        {2052, true, "离职员工"}};
  ConnectionPtr connection = SampleHost::Get().connection;
  for (const Case& c : cases) {
    RegisterHostComponents(connection, c.language);
    MemoryList list;
    std::string caption;
    int32_t count = 0;
    CreateObjectAs<Auth>(kAuthProgId)
        ->EmployeeNode("SELECT EmpID, Employee FROM PersInfo WHERE EmpID = 'A00001'", "admin",
                       "考勤月報表", connection, caption, count, list, 5, c.leavers);
    EXPECT_EQ(caption, c.caption) << c.language;
  }
  RegisterHostComponents(connection);  // as the other tests expect it
}

}  // namespace
}  // namespace tally::hostkit
