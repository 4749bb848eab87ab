// The summary window's own steps: initialisation under one guard, the tree from the
// dictionary, the wage-type list, the report title and its setting, node clicks and search.

#include <gtest/gtest.h>

#include <array>
#include <fstream>

#include "automation/registry.h"
#include "frame/controls.h"
#include "summary/plugin/dictionary_tree.h"
#include "tests/summary/window_fixture.h"

namespace tally::summary {
namespace {

using testing::SummaryWindowTest;

std::vector<std::string> Keys(const frame::TreeModel& tree) {
  std::vector<std::string> keys;
  for (const auto& node : tree.Nodes()) keys.push_back(node.key);
  return keys;
}

TEST_F(SummaryWindowTest, LoadFillsTreeWageTypesTitleAndCaption) {
  auto& window = Open();
  EXPECT_TRUE(dialogs->boxes.empty()) << dialogs->boxes[0].text;
  EXPECT_EQ(window.Caption(), "考勤匯總報表_v5.2");
  EXPECT_EQ(window.ControlByName("lblWageType").Text(), Msg(1041));
  EXPECT_EQ(window.TxtYear().Text(), "2024");
  EXPECT_EQ(window.TxtMonth().Text(), "3");
  EXPECT_FALSE(window.HasControl("dtpBeginDate"));

  // The dictionary: root, factories expanded, departments and teams closed.
  const auto root = window.tvwGroup().Node("Root");
  ASSERT_TRUE(root);
  EXPECT_EQ(root->text, "廠別");
  EXPECT_EQ(root->image, 1);
  EXPECT_TRUE(root->expanded);
  const std::vector<std::pair<std::string, std::string>> nodes = {
      {"Root.0", "台北廠"},   {"Root.1", "桃園廠"},    {"Root.2", "台中廠"},
      {"Root.0.0", "生產部"}, {"Root.0.0.2", "夜班"},  {"Root.1.1.1", "O'Neil"},
      {"Root.2.1", "研發部"}, {"Root.2.1.1", "測試組"}};
  for (const auto& [key, text] : nodes) {
    const auto node = window.tvwGroup().Node(key);
    ASSERT_TRUE(node) << key;
    EXPECT_EQ(node->text, text) << key;
    EXPECT_EQ(node->image, 2) << key;
    EXPECT_EQ(node->expanded, key.size() == 6) << key;  // Root.n only
  }
  EXPECT_EQ(window.tvwGroup().Nodes().size(), 1u + 3 + 8 + 18);

  // Wage types: the empty entry first, then the dictionary's wage types in SubItem order;
  // nothing picked.
  EXPECT_EQ(window.CmbWageType().Items(), (std::vector<std::string>{"", "日薪", "月薪", "計件"}));
  EXPECT_EQ(window.CmbWageType().ListIndex(), -1);
  EXPECT_EQ(window.TextTitle().Text(), "考勤匯總報表");
}

TEST(SummaryLayoutTest, AddedControlsStandAtTheirPlaces) {
  const frame::WindowLayout layout = frame::SummaryLayout();
  EXPECT_EQ(layout.widthTwips, 6540);
  EXPECT_EQ(layout.heightTwips, 5460);
  EXPECT_FALSE(layout.minimiseButton);
  for (const char* absent : {"dtpBeginDate", "dtpEndDate"}) EXPECT_EQ(layout.Find(absent), nullptr);
  const auto* wage = layout.Find("CmbWageType");
  ASSERT_NE(wage, nullptr);
  EXPECT_EQ(wage->kind, frame::ControlKind::ComboBox);
  EXPECT_EQ((std::array{wage->place.left, wage->place.top, wage->place.width, wage->place.height}),
            (std::array{4470, 240, 1635, 345}));
  const auto* label = layout.Find("lblWageType");
  ASSERT_NE(label, nullptr);
  EXPECT_EQ((std::array{label->place.left, label->place.top}), (std::array{3450, 300}));
  const auto* titleLabel = layout.Find("Label5");
  ASSERT_NE(titleLabel, nullptr);
  EXPECT_EQ(titleLabel->text, "标题：");
  EXPECT_EQ(titleLabel->tag, "1004");
  EXPECT_EQ((std::array{titleLabel->place.left, titleLabel->place.top}), (std::array{510, 780}));
  const auto* title = layout.Find("TextTitle");
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(
      (std::array{title->place.left, title->place.top, title->place.width, title->place.height}),
      (std::array{1170, 660, 4965, 330}));
  EXPECT_EQ(title->maxLength, 15);
  EXPECT_FALSE(title->border);
}

TEST_F(SummaryWindowTest, TitleIsStoredAtUnloadAndShownAgain) {
  auto& window = Open();
  EXPECT_EQ(window.TextTitle().Text(), "考勤匯總報表");
  window.Close();
  std::ifstream first(Settings());
  const std::string written((std::istreambuf_iterator<char>(first)), {});
  EXPECT_NE(written.find("[考勤匯總報表]"), std::string::npos) << written;
  EXPECT_NE(written.find("Title=考勤匯總報表"), std::string::npos) << written;
  EXPECT_NE(written.find("EndDateValue=30"), std::string::npos) << written;

  auto& again = Open();
  again.TypeInto("TextTitle", "三月份出勤統計表");
  again.Close();
  auto& third = Open();
  EXPECT_EQ(third.TextTitle().Text(), "三月份出勤統計表");
  // Another title keeps its own section.
  third.Close();
  auto& wage = Open("工資明細報表", "PayDetail");
  EXPECT_EQ(wage.TextTitle().Text(), "工資明細報表");
  EXPECT_EQ(wage.Caption(), "工資明細報表_v5.2");
}

TEST_F(SummaryWindowTest, SimplifiedTableCaptionsTheWageTypeLabel) {
  module = std::make_unique<frame::PluginModule>(summary::SummaryDeliverable());
  module->Context().Messages = &res::SummaryMessages(res::kSimplified);
  module->Context().AppFolder = app.Path();
  module->Context().UserDialogs = dialogs;
  auto& window = Open("工资明细报表", "PayDetail");
  EXPECT_EQ(window.ControlByName("lblWageType").Text(), "薪资类别：");
  EXPECT_EQ(window.Caption(), "工资明细报表_v5.2");
}

TEST_F(SummaryWindowTest, FirstInitialisationFailureStopsTheRest) {
  std::ofstream(Settings()) << "[考勤匯總報表]\nBeginDateFlag=abc\n";
  auto& window = Open();
  ASSERT_EQ(dialogs->boxes.size(), 1u);
  EXPECT_EQ(dialogs->boxes[0].text.substr(0, 3), "13:") << dialogs->boxes[0].text;
  EXPECT_EQ(dialogs->boxes[0].buttons, frame::Buttons::Ok);
  EXPECT_EQ(dialogs->boxes[0].title, "Tallysum");  // the default title, not message 101
  EXPECT_TRUE(window.tvwGroup().Nodes().empty());
  EXPECT_TRUE(window.CmbWageType().Items().empty());
  EXPECT_NE(window.Caption(), "考勤匯總報表_v5.2");
}

// A table the window reads at load is missing: the initialisation's own error box (number:text)
// has no title of its own and carries the library's name; every other box the notice title.
TEST_F(SummaryWindowTest, BoxesAboutAMissingTableHaveATitle) {
  for (const char* table : {"Dict_Pub", "TableInfo", "ControlInfo"}) {
    SCOPED_TRACE(table);
    module.reset();
    dialogs->boxes.clear();
    const auto file = app.Path() / (std::string("without_") + table + ".db");
    std::filesystem::copy_file(testing::SampleDatabase(), file);
    db::OpenConnection("sqlite:" + file.string(), false)
        ->Execute(std::string("DROP TABLE ") + table);
    UseConnection(db::OpenConnection("sqlite:" + file.string()));
    auto& window = Open();
    for (const auto& box : dialogs->boxes) {
      const size_t digits = box.text.find_first_not_of("0123456789");
      const bool guardBox = digits > 0 && digits != std::string::npos && box.text[digits] == ':';
      EXPECT_EQ(box.title, guardBox ? std::string("Tallysum") : Msg(101)) << box.text;
    }
    window.Close();
  }
}

TEST_F(SummaryWindowTest, WageTypeNarrowsTheNodeButNotNodeCondition) {
  auto& window = Open();
  window.ChooseEntry("CmbWageType", "月薪");
  window.ClickNode("Root.0");
  EXPECT_EQ(window.NodeCondition(), " Factory='台北廠' ");
  const int expected =
      Count("select count(*) from PersInfo where Factory='台北廠' and WageType='月薪'");
  ASSERT_GT(expected, 0);
  EXPECT_EQ(window.lstEmpInfo().ListCount(), expected);
  EXPECT_NE(window.StatusText().find(Msg(1017) + std::to_string(expected)), std::string::npos);

  window.ChooseEntry("CmbWageType", "");
  window.lstEmpInfo().Clear();
  window.ClickNode("Root.1.1.1");  // 桃園廠 / 品管部 / O'Neil
  EXPECT_EQ(window.NodeCondition(), " Factory='桃園廠' AND Dept='品管部' AND Team='O''Neil' ");
  EXPECT_EQ(window.lstEmpInfo().ListCount(),
            Count("select count(*) from PersInfo where Team='O''Neil'"));
}

TEST_F(SummaryWindowTest, EveryClickAndSearchMakesItsOwnAuthObject) {
  // A counting factory in front of the host's component.
  auto real = CreateObjectAs<hostkit::Auth>(hostkit::kAuthProgId);
  struct Counting : hostkit::Auth {
    std::shared_ptr<hostkit::Auth> real;
    void InitMainTree(hostkit::ConnectionPtr& c, hostkit::TreeView& t, const std::string& u,
                      const std::string& h, bool f) override {
      real->InitMainTree(c, t, u, h, f);
    }
    void EmployeeNode(const std::string& sql, const std::string& u, const std::string& h,
                      hostkit::ConnectionPtr& c, std::string& caption, int32_t& count,
                      hostkit::ListBox& list, int16_t mode, bool leavers) override {
      real->EmployeeNode(sql, u, h, c, caption, count, list, mode, leavers);
    }
  };
  int made = 0;
  RegisterFactory(hostkit::kAuthProgId, [&] {
    ++made;
    auto auth = std::make_shared<Counting>();
    auth->real = real;
    return auth;
  });
  auto& window = Open();
  EXPECT_EQ(made, 0);  // the summary tree is not the component's
  window.ClickNode("Root.0");
  window.ClickNode("Root.1");
  window.TypeInto("TxtEmpID", "0001");
  window.PressEnter("TxtEmpID");
  EXPECT_EQ(made, 3);
}

TEST_F(SummaryWindowTest, SearchFindsNumbersContainingTheText) {
  auto& window = Open();
  window.ClickNode("Root.0");
  window.TypeInto("TxtEmpID", " 0001 ");
  window.PressEnter("TxtEmpID");
  EXPECT_EQ(window.NodeCondition(), "");
  const int expected = Count("select count(*) from PersInfo where EmpID like '%0001%'");
  ASSERT_GT(expected, 1);  // A00001, A00010 ... A00019 and more
  ASSERT_EQ(window.lstEmpInfo().ListCount(), expected);
  for (const auto& item : window.lstEmpInfo().Items()) {
    EXPECT_NE(item.substr(0, item.find("     ")).find("0001"), std::string::npos) << item;
  }
}

TEST_F(SummaryWindowTest, LeaversTablesSearchTheLeavers) {
  auto& window = Open("考勤匯總報表", "dimAttenSum2");
  EXPECT_EQ(window.Context().PersonTable, "DimissionInfo");
  window.TypeInto("TxtEmpID", "A000");
  window.PressEnter("TxtEmpID");
  EXPECT_EQ(window.lstEmpInfo().ListCount(),
            Count("select count(*) from DimissionInfo where EmpID like '%A000%'"));
  EXPECT_GT(window.lstEmpInfo().ListCount(), 0);
}

// ---- The tree fill on dictionaries of other shapes ----------------------------------------

class DictionaryTreeTest : public SummaryWindowTest {
 protected:
  // A database with the catalogue's Factory row and the given dictionary rows.
  void UseDictionary(const std::string& dictionaryRows, bool factoryRow = true) {
    const auto file = app.Path() / "dict.db";
    {
      auto writer = db::OpenConnection("sqlite:" + file.string(), false);
      writer->Execute(
          "CREATE TABLE TableInfo (TableName, Info, FieldName, FieldType, FieldLength)");
      if (factoryRow) {
        writer->Execute(
            "INSERT INTO TableInfo VALUES ('Persinfo', '廠別', 'Factory', 'varchar', 30)");
      }
      writer->Execute("CREATE TABLE Dict_Pub (ChiID INTEGER, SubItem TEXT, ParID INTEGER)");
      if (!dictionaryRows.empty()) {
        writer->Execute("INSERT INTO Dict_Pub VALUES " + dictionaryRows);
      }
    }
    UseConnection(db::OpenConnection("sqlite:" + file.string()));
  }

