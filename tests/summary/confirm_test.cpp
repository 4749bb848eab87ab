// The summary confirm command on the real window: checks, both ways of restricting the report,
// folders, the renaming of older templates, the choice, the output name and the outcome.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <regex>

#include "summary/plugin/confirm_command.h"
#include "summary/plugin/field_exists.h"
#include "tests/common/file_bytes.h"
#include "tests/summary/report_reader.h"
#include "tests/summary/window_fixture.h"

namespace tally::summary {
namespace {

namespace fs = std::filesystem;
using testing::SummaryWindowTest;

class ConfirmTest : public SummaryWindowTest {
 protected:
  void PutTemplate(const std::string& name, const std::string& sample = "考勤匯總報表.xlsx") {
    fs::copy_file(testing::SampleTemplate(sample), app.Path() / "Model" / name,
                  fs::copy_options::overwrite_existing);
  }
  void Touch(const std::string& folder, const std::string& name) {
    fs::create_directories(app.Path() / folder);
    std::ofstream(app.Path() / folder / name) << "x";
  }
  // Every text the first status panel showed, in order.
  std::vector<std::string>& Watch(summary::SummaryForm& window) {
    window.SetStatusListener([this](const std::string& text) { statuses.push_back(text); });
    window.SetReportListener(
        [this](int32_t result, const std::string& path) { reports.emplace_back(result, path); });
    return statuses;
  }
  int SummaryRowsOf(const std::string& table, const std::string& where) {
    return Count("select count(*) from " + table + " where Yea='2024' and Mon='03' and " + where);
  }

  std::vector<std::string> statuses;
  std::vector<std::pair<int32_t, std::string>> reports;
};

TEST_F(ConfirmTest, RefusesWithoutPeriodOrSelection) {
  auto& window = Open();
  window.TxtMonth().SetText("三");
  window.Confirm();
  EXPECT_EQ(window.StatusText(), Msg(1023));

  window.TxtMonth().SetText("3");
  window.TypeInto("TxtEmpID", "A0000");
  window.PressEnter("TxtEmpID");  // a search: NodeCondition empty
  ASSERT_GT(window.lstEmpInfo().ListCount(), 0);
  window.lstEmpInfo().SetFocus(false);
  window.Confirm();
  EXPECT_EQ(window.StatusText(), Msg(1022));
  EXPECT_TRUE(window.lstEmpInfo().HasFocus());
  EXPECT_TRUE(Files("Excel").empty());
}

TEST_F(ConfirmTest, EmptyListWithANodeConditionIsRefusedInABox) {
  PutTemplate("考勤匯總報表.xlsx");
  auto& window = Open("考勤匯總報表", "AttenSum", MakeDate(2024, 3, 1), "guest");
  window.ClickNode("Root");  // guest sees nobody
  ASSERT_EQ(window.lstEmpInfo().ListCount(), 0);
  window.Confirm();
  ASSERT_EQ(dialogs->boxes.size(), 1u);
  EXPECT_EQ(dialogs->boxes[0].text, Msg(1022));
  EXPECT_EQ(dialogs->boxes[0].title, Msg(101));
}

// A table with EmpID: nothing selected after a node click exports every listed employee, and
// a second confirmation does the same.
TEST_F(ConfirmTest, EmployeeNumbersRestrictATableWithEmpID) {
  PutTemplate("考勤匯總報表.xlsx");
  Touch("Excel", "考勤匯總報表_20200101000000_3.xlsx");  // an earlier output of this title
  Touch("Excel", "考勤月報表_20200101000000_3.xls");     // another report's output
  auto& window = Open();
  Watch(window);
  window.ClickNode("Root.0.0");  // 台北廠 / 生產部
  const int listed = window.lstEmpInfo().ListCount();
  ASSERT_GT(listed, 0);
  const int rows = SummaryRowsOf("AttenSum", "Factory='台北廠' and Dept='生產部'");
  statuses.clear();
  window.Confirm();
  ASSERT_EQ(reports.size(), 1u) << (dialogs->boxes.empty() ? "" : dialogs->boxes[0].text);
  EXPECT_EQ(reports[0].first, rows);
  ASSERT_EQ(statuses.size(), 3u);
  EXPECT_EQ(statuses[0], "");
  EXPECT_EQ(statuses[1], "您已選取[" + std::to_string(listed) + "]人的資訊進行輸出，正在處理中……");
  EXPECT_EQ(statuses[2], Msg(1013) + std::to_string(rows));

  // The output name: title, date and time, the number of employees sent, the template's type.
  const std::regex name("考勤匯總報表_20[0-9]{12}_" + std::to_string(listed) + "\\.xlsx");
  const fs::path output = reports[0].second;
  EXPECT_TRUE(std::regex_match(output.filename().string(), name)) << output;
  std::vector<std::string> kept{"考勤月報表_20200101000000_3.xls", output.filename().string()};
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(Files("Excel"), kept);
  const auto book = testing::ReadReport(output);
  EXPECT_EQ(book.active, "考勤匯總報表");
  EXPECT_EQ(book.Text("考勤匯總報表", "B1"), "2024年03月考勤匯總報表");

  reports.clear();
  window.Confirm();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].first, rows);
}

