// InitMainTree: the dictionary's organisation, keyed by position, cut to the user's rights.
#include <gtest/gtest.h>

#include <algorithm>

#include "automation/error.h"
#include "automation/registry.h"
#include "hostkit/components.h"
#include "tests/hostkit/memory_controls.h"
#include "tests/hostkit/sample_host.h"

namespace tally::hostkit {
namespace {

using testing::MemoryTree;
using testing::SampleHost;

struct Shown {
  std::string key;
  std::string text;
  bool expanded;
  friend bool operator==(const Shown&, const Shown&) = default;
  friend std::ostream& operator<<(std::ostream& os, const Shown& s) {
    return os << s.key << " " << s.text << (s.expanded ? " +" : "");
  }
};

std::vector<Shown> Fill(const std::string& user) {
  ConnectionPtr connection = SampleHost::Get().connection;
  MemoryTree tree;
  tree.AddNode("", "Stale", "left from before", 1);
  CreateObjectAs<Auth>(kAuthProgId)->InitMainTree(connection, tree, user, "考勤月報表", false);
  EXPECT_EQ(connection, SampleHost::Get().connection);
  std::vector<Shown> shown;
  for (const TreeNode& n : tree.Nodes()) {
    shown.push_back({n.key, n.text, n.expanded});
    // Every key is its parent's key, a dot and more.
    if (n.key != "Root") {
      EXPECT_EQ(n.key.rfind(n.parentKey + ".", 0), 0u) << n.key;
    }
  }
  return shown;
}

TEST(OrganisationTree, AdministratorSeesTheWholeDictionary) {
  std::vector<Shown> shown = Fill("admin");
  ASSERT_EQ(shown.size(), 1u + 3u + 8u + 18u);
  EXPECT_EQ(shown[0], (Shown{"Root", "廠別", true}));
  EXPECT_EQ(shown[1], (Shown{"Root.0", "台北廠", true}));
  EXPECT_EQ(shown[2], (Shown{"Root.0.0", "生產部", false}));
  EXPECT_EQ(shown[3], (Shown{"Root.0.0.0", "甲班", false}));
  EXPECT_EQ(shown[5], (Shown{"Root.0.0.2", "夜班", false}));
  EXPECT_NE(std::find(shown.begin(), shown.end(), Shown{"Root.1.1.1", "O'Neil", false}),
            shown.end());
  EXPECT_NE(std::find(shown.begin(), shown.end(), Shown{"Root.2", "台中廠", true}), shown.end());
  EXPECT_EQ(
      std::count_if(shown.begin(), shown.end(), [](const Shown& s) { return s.key == "Stale"; }),
      0);
  // Names of users match without regard to case.
  EXPECT_EQ(Fill("ADMIN"), shown);
}

TEST(OrganisationTree, RightsCutFactoriesAndDepartments) {
  std::vector<Shown> manager = Fill("manager");
  std::vector<std::string> factories;
  for (const Shown& s : manager) {
    if (std::count(s.key.begin(), s.key.end(), '.') == 1) factories.push_back(s.text);
  }
  EXPECT_EQ(factories, (std::vector<std::string>{"台北廠", "桃園廠"}));

  EXPECT_EQ(Fill("clerk"), (std::vector<Shown>{
                               {"Root", "廠別", true},
                               {"Root.0", "桃園廠", true},
                               {"Root.0.0", "品管部", false},
                               {"Root.0.0.0", "檢驗組", false},
                               {"Root.0.0.1", "O'Neil", false},
                               {"Root.1", "台中廠", true},
                               {"Root.1.0", "生產部", false},
                               {"Root.1.0.0", "甲班", false},
                               {"Root.1.0.1", "乙班", false},
                               {"Root.1.0.2", "夜班", false},
                           }));
}

TEST(OrganisationTree, UsersWithoutRightsSeeOnlyTheRoot) {
  for (const char* user : {"guest", "nobody", "", "admin' OR '1'='1"}) {
    EXPECT_EQ(Fill(user), (std::vector<Shown>{{"Root", "廠別", true}})) << user;
  }
}

}  // namespace
}  // namespace tally::hostkit
