// The monthly confirm command on a window without a view: checks, template search and
// choice, output folder and name, the generator call and the status texts.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <regex>

#include "automation/calendar.h"
#include "frame/kq.h"
#include "frame/tallysheet_window.h"
#include "monthly/plugin/confirm_command.h"
#include "resources/message_table.h"
#include "tests/common/recording_dialogs.h"
#include "tests/common/scratch_folder.h"

namespace tally::monthly {
namespace {

namespace fs = std::filesystem;
using testing::RecordingDialogs;

struct GeneratorCall {
  std::vector<std::string> employeeIds;
  std::string templatePath;
  std::string outputPath;
  std::string resultTable;
  std::string statusDuringRun;
  MonthlyPeriod period;
};

const std::string& Text(int16_t number) {
  return res::MonthlyMessages(res::kTraditional).Text(number);
}

class ConfirmCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TALLY_UI_LANG", "1028", 1);
    fs::create_directories(app_ / "plugins");
    fs::create_directories(app_ / "Model");
    frame::Deliverable deliverable;
    deliverable.kind = frame::DeliverableKind::Monthly;
    deliverable.progId = "Tallymonth.KQ";
    deliverable.resourceKey = "Tallymonth";
    deliverable.messages = &res::MonthlyMessages;
    deliverable.isLeaversTable = &frame::MonthlyLeaversRule;
    module_ = std::make_unique<frame::PluginModule>(deliverable);
    module_->Context().AppFolder = app_;
    module_->Context().ResultTable = "AttenResult";
    dialogs_ = std::make_shared<RecordingDialogs>();
    module_->Context().UserDialogs = dialogs_;
    window_ = module_->Window();

    window_->TxtYear().SetText("2024");
    window_->TxtMonth().SetText("1");
    window_->dtpBeginDate().SetValue(MakeDate(2024, 1, 26));
    window_->dtpEndDate().SetValue(MakeDate(2024, 2, 25));
    window_->SetNodeCondition(" Factory='台北廠' ");
    for (const char* item : {"A00001     張一", "A00002     王二", "A00003     李三"}) {
      window_->lstEmpInfo().AddItem(item);
    }
  }

  void AddTemplate(const std::string& name) { std::ofstream(app_ / "Model" / name) << "x"; }
  void AddOutput(const std::string& name) {
    fs::create_directories(app_ / "Excel");
    std::ofstream(app_ / "Excel" / name) << "x";
  }
  std::vector<std::string> Files(const std::string& folder) const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(app_ / folder)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  // Runs the command with a generator that records its call and returns `result`.
  void Confirm(int16_t result = 3, std::string statusText = {}) {
    ConfirmMonthlyReport(
        *window_,
        [&, result, statusText](const MonthlyPeriod& period, const std::vector<std::string>& ids,
                                frame::ProgressBar&, const std::string& templatePath,
                                const std::string& outputPath, const std::string& table) {
          calls_.push_back({ids, templatePath, outputPath, table, window_->StatusText(), period});
          return MonthlyRunResult{result, statusText, {}};
        });
  }

  testing::ScratchFolder app_{"confirm"};
  std::unique_ptr<frame::PluginModule> module_;
  std::shared_ptr<RecordingDialogs> dialogs_;
  std::shared_ptr<frame::frmTallysheet> window_;
  std::vector<GeneratorCall> calls_;
};

TEST_F(ConfirmCommandTest, YearOrMonthNotANumberStopsWithMessage1023) {
  for (auto [year, month] :
       {std::pair{"", "1"}, std::pair{"2024", "x"}, std::pair{"二〇二四", "1"}}) {
    // The boxes are locked in the window; the program writes them here directly.
    try {
      window_->TxtYear().SetText(year);
      window_->TxtMonth().SetText(month);
    } catch (const Error&) {
      // The change reaction cannot make a date of it; the texts are set all the same.
    }
    AddTemplate("考勤月報表.xls");
    Confirm();
    EXPECT_EQ(window_->StatusText(), "請選擇年份與月份！") << year << "-" << month;
  }
  EXPECT_TRUE(calls_.empty());
  EXPECT_TRUE(dialogs_->boxes.empty());
}