// A table without EmpID but with WageType: the node's condition and the wage type decide;
// three selected of the listed make no difference; the count is the whole list.
TEST_F(ConfirmTest, NodeConditionAndWageTypeRestrictATableWithoutEmpID) {
  PutTemplate("部門薪資匯總表.xlsx", "部門薪資匯總表.xlsx");
  auto& window = Open("部門薪資匯總表", "DeptPaySum");
  Watch(window);
  window.ClickNode("Root.1");  // 桃園廠
  const int listed = window.lstEmpInfo().ListCount();
  ASSERT_GE(listed, 4);
  window.ChooseEntry("CmbWageType", "月薪");
  window.SelectItems({0, 2, 3});
  window.Confirm();
  const int rows = SummaryRowsOf("DeptPaySum", "Factory='桃園廠' and WageType='月薪'");
  ASSERT_GT(rows, 0);
  ASSERT_EQ(reports.size(), 1u) << (dialogs->boxes.empty() ? "" : dialogs->boxes[0].text);
  EXPECT_EQ(reports[0].first, rows);
  EXPECT_NE(statuses.back().find(Msg(1013)), std::string::npos);
  EXPECT_TRUE(std::regex_match(
      fs::path(reports[0].second).filename().string(),
      std::regex("部門薪資匯總表_[0-9]{14}_" + std::to_string(listed) + "\\.xlsx")));
  const auto restriction = RestrictionFor(window);
  EXPECT_FALSE(restriction.ByEmployees);
  EXPECT_EQ(restriction.Condition, " Factory='桃園廠'  and WageType='月薪' ");
  EXPECT_TRUE(restriction.EmployeeIds.empty());
  EXPECT_EQ(restriction.Count, listed);

  window.SelectNone();
  reports.clear();
  window.Confirm();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].first, rows);

  // The empty entry still adds the clause, which matches only an empty wage type.
  window.ChooseEntry("CmbWageType", "");
  EXPECT_EQ(RestrictionFor(window).Condition, " Factory='桃園廠'  and WageType='' ");
  reports.clear();
  window.Confirm();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].first, -1);
  EXPECT_EQ(window.StatusText(), Msg(1035));
}

TEST_F(ConfirmTest, ATableUnknownToTheCatalogueTakesTheNodeConditionAlone) {
  auto& window = Open("考勤匯總報表", "NoSuchTable");
  window.ClickNode("Root.2");
  window.ChooseEntry("CmbWageType", "日薪");
  const auto restriction = RestrictionFor(window);
  EXPECT_FALSE(restriction.ByEmployees);
  EXPECT_EQ(restriction.Condition, " Factory='台中廠' ");
}