  frame::TreeModel& Fill() {
    classModule = CreateObjectAs<hostkit::ClassModule>(hostkit::kClassModuleProgId);
    FillDictionaryTree(
        {*connection, tree, *classModule, *dialogs, res::SummaryMessages(res::kTraditional)},
        "Persinfo");
    return tree;
  }

  static frame::ControlSpec TreeSpec() {
    frame::ControlSpec spec;
    spec.name = "tvwGroup";
    spec.kind = frame::ControlKind::TreeView;
    return spec;
  }
  frame::TreeModel tree{TreeSpec()};
  std::shared_ptr<hostkit::ClassModule> classModule;
};

TEST_F(DictionaryTreeTest, KeysFollowPositionsAndFactoriesOpen) {
  UseDictionary(
      "(1, '廠別', 0), (5, '一廠', 1), (6, '二廠', 1), (60, '甲部', 6), (61, '乙部', 6), "
      "(62, '丙部', 6), (600, '一組', 60)");
  Fill();
  EXPECT_TRUE(dialogs->boxes.empty());
  EXPECT_EQ(Keys(tree), (std::vector<std::string>{"Root", "Root.0", "Root.1", "Root.1.0",
                                                  "Root.1.0.0", "Root.1.1", "Root.1.2"}));
  for (const auto& node : tree.Nodes()) {
    EXPECT_EQ(node.expanded, node.key == "Root" || node.key == "Root.0" || node.key == "Root.1")
        << node.key;
  }
  EXPECT_EQ(tree.Node("Root.1.2")->text, "丙部");
  EXPECT_EQ(tree.Node("Root.1.0")->parentKey, "Root.1");
}

TEST_F(DictionaryTreeTest, MissingItemShowsMessage1008AndLeavesTheRoot) {
  UseDictionary("(5, '一廠', 1)");
  Fill();
  ASSERT_EQ(dialogs->boxes.size(), 2u);
  EXPECT_EQ(dialogs->boxes[0].text, Msg(1008));
  EXPECT_EQ(dialogs->boxes[0].title, Msg(101));
  EXPECT_EQ(dialogs->boxes[0].icon, frame::Icon::Information);
  // The empty identifier then fails its conversion: number, ",", text.
  EXPECT_EQ(dialogs->boxes[1].text.substr(0, 3), "13,") << dialogs->boxes[1].text;
  EXPECT_EQ(Keys(tree), std::vector<std::string>{"Root"});
}

TEST_F(DictionaryTreeTest, NoCatalogueRowLeavesTheTreeEmpty) {
  UseDictionary("(1, '廠別', 0)", /*factoryRow=*/false);
  tree.AddNode("", "Old", "left over", 1);
  Fill();
  ASSERT_EQ(dialogs->boxes.size(), 1u);
  EXPECT_NE(dialogs->boxes[0].text.find(','), std::string::npos);
  EXPECT_TRUE(tree.Nodes().empty());
}

TEST_F(DictionaryTreeTest, IdentifierBeyondSixteenBitsEndsItsLevel) {
  UseDictionary(
      "(1, '廠別', 0), (5, '一廠', 1), (40000, '大廠', 1), (7, '三廠', 1), (50, '甲部', 5), "
      "(400, '不見部', 40000)");
  Fill();
  ASSERT_EQ(dialogs->boxes.size(), 1u);
  EXPECT_EQ(dialogs->boxes[0].text.substr(0, 2), "6,") << dialogs->boxes[0].text;
  EXPECT_EQ(dialogs->boxes[0].icon, frame::Icon::Information);
  // 大廠 is added, gets no children, and 三廠 after it is not added.
  EXPECT_EQ(Keys(tree), (std::vector<std::string>{"Root", "Root.0", "Root.0.0", "Root.1"}));
  EXPECT_EQ(tree.Node("Root.1")->text, "大廠");
}

TEST_F(DictionaryTreeTest, ALoopInTheDictionaryEndsInsteadOfRecursingForEver) {
  UseDictionary("(1, '廠別', 0), (5, '一廠', 1), (50, '甲部', 5), (5, '一廠', 50)");
  Fill();
  ASSERT_EQ(dialogs->boxes.size(), 1u);
  EXPECT_EQ(dialogs->boxes[0].text.substr(0, 3), "28,") << dialogs->boxes[0].text;
  EXPECT_TRUE(tree.Node("Root.0.0"));
}

}  // namespace
}  // namespace tally::summary