TEST_F(ConfirmCommandTest, NothingSelectedAfterASearchStopsWithMessage1022AndFocus) {
  AddTemplate("考勤月報表.xls");
  window_->SetNodeCondition("");
  ASSERT_FALSE(window_->lstEmpInfo().HasFocus());
  Confirm();
  EXPECT_EQ(window_->StatusText(), "請選擇人員,再輸出考勤月報表！");
  EXPECT_TRUE(window_->lstEmpInfo().HasFocus());
  EXPECT_TRUE(calls_.empty());

  // A selection after the search is enough.
  window_->lstEmpInfo().SetSelection({1});
  Confirm();
  ASSERT_EQ(calls_.size(), 1u);
  EXPECT_EQ(calls_[0].employeeIds, std::vector<std::string>{"A00002"});
}

TEST_F(ConfirmCommandTest, EmptyListAfterANodeClickShowsMessage1034) {
  AddTemplate("考勤月報表.xls");
  window_->lstEmpInfo().Clear();
  Confirm();
  ASSERT_EQ(dialogs_->boxes.size(), 1u);
  EXPECT_EQ(dialogs_->boxes[0].text, "請選擇人員再進行輸出！");
  EXPECT_EQ(dialogs_->boxes[0].buttons, frame::Buttons::Ok);
  EXPECT_EQ(dialogs_->boxes[0].title, "Tallymonth");
  EXPECT_TRUE(calls_.empty());
  EXPECT_FALSE(fs::exists(app_ / "Excel")) << "stopped before the output folder";
}

TEST_F(ConfirmCommandTest, EmployeesAndPeriodHandedToTheGenerator) {
  AddTemplate("考勤月報表.xls");
  window_->TxtYear().SetText(" 2024 ");
  window_->dtpBeginDate().SetValue(MakeDate(2024, 1, 26));
  window_->dtpEndDate().SetValue(MakeDateTime(2024, 2, 25, 13, 0, 0));
  window_->lstEmpInfo().AddItem("B00009 no five blanks");
  Confirm();  // nothing selected, node list: every item
  ASSERT_EQ(calls_.size(), 1u);
  EXPECT_EQ(calls_[0].employeeIds, (std::vector<std::string>{"A00001", "A00002", "A00003", ""}));
  EXPECT_EQ(calls_[0].resultTable, "AttenResult");
  EXPECT_EQ(calls_[0].period.DayCount, 31);
  EXPECT_EQ(calls_[0].period.BeginDate, MakeDate(2024, 1, 26));
  EXPECT_EQ(calls_[0].period.YearText, "2024");
  EXPECT_EQ(calls_[0].period.MonthText, "1");

  window_->lstEmpInfo().SetSelection({2, 0});
  Confirm();
  ASSERT_EQ(calls_.size(), 2u);
  EXPECT_EQ(calls_[1].employeeIds, (std::vector<std::string>{"A00001", "A00003"}));
}

TEST_F(ConfirmCommandTest, NoTemplateShowsTheFolderAndMessage1024WithALineBreak) {
  AddTemplate("考勤匯總報表.xls");
  AddTemplate("考勤月報表.txt");
  Confirm();
  ASSERT_EQ(dialogs_->boxes.size(), 1u);
  const std::string expected = (app_ / "plugins").string() +
                               "/../Model 文件夾中沒有可用的模版文件，請先設計模版文件再輸出！\n\r"
                               "模版文件是以[考勤月報表]開頭的Excel文件，裏面有報表格式。";
  EXPECT_EQ(dialogs_->boxes[0].text, expected);
  EXPECT_EQ(dialogs_->boxes[0].title, "提示信息");
  EXPECT_TRUE(calls_.empty());
}