// A catalogue that cannot be read counts as a table without employee numbers.
TEST_F(ConfirmTest, AFailingCatalogueQueryMeansNoEmployeeNumbers) {
  const auto file = app.Path() / "empty.db";
  db::OpenConnection("sqlite:" + file.string(), false)->Execute("CREATE TABLE Other (x)");
  auto broken = db::OpenConnection("sqlite:" + file.string());
  EXPECT_FALSE(FieldExists(*broken, "EmpID", "AttenSum"));
  EXPECT_TRUE(FieldExists(*connection, "EmpID", "AttenSum"));
  EXPECT_TRUE(FieldExists(*connection, "WageType", "DeptPaySum"));
  EXPECT_FALSE(FieldExists(*connection, "EmpID", "DeptPaySum"));
  EXPECT_FALSE(FieldExists(*connection, "EmpID", "Atten'Sum"));
}

// A lock held elsewhere is no table without employee numbers: the confirm command says so
// once and writes nothing.
TEST_F(ConfirmTest, ALockedDatabaseIsReportedOnceAsALock) {
  const auto file = app.Path() / "host.db";
  fs::copy_file(testing::SampleDatabase(), file);
  UseConnection(db::OpenConnection("sqlite:" + file.string()));
  PutTemplate("考勤匯總報表.xlsx", "考勤匯總報表.xlsx");
  auto& window = Open();
  window.ClickNode("Root.0.0");
  auto writer = db::OpenConnection("sqlite:" + file.string(), false);
  writer->Execute("BEGIN EXCLUSIVE");
  window.Confirm();
  writer->Execute("ROLLBACK");
  ASSERT_EQ(dialogs->boxes.size(), 1u);
  EXPECT_NE(dialogs->boxes[0].text.find("database is locked: another connection holds a lock"),
            std::string::npos)
      << dialogs->boxes[0].text;
  EXPECT_TRUE(Files("Excel").empty());
}

TEST_F(ConfirmTest, WageReportRenamesItsOlderTemplatesAndOffersThem) {
  PutTemplate("ReportPay_A.xlsx", "工資明細報表.xlsx");
  PutTemplate("reportpay_B.xls", "工資明細報表.xls");
  auto& window = Open("工資明細報表", "PayDetail");
  window.ClickNode("Root.0.1");
  dialogs->answers.push_back("1");
  window.Confirm();
  EXPECT_EQ(Files("Model"),
            (std::vector<std::string>{"工資明細報表_A.xlsx", "工資明細報表_B.xls"}));
  ASSERT_EQ(dialogs->inputs.size(), 1u);
  EXPECT_EQ(dialogs->inputs[0].title, Msg(1021));
  EXPECT_EQ(dialogs->inputs[0].preset, "0");
  EXPECT_EQ(dialogs->inputs[0].prompt,
            Msg(1020) + "\n0，工資明細報表_A.xlsx\n1，工資明細報表_B.xls");
  // The second template was used: an .xls output.
  EXPECT_NE(window.StatusText().find(Msg(1013)), std::string::npos) << window.StatusText();
  const auto outputs = Files("Excel");
  ASSERT_EQ(outputs.size(), 1u);
  EXPECT_EQ(fs::path(outputs[0]).extension(), ".xls");
}

TEST_F(ConfirmTest, OtherTitlesLeaveReportPayTemplatesAndSayThereIsNone) {
  PutTemplate("ReportPay_A.xlsx", "工資明細報表.xlsx");
  Touch("Excel", "考勤匯總報表_old.xls");
  auto& window = Open();
  window.ClickNode("Root.0");
  window.Confirm();
  EXPECT_EQ(Files("Model"), std::vector<std::string>{"ReportPay_A.xlsx"});
  ASSERT_EQ(dialogs->boxes.size(), 1u);
  const std::string expected =
      (app.Path() / "plugins").string() +
      "/../Model "
      "文件夾中沒有可用的模版文件，請先設計模版文件再輸出！\n\r模版文件是以\"考勤匯總報表\""
      "開頭的Excel文件，裏面有報表格式。";
  EXPECT_EQ(dialogs->boxes[0].text, expected);
  EXPECT_EQ(dialogs->boxes[0].title, Msg(101));
  // The earlier output was deleted all the same.
  EXPECT_TRUE(Files("Excel").empty());
}

