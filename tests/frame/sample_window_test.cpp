// The selection window over the real host components and the sample host database.

#include <gtest/gtest.h>

#include "automation/calendar.h"
#include "automation/error.h"
#include "database/connection.h"
#include "database/sql_literal.h"
#include "frame/kq.h"
#include "frame/tallysheet_window.h"
#include "hostkit/components.h"
#include "resources/message_table.h"
#include "samples/sample_database.h"
#include "tests/common/file_bytes.h"
#include "tests/common/scratch_folder.h"
#include "tests/frame/test_host.h"

namespace tally::testing {
namespace {

// The same window over the embedded SQLite driver and over ODBC (unixODBC's SQLite driver).
class SampleWindow : public ::testing::TestWithParam<std::string> {
 protected:
  static void SetUpTestSuite() {
    folder_ = std::make_unique<ScratchFolder>();
    samples::WriteSampleDatabase(folder_->Path() / "host.db");
  }
  static void TearDownTestSuite() { folder_.reset(); }
  void SetUp() override {
    app = std::make_unique<ScratchFolder>();
    std::filesystem::create_directories(app->Path() / "system");
    const std::string file = (folder_->Path() / "host.db").string();
    connection = db::OpenConnection(
        GetParam() == "odbc" ? "odbc:Driver=SQLite3;Database=" + file + ";" : "sqlite:" + file);
    hostkit::RegisterHostComponents(connection);
    module =
        std::make_unique<frame::PluginModule>(TestDeliverable(frame::DeliverableKind::Monthly));
    module->Context().Messages = &res::MonthlyMessages(res::kTraditional);
    module->Context().AppFolder = app->Path();
    module->Context().UserDialogs = dialogs;
    kq = std::make_unique<frame::KQ>(*module);
  }
  void Show(const std::string& user, const std::string& table = "AttenResult") {
    std::string u = user, title = "考勤月報表", caption;
    kq->ShowA(u, title, table, caption, MakeDate(2024, 2, 1), 1028);
  }
  int32_t Count(const std::string& sql) {
    auto rows = connection->Execute(sql);
    return rows.Fields().Item(size_t{0}).Value().ToInt32();
  }
  std::string Settings() { return FileBytes(app->Path() / "system" / "public.sys"); }

  static std::unique_ptr<ScratchFolder> folder_;
  std::unique_ptr<ScratchFolder> app;
  std::shared_ptr<db::Connection> connection;
  std::shared_ptr<RecordingDialogs> dialogs = std::make_shared<RecordingDialogs>();
  std::unique_ptr<frame::PluginModule> module;
  std::unique_ptr<frame::KQ> kq;
};

std::unique_ptr<ScratchFolder> SampleWindow::folder_;

TEST_P(SampleWindow, TreeClickListsTheNodesEmployees) {
  Show("admin");
  auto window = module->Window();
  EXPECT_EQ(module->Context().DateDelimiter, "'");
  EXPECT_EQ(window->Caption(), "考勤月報表_V5.2");  // from the control captions
  const auto node = window->tvwGroup().Node("Root.1.1.1");
  ASSERT_TRUE(node);
  EXPECT_EQ(node->text, "O'Neil");

  window->ClickNode("Root.1.1.1");
  EXPECT_TRUE(dialogs->boxes.empty());
  const int32_t expected = Count(
      "SELECT COUNT(*) FROM PersInfo WHERE Factory='桃園廠' AND Dept='品管部' AND Team='O''Neil'");
  ASSERT_GT(expected, 0);
  EXPECT_EQ(window->lstEmpInfo().ListCount(), expected);
  EXPECT_EQ(window->StatusText(), "在職員工 人數：" + std::to_string(expected));
  for (const auto& item : window->lstEmpInfo().Items()) {
    const std::string number = frame::EmployeeNumberOf(item);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM PersInfo WHERE Team='O''Neil' AND EmpID='" +
                    db::QuoteLiteral(number) + "'"),
              1)
        << item;
  }

  window->ClickNode("Root");
  EXPECT_EQ(window->lstEmpInfo().ListCount(),
            Count("SELECT COUNT(*) FROM PersInfo WHERE Factory IS NOT NULL AND Factory <> ''"));
}