TEST_F(ConfirmCommandTest, OlderAttTemplatesAreRenamedAndUsed) {
  AddTemplate("Att_Standard.xls");
  AddTemplate("ATT_night_att_.xlsx");
  AddTemplate("Other.xls");
  dialogs_->answers.push_back("0");  // in name order the night template comes first
  Confirm();
  EXPECT_EQ(Files("Model"), (std::vector<std::string>{"Other.xls", "考勤月報表_Standard.xls",
                                                      "考勤月報表_night_考勤月報表_.xlsx"}));
  ASSERT_EQ(calls_.size(), 1u);
  EXPECT_EQ(calls_[0].templatePath,
            (app_ / "Model" / "考勤月報表_night_考勤月報表_.xlsx").string());
  EXPECT_TRUE(calls_[0].outputPath.ends_with(".xlsx"));
}

TEST_F(ConfirmCommandTest, RenamingOntoAnExistingNameIsRefusedAndNothingIsLost) {
  AddTemplate("Att_A.xls");
  AddTemplate("att_A.xls");
  Confirm();
  ASSERT_EQ(dialogs_->boxes.size(), 1u);
  EXPECT_TRUE(dialogs_->boxes[0].text.starts_with("58:")) << dialogs_->boxes[0].text;
  EXPECT_EQ(dialogs_->boxes[0].title, "提示信息");
  EXPECT_EQ(Files("Model").size(), 2u) << "no template overwritten";
  EXPECT_TRUE(calls_.empty());
}

TEST_F(ConfirmCommandTest, TemplateChoiceAnswers) {
  struct Case {
    std::optional<std::string> answer;
    std::optional<frame::Answer> reply;  // to question 1011, when it comes
    std::optional<std::string> used;     // nullopt: stopped with 1012
  };
  const std::vector<Case> cases = {
      {"0", {}, "考勤月報表A.xls"},
      {"1", {}, "考勤月報表b.xlsx"},
      {" 1 ", {}, "考勤月報表b.xlsx"},
      {"2", frame::Answer::No, std::nullopt},
      {"2", frame::Answer::Yes, "考勤月報表A.xls"},
      {"a", frame::Answer::Yes, "考勤月報表A.xls"},
      {"", frame::Answer::No, std::nullopt},
      {"-1", frame::Answer::No, std::nullopt},
      {std::nullopt, frame::Answer::Yes, "考勤月報表A.xls"},
  };
  AddTemplate("考勤月報表b.xlsx");
  AddTemplate("考勤月報表A.xls");
  for (const auto& c : cases) {
    const std::string label = c.answer ? "answer '" + *c.answer + "'" : "cancelled";
    dialogs_->boxes.clear();
    dialogs_->inputs.clear();
    calls_.clear();
    dialogs_->answers = {c.answer};
    dialogs_->replies.clear();
    if (c.reply) dialogs_->replies.push_back(*c.reply);
    Confirm();

    ASSERT_EQ(dialogs_->inputs.size(), 1u) << label;
    EXPECT_EQ(dialogs_->inputs[0].title, "選擇模版……");
    EXPECT_EQ(dialogs_->inputs[0].preset, "0");
    EXPECT_EQ(dialogs_->inputs[0].prompt,
              "系統檢測到有多個模版文件，請輸入數字鍵選擇模版：\n0，考勤月報表A."
              "xls\n1，考勤月報表b.xlsx");
    EXPECT_EQ(dialogs_->boxes.size(), c.reply ? 1u : 0u) << label;
    if (c.reply) {
      EXPECT_EQ(dialogs_->boxes[0].text, Text(1011));
      EXPECT_EQ(dialogs_->boxes[0].buttons, frame::Buttons::YesNo);
      EXPECT_EQ(dialogs_->boxes[0].title, "提示信息");
    }
    if (c.used) {
      ASSERT_EQ(calls_.size(), 1u) << label;
      EXPECT_EQ(fs::path(calls_[0].templatePath).filename().string(), *c.used) << label;
    } else {
      EXPECT_TRUE(calls_.empty()) << label;
      EXPECT_EQ(window_->StatusText(), "沒有選擇合適的模版，輸出被用戶中止") << label;
    }
  }
}