TEST_F(ConfirmTest, AttendanceTitlesRenameReportAttTemplates) {
  PutTemplate("ReportAtt_2023.xlsx");
  auto& window = Open();
  window.ClickNode("Root.0.0");
  window.Confirm();
  EXPECT_EQ(Files("Model"), std::vector<std::string>{"考勤匯總報表_2023.xlsx"});
  EXPECT_TRUE(dialogs->inputs.empty());
  EXPECT_NE(window.StatusText().find(Msg(1013)), std::string::npos) << window.StatusText();
}

// A failure inside the command ends it in its guard: number, ":", text, titled 101.
TEST_F(ConfirmTest, AFailingRenameEndsInTheCommandsGuard) {
  PutTemplate("ReportAtt_A.xlsx");
  fs::create_directories(app.Path() / "Model" / "考勤匯總報表_A.xlsx");  // the new name is taken
  auto& window = Open();
  window.ClickNode("Root.0.0");
  window.Confirm();
  ASSERT_EQ(dialogs->boxes.size(), 1u);
  EXPECT_EQ(dialogs->boxes[0].text.substr(0, 3), "58:") << dialogs->boxes[0].text;
  EXPECT_EQ(dialogs->boxes[0].title, Msg(101));
  EXPECT_EQ(window.StatusText(), "");  // emptied at the start, then kept
  EXPECT_TRUE(fs::exists(app.Path() / "Model" / "ReportAtt_A.xlsx"));
}

TEST_F(ConfirmTest, DecliningAnInvalidChoiceStopsTheExport) {
  PutTemplate("考勤匯總報表_A.xlsx");
  PutTemplate("考勤匯總報表_B.xlsx");
  auto& window = Open();
  window.ClickNode("Root.0.0");
  dialogs->answers.push_back("2");
  dialogs->replies.push_back(frame::Answer::No);
  window.Confirm();
  ASSERT_EQ(dialogs->boxes.size(), 1u);
  EXPECT_EQ(dialogs->boxes[0].text, Msg(1011));
  EXPECT_EQ(dialogs->boxes[0].buttons, frame::Buttons::YesNo);
  EXPECT_EQ(window.StatusText(), Msg(1012));
  EXPECT_TRUE(Files("Excel").empty());
}

// Titles that would name files outside Model and Excel, or widen their patterns, are refused
// before anything is deleted or renamed.
// A title that cannot name the report sheet ([ ], too long) is refused the same way, before
// a report file exists; no refused title leaves a section in the settings file.
TEST_F(ConfirmTest, TitlesThatCannotNameFilesAreRefused) {
  for (const std::string title :
       {"../考勤", "考勤/匯總", "*", "考勤?", "考勤[2024]", "考勤]",
        "考勤匯總報表考勤匯總報表考勤匯總報表考勤匯總報表考勤匯總報表考勤"}) {
    SCOPED_TRACE(title);
    module.reset();
    dialogs->boxes.clear();
    PutTemplate("ReportAtt_2023.xlsx");
    Touch("Excel", "考勤匯總報表_keep.xls");
    auto& window = Open(title);
    window.ClickNode("Root.0");
    window.Confirm();
    ASSERT_EQ(dialogs->boxes.size(), 1u);
    EXPECT_NE(dialogs->boxes[0].text.find("報表標題「" + title + "」"), std::string::npos)
        << dialogs->boxes[0].text;
    EXPECT_EQ(Files("Excel"), std::vector<std::string>{"考勤匯總報表_keep.xls"});
    EXPECT_EQ(Files("Model"), std::vector<std::string>{"ReportAtt_2023.xlsx"});
    window.Close();
    EXPECT_EQ(testing::FileBytes(Settings()).find(title), std::string::npos)
        << testing::FileBytes(Settings());
  }
}

TEST_F(ConfirmTest, MissingExcelFolderIsCreated) {
  PutTemplate("考勤匯總報表.xls", "考勤匯總報表.xls");
  fs::remove_all(app.Path() / "Excel");
  auto& window = Open();
  window.ClickNode("Root.0.0");
  window.Confirm();
  EXPECT_NE(window.StatusText().find(Msg(1013)), std::string::npos) << window.StatusText();
  ASSERT_EQ(Files("Excel").size(), 1u);
  EXPECT_EQ(fs::path(Files("Excel")[0]).extension(), ".xls");
}

}  // namespace
}  // namespace tally::summary