TEST_P(SampleWindow, AClerkSeesOnlyHerDepartments) {
  Show("clerk");
  auto window = module->Window();
  std::vector<std::string> factories;
  for (const auto& node : window->tvwGroup().Nodes()) {
    if (node.parentKey == "Root") factories.push_back(node.text);
  }
  EXPECT_EQ(factories, (std::vector<std::string>{"桃園廠", "台中廠"}));
  window->ClickNode("Root");
  EXPECT_EQ(window->lstEmpInfo().ListCount(),
            Count("SELECT COUNT(*) FROM PersInfo WHERE (Factory='桃園廠' AND Dept='品管部') OR "
                  "(Factory='台中廠' AND Dept='生產部')"));
}

// Without the rights to the tree's tables the window shows the database's reason.
TEST_P(SampleWindow, ATreeTableTheDatabaseRefusesIsNamed) {
  for (const char* table : {"UserInfo", "Dict_Pub"}) {
    const std::filesystem::path copy = app->Path() / (std::string(table) + ".db");
    std::filesystem::copy_file(folder_->Path() / "host.db", copy);
    db::OpenConnection("sqlite:" + copy.string(), false)
        ->Execute("DROP TABLE " + std::string(table));
    connection = db::OpenConnection(GetParam() == "odbc"
                                        ? "odbc:Driver=SQLite3;Database=" + copy.string() + ";"
                                        : "sqlite:" + copy.string());
    hostkit::RegisterHostComponents(connection);
    dialogs->boxes.clear();
    Show("admin");
    ASSERT_EQ(dialogs->boxes.size(), 1u) << table;
    EXPECT_NE(dialogs->boxes[0].text.find(table), std::string::npos) << dialogs->boxes[0].text;
    module->Window()->Unload();
  }
}

TEST_P(SampleWindow, SearchInLeaversModeFindsALeaver) {
  Show("admin", "dimAttenResult");
  auto window = module->Window();
  auto leaver = connection->Execute("SELECT EmpID, Employee FROM DimissionInfo ORDER BY EmpID");
  ASSERT_GT(leaver.RecordCount(), 0);
  const std::string number = leaver.Fields().Item("EmpID").Value().ToText();
  window->TypeInto("TxtEmpID", " " + number + " ");
  window->PressEnter("TxtEmpID");
  ASSERT_EQ(window->lstEmpInfo().ListCount(), 1);
  EXPECT_EQ(frame::EmployeeNumberOf(window->lstEmpInfo().Item(0)), number);
  EXPECT_EQ(window->StatusText(), "離職員工 人數：1");
  EXPECT_EQ(window->NodeCondition(), "");
}

TEST_P(SampleWindow, SettingsFileKeepsThePeriodAcrossWindows) {
  Show("admin");
  auto window = module->Window();
  window->SpinMonth(5);
  window->SetBeginDate(MakeDate(2024, 4, 26));
  window->SetEndDate(MakeDate(2024, 5, 25));
  window->Close();
  const std::string text = Settings();
  EXPECT_NE(text.find("[考勤月報表]"), std::string::npos) << text;
  EXPECT_NE(text.find("BeginDateFlag=-1"), std::string::npos) << text;
  EXPECT_NE(text.find("BeginDateValue=26"), std::string::npos) << text;
  EXPECT_NE(text.find("EndDateValue=25"), std::string::npos) << text;

  // A fresh library (module) reads the file again.
  module = std::make_unique<frame::PluginModule>(TestDeliverable(frame::DeliverableKind::Monthly));
  module->Context().Messages = &res::MonthlyMessages(res::kTraditional);
  module->Context().AppFolder = app->Path();
  module->Context().UserDialogs = dialogs;
  kq = std::make_unique<frame::KQ>(*module);
  Show("admin");
  window = module->Window();
  window->SpinMonth(6);
  EXPECT_EQ(FormatIsoDate(window->dtpBeginDate().Value()), "2024-05-26");
  EXPECT_EQ(FormatIsoDate(window->dtpEndDate().Value()), "2024-06-25");
}

INSTANTIATE_TEST_SUITE_P(Drivers, SampleWindow, ::testing::Values("sqlite", "odbc"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace tally::testing