TEST_F(ConfirmCommandTest, TwelveTemplatesOfferTheFirstEleven) {
  for (int i = 0; i < 12; ++i) AddTemplate("考勤月報表" + std::string(1, char('a' + i)) + ".xls");
  dialogs_->answers.push_back("11");
  dialogs_->replies.push_back(frame::Answer::No);
  Confirm();
  ASSERT_EQ(dialogs_->inputs.size(), 1u);
  const std::string& prompt = dialogs_->inputs[0].prompt;
  EXPECT_NE(prompt.find("\n10，考勤月報表k.xls"), std::string::npos);
  EXPECT_EQ(prompt.find("考勤月報表l.xls"), std::string::npos);
  EXPECT_EQ(prompt.find("\n11，"), std::string::npos);
  EXPECT_EQ(window_->StatusText(), "沒有選擇合適的模版，輸出被用戶中止") << "11 is not offered";

  dialogs_->answers.push_back("10");
  Confirm();
  ASSERT_EQ(calls_.size(), 1u);
  EXPECT_TRUE(calls_[0].templatePath.ends_with("考勤月報表k.xls"));
}

TEST_F(ConfirmCommandTest, EarlierOutputsAreDeletedAndOtherFilesKept) {
  AddTemplate("考勤月報表.xls");
  AddOutput("考勤月報表_20240101000000_3.xls");
  AddOutput("考勤月報表_20240101000000_3.XLSX");
  AddOutput("考勤匯總報表_20240101000000_3.xls");
  AddOutput("notes.txt");
  AddOutput("月報表.xls");
  Confirm();
  EXPECT_EQ(Files("Excel"), (std::vector<std::string>{"notes.txt", "月報表.xls",
                                                      "考勤匯總報表_20240101000000_3.xls"}));
}

TEST_F(ConfirmCommandTest, MissingOutputFolderIsCreated) {
  AddTemplate("考勤月報表.xls");
  Confirm();
  EXPECT_TRUE(fs::is_directory(app_ / "Excel"));
  ASSERT_EQ(calls_.size(), 1u);
  EXPECT_EQ(fs::path(calls_[0].outputPath).parent_path(), app_ / "Excel");
}

TEST_F(ConfirmCommandTest, OutputNameCarriesDateTimeAndTheNumberSent) {
  AddTemplate("考勤月報表_標準.xls");
  const Date before = Now();
  Confirm(/*result=*/2);
  const Date after = Now();
  ASSERT_EQ(calls_.size(), 1u);
  const std::string name = fs::path(calls_[0].outputPath).filename().string();
  std::smatch match;
  ASSERT_TRUE(std::regex_match(name, match, std::regex("考勤月報表_(\\d{14})_3\\.xls"))) << name;
  const std::string stamp = match[1];
  EXPECT_GE(stamp, FormatStamp(before));
  EXPECT_LE(stamp, FormatStamp(after));
  // The number sent is 3; the status counts the blocks written.
  EXPECT_EQ(window_->StatusText(), "考勤月報表輸出成功！本次共輸出人數：2");
}

TEST_F(ConfirmCommandTest, StatusWhileRunningAndAfterwards) {
  AddTemplate("考勤月報表.xls");
  struct Case {
    int16_t result;
    std::string statusText;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {3, "", "考勤月報表輸出成功！本次共輸出人數：3"},
      {0, "", "考勤月報表輸出成功！本次共輸出人數：0"},
      {-1, "", "考勤月報表輸出失敗！"},
      {-1, "沒有紀錄可輸出！", "沒有紀錄可輸出！"},
  };
  for (const auto& c : cases) {
    calls_.clear();
    Confirm(c.result, c.statusText);
    ASSERT_EQ(calls_.size(), 1u);
    EXPECT_EQ(calls_[0].statusDuringRun, "您已選取[3]人的信息進行輸出，正在處理中……");
    EXPECT_EQ(window_->StatusText(), c.expected);
  }
}

}  // namespace
}  // namespace tally::monthly
