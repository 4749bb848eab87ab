// Node click, list click, the search and the provider test of the selection window.

#include "automation/error.h"
#include "automation/registry.h"
#include "frame/search_input.h"
#include "tests/frame/frame_fixture.h"

namespace tally::testing {
namespace {

class TreeAndSearch : public FrameTest {
 protected:
  std::shared_ptr<frame::frmTallysheet> Open(const std::string& table = "AttenResult") {
    kq = std::make_unique<frame::KQ>(NewModule());
    Show(*kq, table, D(2024, 5, 1));
    return kq->Module().Window();
  }
  std::string NodeKey(const std::string& text) {
    for (const auto& node : kq->Module().Window()->tvwGroup().Nodes()) {
      if (node.text == text) return node.key;
    }
    ADD_FAILURE() << "no node " << text;
    return {};
  }
  std::unique_ptr<frame::KQ> kq;
};

TEST_F(TreeAndSearch, NodeClickBuildsTheConditionByDepth) {
  auto window = Open();
  struct Case {
    std::string key;
    std::string condition;
    std::vector<std::string> employees;
  };
  const std::vector<Case> cases = {
      {"Root", " Factory=Factory", {"E001", "E002", "E003", "E004", "E005", "A00123", "0012"}},
      {NodeKey("一廠"), " Factory='一廠' ", {"E001", "E002", "E003"}},
      {"Root.0.1", " Factory='一廠' AND Dept='生產部' ", {"E001", "E002"}},
      {"Root.0.1.0", " Factory='一廠' AND Dept='生產部' AND Team='乙班' ", {"E002"}},
      {NodeKey("O'Neil"), " Factory='一廠' AND Dept='品管部' AND Team='O''Neil' ", {"E003"}},
      {"Root.1.0", " Factory='二廠' AND Dept='O''Neil' ", {"E004", "E005"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    window->ClickNode(c.key);
    EXPECT_EQ(log->employeeSql.back(),
              "SELECT EmpID, Employee FROM Persinfo  WHERE " + c.condition);
    EXPECT_EQ(window->NodeCondition(), c.condition);
    std::vector<std::string> numbers;
    for (const auto& item : window->lstEmpInfo().Items())
      numbers.push_back(frame::EmployeeNumberOf(item));
    EXPECT_EQ(numbers, c.employees);
    EXPECT_EQ(window->StatusText(), "部門人員 人數：" + std::to_string(c.employees.size()));
  }
  EXPECT_TRUE(dialogs->boxes.empty());
  EXPECT_EQ(log->authObjectsMade, 1);  // the monthly window's one Gatekit.Auth serves every click
}

TEST_F(TreeAndSearch, LeaversModeListsFromDimissionInfo) {
  auto window = Open("DimAttenResult");
  window->ClickNode("Root.0");
  EXPECT_EQ(log->employeeSql.back(),
            "SELECT EmpID, Employee FROM DimissionInfo  WHERE  Factory='一廠' ");
  EXPECT_TRUE(log->employeeLeavers.back());
  EXPECT_EQ(window->lstEmpInfo().Items(), std::vector<std::string>{"D001     陳離"});
}

TEST_F(TreeAndSearch, ANodeDeeperThanTeamsKeepsTheMonthlyCondition) {
  auto window = Open();
  window->tvwGroup().AddNode("Root.0.1.0", "Root.0.1.0.0", "小組", 2);
  window->ClickNode("Root.0");
  window->ClickNode("Root.0.1.0.0");
  EXPECT_EQ(log->employeeSql.back(), "SELECT EmpID, Employee FROM Persinfo  WHERE ");
  EXPECT_EQ(window->NodeCondition(), " Factory='一廠' ");
}

TEST_F(TreeAndSearch, AMissingNodeIsAnErrorOfTheCaller) {
  auto window = Open();
  try {
    window->ClickNode("Root.9");
    FAIL() << "missing node clicked";
  } catch (const Error& error) {
    EXPECT_EQ(error.Number(), 35601);
    EXPECT_NE(error.Description().find("Root.9"), std::string::npos);
  }
}

TEST_F(TreeAndSearch, AFailingClickReportsAndKeepsListAndStatus) {
  auto window = Open();
  window->ClickNode("Root.0");
  const auto items = window->lstEmpInfo().Items();
  const auto status = window->StatusText();
  log->failEmployeeNode = true;
  window->ClickNode("Root.1");
  ASSERT_EQ(dialogs->boxes.size(), 1u);
  EXPECT_EQ(dialogs->boxes[0].text, "-2147217900,no such column: Factoryy");
  EXPECT_EQ(dialogs->boxes[0].title, "提示信息");
  EXPECT_EQ(dialogs->boxes[0].icon, frame::Icon::Information);
  EXPECT_EQ(window->lstEmpInfo().Items(), items);
  EXPECT_EQ(window->StatusText(), status);
  EXPECT_EQ(window->NodeCondition(), " Factory='二廠' ");  // set before the listing
}

TEST_F(TreeAndSearch, ListClickCountsTheSelection) {
  auto window = Open();
  window->ClickNode("Root");
  window->SelectItems({0, 2, 4});
  EXPECT_EQ(window->StatusText(), "共選中人數：3");
  EXPECT_EQ(window->State().selected, (std::vector<int32_t>{0, 2, 4}));
  window->SelectNone();
  EXPECT_EQ(window->StatusText(), "共選中人數：0");
  window->SelectAll();
  EXPECT_EQ(window->StatusText(), "共選中人數：7");
  EXPECT_THROW(window->SelectItems({7}), Error);
}

TEST_F(TreeAndSearch, SearchStatements) {
  auto window = Open();
  struct Case {
    std::string number;
    std::string name;
    std::string sql;
    std::vector<std::string> found;
  };
  const std::vector<Case> cases = {
      {"  0012 ", "", "Select EmpID,Employee From Persinfo where 1=1  And EmpID='0012' ", {"0012"}},
      {"",
       "王",
       "Select EmpID,Employee From Persinfo where 1=1  And Employee Like '%王%' ",
       {"E003"}},
      {"E004",
       "Brien",
       "Select EmpID,Employee From Persinfo where 1=1  And EmpID='E004'  And Employee Like "
       "'%Brien%' ",
       {"E004"}},
      {"E001",
       "Brien",
       "Select EmpID,Employee From Persinfo where 1=1  And EmpID='E001'  And Employee Like "
       "'%Brien%' ",
       {}},
      {"",
       "O'Brien",
       "Select EmpID,Employee From Persinfo where 1=1  And Employee Like '%O''Brien%' ",
       {"E004"}},
      {"x' OR '1'='1",
       "",
       "Select EmpID,Employee From Persinfo where 1=1  And EmpID='x'' OR ''1''=''1' ",
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    window->ClickNode("Root");
    window->TypeInto("TxtEmpID", c.number);
    window->TypeInto("TxtEmployee", c.name);
    window->PressEnter("TxtEmployee");
    EXPECT_EQ(log->employeeSql.back(), c.sql);
    EXPECT_EQ(window->NodeCondition(), "");
    std::vector<std::string> numbers;
    for (const auto& item : window->lstEmpInfo().Items())
      numbers.push_back(frame::EmployeeNumberOf(item));
    EXPECT_EQ(numbers, c.found);
    EXPECT_EQ(window->StatusText(), "部門人員 人數：" + std::to_string(c.found.size()));
  }
}

TEST_F(TreeAndSearch, BlankBoxesSearchNothing) {
  auto window = Open();
  window->ClickNode("Root.0");
  const auto calls = log->employeeSql.size();
  window->TypeInto("TxtEmpID", "   ");
  window->TypeInto("TxtEmployee", " ");
  window->PressEnter("TxtEmpID");
  EXPECT_EQ(log->employeeSql.size(), calls);
  EXPECT_EQ(window->NodeCondition(), " Factory='一廠' ");
  EXPECT_EQ(window->lstEmpInfo().ListCount(), 3);
  // Keys other than Enter do nothing either.
  window->TypeInto("TxtEmpID", "E001");
  window->SearchKeyPress("TxtEmpID", U'a');
  EXPECT_EQ(log->employeeSql.size(), calls);
  // Enter in the empty name box searches by the number box.
  window->PressEnter("TxtEmployee");
  EXPECT_EQ(window->lstEmpInfo().Items(), std::vector<std::string>{"E001     張三"});
}

// A NUL cannot stand in a text literal: the search box refuses it, in the interface's
// language, before any statement; the list, the status and the node stay as they were.
TEST_F(TreeAndSearch, ANulTypedIntoASearchBoxIsRefusedThere) {
  auto window = Open();
  window->ClickNode("Root.0");
  const auto items = window->lstEmpInfo().Items();
  const auto status = window->StatusText();
  const auto calls = log->employeeSql.size();
  const struct {
    std::string box;
    std::string text;
    std::string shown;
  } cases[] = {
      {"TxtEmpID",
       std::string("E0\0"
                   "01",
                   5),
       "工號搜尋文字含有資料庫無法接受的空字元（U+0000）"},
      {"TxtEmployee", std::string("張\0", 4), "姓名搜尋文字含有資料庫無法接受的空字元（U+0000）"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.box);
    dialogs->boxes.clear();
    window->TypeInto("TxtEmpID", "");
    window->TypeInto("TxtEmployee", "");
    window->TypeInto(c.box, c.text);
    window->PressEnter(c.box);
    ASSERT_EQ(dialogs->boxes.size(), 1u);
    EXPECT_EQ(dialogs->boxes[0].text.rfind(c.shown, 0), 0u) << dialogs->boxes[0].text;
    EXPECT_EQ(dialogs->boxes[0].title, "提示信息");
    EXPECT_EQ(log->employeeSql.size(), calls);
    EXPECT_EQ(window->lstEmpInfo().Items(), items);
    EXPECT_EQ(window->StatusText(), status);
    EXPECT_EQ(window->NodeCondition(), " Factory='一廠' ");
  }
  EXPECT_EQ(frame::UnusableSearchInput(std::string("a\0", 2), "", res::kSimplified)
                ->rfind("工号搜索文字含有数据库无法接受的空字符（U+0000）", 0),
            0u);
}

TEST_F(TreeAndSearch, LeaversModeSearchFindsLeavers) {
  auto window = Open("DimAttenResult");
  window->TypeInto("TxtEmployee", "離");
  window->PressEnter("TxtEmployee");
  EXPECT_EQ(log->employeeSql.back(),
            "Select EmpID,Employee From DimissionInfo where 1=1  And Employee Like '%離%' ");
  EXPECT_EQ(window->lstEmpInfo().ListCount(), 2);
  EXPECT_TRUE(log->employeeLeavers.back());
}

TEST_F(TreeAndSearch, SearchBoxesKeepTheirLimitsAndSelectAllOnFocus) {
  auto window = Open();
  window->TypeInto("TxtEmpID", "1234567890123456789");
  EXPECT_EQ(window->TxtEmpID().Text(), "123456789012345");
  window->TypeInto("TxtEmployee", "一二三四五六七八九十一二三四五六七八九十廿");
  EXPECT_EQ(window->TxtEmployee().Text(), "一二三四五六七八九十一二三四五六七八九十");
  window->SearchFocus("TxtEmployee");
  EXPECT_EQ(window->TxtEmployee().SelStart(), 0);
  EXPECT_EQ(window->TxtEmployee().SelLength(), 20);
  EXPECT_THROW(window->TxtYear().Type("2030"), Error);  // locked
  EXPECT_THROW(window->TypeInto("TxtNothing", "x"), Error);
}

TEST(DateDelimiter, ProviderTest) {
  using db::DialectKind;
  struct Case {
    std::string connection;
    DialectKind dialect;  // what the connection's driver reported
    std::optional<std::string> delimiter;
  };
  const std::vector<Case> cases = {
      {"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=C:\\hr.mdb", DialectKind::Host, "#"},
      {"provider=microsoft.jet.oledb.4.0;data source=x", DialectKind::Host, "#"},
      {"Provider=SQLOLEDB.1;Server=hr;Database=att", DialectKind::Host, "'"},
      {"Provider=SQLite;Data Source=/app/host.db", DialectKind::Sqlite, "'"},
      {"Provider=MSDASQL;Driver=FreeTDS;Server=hr", DialectKind::SqlServer, "'"},
      {"Provider=MSDASQL;DSN=hrpg", DialectKind::PostgreSql, "'"},
      {"Provider=MSDASQL;DSN=hr", DialectKind::Access, "#"},
      {"Provider=Microsoft.Jet.OLEDB.4.0", DialectKind::Host, std::nullopt},  // no ';' after it
      {"Provider=SQLNCLI11;Server=hr", DialectKind::Access, std::nullopt},
      {"", DialectKind::Host, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.connection);
    EXPECT_EQ(frame::DateDelimiterFor(c.connection, db::SqlDialect(c.dialect)), c.delimiter);
  }
}

TEST_F(TreeAndSearch, ProviderTestAtLoadLeavesAnUnknownProviderAsItWas) {
  auto& module = NewModule();
  module.Context().DateDelimiter = "#";
  database = std::make_shared<TestDatabase>("Provider=SQLNCLI11;Server=hr");
  RegisterTestHost(database, log);
  frame::KQ other(module);
  Show(other, "AttenResult", D(2024, 5, 1));
  EXPECT_EQ(module.Context().DateDelimiter, "#");

  frame::KQ sqlite(NewModule());
  database = std::make_shared<TestDatabase>();
  RegisterTestHost(database, log);
  Show(sqlite, "AttenResult", D(2024, 5, 1));
  EXPECT_EQ(sqlite.Module().Context().DateDelimiter, "'");
}

TEST(EmployeeNumber, TextBeforeTheFirstFiveBlanks) {
  EXPECT_EQ(frame::EmployeeNumberOf("E001     張三"), "E001");
  EXPECT_EQ(frame::EmployeeNumberOf("  E001      張三"), "E001");
  EXPECT_EQ(frame::EmployeeNumberOf("E001 張三"), "");
  EXPECT_EQ(frame::EmployeeNumberOf(""), "");
}

TEST_F(TreeAndSearch, InitialisationFillsTheTreeAndCaptions) {
  auto window = Open();
  const auto root = window->tvwGroup().Node("Root");
  ASSERT_TRUE(root);
  EXPECT_TRUE(root->expanded);
  EXPECT_EQ(window->tvwGroup().Node("Root.0")->text, "一廠");
  ASSERT_EQ(log->loadControlInfo.size(), 1u);
  EXPECT_EQ(std::get<0>(log->loadControlInfo[0]), "Tallymonth");
  EXPECT_EQ(window->ControlText("CmdConfirm"), "確定");
  EXPECT_TRUE(kq->Module().Context().Language);
  EXPECT_THROW(window->SetControlText("NoSuchControl", "x"), Error);
}

TEST_F(TreeAndSearch, MissingTreeAndLanguageComponentsAreSkipped) {
  UnregisterFactory(hostkit::kAuthProgId);
  UnregisterFactory(hostkit::kLanguageProgId);
  auto window = Open();
  EXPECT_TRUE(window->IsLoaded());
  EXPECT_TRUE(window->tvwGroup().Nodes().empty());
  EXPECT_EQ(window->ControlText("CmdConfirm"), "确定");  // as designed
  EXPECT_EQ(window->Caption(), "考勤月报表_V5.2");
  EXPECT_EQ(Iso(window->dtpEndDate().Value()), "2024-05-31");  // the other steps ran
  EXPECT_TRUE(dialogs->boxes.empty());
  // Without the Gatekit.Auth object a search reports the failure the runtime would.
  window->TypeInto("TxtEmpID", "E001");
  window->PressEnter("TxtEmpID");
  ASSERT_EQ(dialogs->boxes.size(), 1u);
  EXPECT_EQ(dialogs->boxes[0].text.rfind("91,", 0), 0u) << dialogs->boxes[0].text;
  EXPECT_EQ(window->NodeCondition(), "");
}

}  // namespace
}  // namespace tally::testing
