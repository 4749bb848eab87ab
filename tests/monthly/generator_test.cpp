// GenerateMonthlyReport end to end on the sample database and templates, and every way it
// refuses a template or fails, as the user sees it through the dialogs.

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <new>
#include <regex>
#include <string>
#include <tuple>
#include <vector>

#include "database/connection.h"
#include "resources/message_table.h"
#include "spreadsheet/application.h"
#include "spreadsheet/codec.h"
#include "spreadsheet/workbook.h"
#include "template/template_format.h"
#include "tests/common/damaged_templates.h"
#include "tests/common/file_bytes.h"
#include "tests/common/kept_tokens.h"
#include "tests/common/shell_command.h"
#include "tests/monthly/monthly_run.h"

namespace tally::testing {
namespace {

const char* kPeriodEmployees =
    "select distinct EmpID from AttenResult where Factory = '台北廠' and WkDate between "
    "'2024-01-26' and '2024-02-25' order by EmpID limit 2";

const res::MessageTable& Traditional() {
  return res::MonthlyMessages(res::kTraditional);
}

std::string TwoLines(int16_t first, int16_t second) {
  return Traditional().Text(first) + "\n" + Traditional().Text(second);
}

// Reads a cell of a saved workbook through the engine.
class SavedBook {
 public:
  explicit SavedBook(const std::filesystem::path& path)
      : app_(std::make_shared<sheet::Application>()), book_(&app_->Open(path)) {}
  sheet::Worksheet& Sheet(int32_t index) { return book_->Sheet(index); }
  sheet::Workbook& Book() { return *book_; }
  std::string Text(int32_t sheet, int32_t row, int32_t column) {
    return Sheet(sheet).Cells(row, column).Value().ToText();
  }

 private:
  std::shared_ptr<sheet::Application> app_;
  sheet::Workbook* book_;
};

class MonthlyEndToEnd : public ::testing::TestWithParam<std::string> {};

TEST_P(MonthlyEndToEnd, TwoEmployeesFromTwentySixthOfJanuaryToTwentyFifthOfFebruary) {
  ScratchFolder folder;
  MonthlyRun run(folder);
  const std::vector<std::string> ids = run.Column(kPeriodEmployees);
  ASSERT_EQ(ids.size(), 2u);
  // A weekday whose values are 0, NULL and a midnight punch: those cells stay empty.
  run.Change(
      "update AttenResult set WorkHours = 0, OTHours = NULL, OnDuty2 = '00:00', "
      "LateMins = 0 where EmpID = '" +
      ids[0] + "' and WkDate = '2024-01-29'");

  const std::string output = "考勤月報表_20240131093005_2" + GetParam();
  EXPECT_EQ(run.Generate(ids, SampleTemplate(GetParam()), output), 2);
  for (const ShownBox& box : run.Dialogs().boxes) ADD_FAILURE() << "box: " << box.text;
  EXPECT_EQ(run.Module().StatusText(), "");

  const std::string rows =
      run.Column("select count(*) from AttenResult where EmpID in ('" + ids[0] + "','" + ids[1] +
                 "') and WkDate between '2024-01-26' and '2024-02-25'")[0];
  EXPECT_EQ(run.Progress().Max(), std::stoi(rows) + 1);
  EXPECT_EQ(run.Progress().Value(), std::stoi(rows));
  EXPECT_FALSE(run.Progress().Visible());
  // The exchanged rest days of every day row come from one statement; the report check below
  // holds the remark texts against the table.
  EXPECT_EQ(run.StatementsWith("Ex_Rest"), 1u);
  ASSERT_NE(run.Column("select count(*) from Ex_Rest where EmpID in ('" + ids[0] + "','" + ids[1] +
                       "') and WorkDate between '2024-01-26' and '2024-02-25'")[0],
            "0");

  // 29 January is the fourth day row, row 7: 0, NULL and 00:00 show empty, the punch beside
  // them does not.
  SavedBook book(run.Output(output));
  for (int32_t column : {4, 8, 9, 10}) EXPECT_EQ(book.Text(1, 7, column), "") << column;
  EXPECT_NE(book.Text(1, 7, 2), "");
  EXPECT_EQ(book.Text(1, 7, 1), "1月29日");

  std::string report;
  EXPECT_EQ(
      RunReportCheck(run.Output(output), run.Database(), "2024-01-26", "2024-02-25", ids, &report),
      0)
      << report;

  // The check can fail: one wrong value in a copy is found and named.
  if (GetParam() == ".xlsx") {
    book.Sheet(1).Cells(7, 8).SetValue(Variant(99.0));
    book.Book().SaveAs(run.Output("wrong.xlsx"));
    report.clear();
    EXPECT_EQ(RunReportCheck(run.Output("wrong.xlsx"), run.Database(), "2024-01-26", "2024-02-25",
                             ids, &report),
              1);
    EXPECT_NE(report.find("H7"), std::string::npos) << report;
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, MonthlyEndToEnd, ::testing::Values(".xlsx", ".xls"),
                         [](const auto& info) { return info.param.substr(1); });

TEST(MonthlyRun, ThroughOdbcTheReportIsTheSame) {
  ScratchFolder folder;
  MonthlyRun run(folder, 24, res::kTraditional, true);
  const std::vector<std::string> ids = run.Column(kPeriodEmployees);
  ASSERT_EQ(ids.size(), 2u);
  ASSERT_EQ(run.Generate(ids, SampleTemplate(".xlsx"), "odbc.xlsx"), 2);
  for (const ShownBox& box : run.Dialogs().boxes) ADD_FAILURE() << "box: " << box.text;
  std::string report;
  EXPECT_EQ(RunReportCheck(run.Output("odbc.xlsx"), run.Database(), "2024-01-26", "2024-02-25", ids,
                           &report),
            0)
      << report;
}

TEST(MonthlyRun, OneDayPeriodPutsTheTotalsRowRightBelowTheDay) {
  ScratchFolder folder;
  MonthlyRun run(folder);
  const std::vector<std::string> ids = run.Column(kPeriodEmployees);
  run.SetPeriod("2024-01-29", "2024-01-29", "2024", "1");
  ASSERT_EQ(run.Generate(ids, SampleTemplate(".xlsx"), "one_day.xlsx"), 2);

  SavedBook book(run.Output("one_day.xlsx"));
  EXPECT_EQ(book.Sheet(1).Name(), "考勤月報表");
  EXPECT_EQ(book.Text(1, 4, 1), "1月29日");
  EXPECT_EQ(book.Sheet(1).Cells(5, 8).Formula(), "=Sum($H4:$H4)");
  // Block of 6 rows: the second employee's header is in row 8.
  EXPECT_EQ(book.Text(1, 8, 2), ids[1]);
  EXPECT_EQ(book.Sheet(1).Cells(11, 13).Formula(), "=Sum($M10:$M10)");
  EXPECT_EQ(book.Sheet(1).PageSetup().PrintArea(), "$A$1:$M$12");
}

TEST(MonthlyRun, PreviewAfterRunSavesTheFilledReportWithItsPageSettings) {
  ScratchFolder folder;
  MonthlyRun run(folder);
  const std::vector<std::string> ids = run.Column(kPeriodEmployees);
  for (const std::string extension : {".xlsx", ".xls"}) {
    const std::string output = "preview" + extension;
    ASSERT_EQ(run.Generate(ids, Fixture("preview_on" + extension), output), 2) << extension;
    SavedBook book(run.Output(output));
    EXPECT_EQ(book.Text(1, 2, 2), ids[0]);
    EXPECT_EQ(book.Text(1, 38, 2), ids[1]);
    EXPECT_EQ(book.Sheet(1).PageSetup().Orientation(), sheet::kLandscape);
    EXPECT_EQ(book.Sheet(1).PageSetup().PaperSize(), sheet::kPaperA4);
    EXPECT_EQ(book.Sheet(1).HPageBreaks(), (std::vector<int32_t>{37}));
  }
  EXPECT_TRUE(run.Dialogs().boxes.empty());
}

// With a display the saved report goes to the viewer; a viewer that fails leaves the report
// saved and counted, and the user is told where it is.
TEST(MonthlyRun, TheFinishedReportGoesToTheViewer) {
  ScratchFolder folder;
  MonthlyRun run(folder);
  const std::vector<std::string> ids = run.Column(kPeriodEmployees);
  struct Case {
    const char* name;
    int exitCode;
  };
  for (const Case c : {Case{"viewer-ok", 0}, Case{"viewer-fails", 4}}) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path viewer = folder.Path() / c.name;
    const std::filesystem::path record = folder.Path() / (std::string(c.name) + ".arg");
    std::ofstream(viewer) << "#!/bin/sh\necho \"$1\" > \"" << record.string() << "\"\nexit "
                          << c.exitCode << "\n";
    std::filesystem::permissions(viewer, std::filesystem::perms::owner_all);
    setenv("TALLY_VIEWER", viewer.c_str(), 1);
    setenv("DISPLAY", ":97", 1);
    run.Dialogs().boxes.clear();
    const std::string output = std::string(c.name) + ".xlsx";
    const int16_t result = run.Generate(ids, SampleTemplate(".xlsx"), output);
    unsetenv("TALLY_VIEWER");
    unsetenv("DISPLAY");

    EXPECT_EQ(result, 2);
    std::ifstream recorded(record);
    std::string argument;
    std::getline(recorded, argument);
    EXPECT_EQ(std::filesystem::path(argument).filename(), output);
    SavedBook book(run.Output(output));
    EXPECT_EQ(book.Text(1, 2, 2), ids[0]);  // the filled report, not the template copy
    if (c.exitCode == 0) {
      EXPECT_TRUE(run.Dialogs().boxes.empty());
    } else {
      ASSERT_EQ(run.Dialogs().boxes.size(), 1u);
      const ShownBox& box = run.Dialogs().boxes[0];
      EXPECT_NE(box.text.find("報表已儲存："), std::string::npos) << box.text;
      EXPECT_NE(box.text.find(output), std::string::npos) << box.text;
      EXPECT_EQ(box.buttons, frame::Buttons::Ok);
      EXPECT_EQ(box.title, Traditional().Text(101));
    }
  }
}

TEST(MonthlyRun, FailureWhileFillingKeepsTheProgressBarAndLeavesTheUnfilledCopy) {
  ScratchFolder folder;
  MonthlyRun run(folder);
  run.Change("drop table Ex_Rest");  // the exchanged-rest-day query of the remarks now fails
  EXPECT_EQ(run.Generate(run.Column(kPeriodEmployees), SampleTemplate(".xlsx"), "out.xlsx"), -1);
  ASSERT_EQ(run.Dialogs().boxes.size(), 1u);
  EXPECT_NE(run.Dialogs().boxes[0].text.find("Ex_Rest"), std::string::npos)
      << run.Dialogs().boxes[0].text;
  EXPECT_EQ(run.Dialogs().boxes[0].buttons, frame::Buttons::OkCancel);
  EXPECT_TRUE(run.Progress().Visible());
  EXPECT_GT(run.Progress().Value(), 0);
  EXPECT_TRUE(SameBytes(run.Output("out.xlsx"), SampleTemplate(".xlsx")));
}

TEST(MonthlyRun, FortyFiveDayPeriodGivesFortyFiveDayRows) {
  ScratchFolder folder;
  MonthlyRun run(folder);
  const std::vector<std::string> ids = run.Column(kPeriodEmployees);
  run.SetPeriod("2024-01-01", "2024-02-14", "2024", "1");
  ASSERT_EQ(run.Generate(ids, SampleTemplate(".xls"), "long.xls"), 2);
  SavedBook book(run.Output("long.xls"));
  EXPECT_EQ(book.Text(1, 4, 1), "1月1日");
  EXPECT_EQ(book.Text(1, 48, 1), "2月14日");
  // .xls keeps formulas as tokens: they read back in the spreadsheet's own spelling.
  EXPECT_EQ(book.Sheet(1).Cells(49, 13).Formula(), "=SUM($M4:$M48)");
  EXPECT_EQ(book.Text(1, 52, 2), ids[1]);  // blocks of 50 rows
  EXPECT_EQ(book.Sheet(1).PageSetup().PrintArea(), "$A$1:$M$100");
}

// Removes the output folder when the last attendance row is written, so that the save at the
// hand-over has nowhere to go.
class FolderRemovingProgress : public RecordingProgressBar {
 public:
  explicit FolderRemovingProgress(std::filesystem::path folder) : folder_(std::move(folder)) {}
  void SetValue(int32_t value) override {
    RecordingProgressBar::SetValue(value);
    if (value == Max() - 1) std::filesystem::remove_all(folder_);
  }

 private:
  std::filesystem::path folder_;
};

TEST(MonthlyRun, AReportThatCannotBeSavedIsAFailureNotASuccess) {
  ScratchFolder folder;
  MonthlyRun run(folder);
  const std::filesystem::path excel = folder / "Excel";
  std::filesystem::create_directories(excel);
  FolderRemovingProgress progress(excel);
  EXPECT_EQ(run.Module().GenerateMonthlyReport(run.Column(kPeriodEmployees), progress,
                                               SampleTemplate(".xlsx").string(),
                                               (excel / "out.xlsx").string(), "AttenResult"),
            -1);
  ASSERT_EQ(run.Dialogs().boxes.size(), 1u);
  EXPECT_EQ(run.Dialogs().boxes[0].buttons, frame::Buttons::OkCancel);
  EXPECT_TRUE(std::regex_match(run.Dialogs().boxes[0].text,
                               std::regex("-?[0-9]+:.+", std::regex::extended)))
      << run.Dialogs().boxes[0].text;
}

// ---- Refused templates -------------------------------------------------------------------------

const char* const kNoReference =
    "模版沒有行基準點標誌，無法輸出。\n行基準點標誌是：A 欄中行結束標誌之上的'行基準點'幾個字，"
    "日欄位寫在它那一行。";
const char* const kNoEmployeeField =
    "模版沒有對應 EmpID 的表頭欄位（例如 [工號]），無法輸出。\n報表按 EmpID 分塊：行基準點之上"
    "須有一個欄位，其標題在欄位目錄 TableInfo 中對應 EmpID。";
const char* const kBadTotal =
    "模版的合計儲存格 C6 {ZZZZ} 沒有指向此格式可用的欄（A 到 {LAST}），無法輸出。\n"
    "合計儲存格的大括號內須是一個欄字母，例如 {J}。";

struct Refusal {
  std::string fixture;
  std::vector<std::string> boxes;
};

void PrintTo(const Refusal& refusal, std::ostream* out) {
  *out << refusal.fixture;
}

class MonthlyRefusal : public ::testing::TestWithParam<std::tuple<Refusal, std::string>> {};

TEST_P(MonthlyRefusal, ShowsTheMessagesSavesTheCopyAndReturnsMinusOne) {
  const auto& [refusal, extension] = GetParam();
  ScratchFolder folder;
  MonthlyRun run(folder);
  const std::string output = "out" + extension;
  EXPECT_EQ(
      run.Generate(run.Column(kPeriodEmployees), Fixture(refusal.fixture + extension), output), -1);
  ASSERT_EQ(run.Dialogs().boxes.size(), refusal.boxes.size());
  for (size_t i = 0; i < refusal.boxes.size(); ++i) {
    const ShownBox& box = run.Dialogs().boxes[i];
    // The last column a total may name is the format's.
    std::string expected = refusal.boxes[i];
    if (const size_t at = expected.find("{LAST}"); at != std::string::npos) {
      expected.replace(at, 6, extension == ".xls" ? "IV" : "XFD");
    }
    EXPECT_EQ(box.text, expected);
    EXPECT_EQ(box.title, "提示信息");
    EXPECT_EQ(box.buttons, frame::Buttons::Ok);
  }
  EXPECT_EQ(run.Module().StatusText(), "");
  EXPECT_TRUE(std::filesystem::exists(run.Output(output)));
  EXPECT_FALSE(run.Progress().Visible());
}

INSTANTIATE_TEST_SUITE_P(
    Templates, MonthlyRefusal,
    ::testing::Combine(::testing::Values(Refusal{"no_row_end", {TwoLines(1026, 1027)}},
                                         Refusal{"no_column_end", {TwoLines(1028, 1029)}},
                                         Refusal{"end_in_a1",
                                                 {TwoLines(1026, 1027), TwoLines(1028, 1029)}},
                                         Refusal{"no_field", {TwoLines(1030, 1031)}},
                                         // Templates the run could only fail with.
                                         Refusal{"no_reference", {kNoReference}},
                                         Refusal{"no_employee_field", {kNoEmployeeField}},
                                         Refusal{"total_bad_column", {kBadTotal}}),
                       ::testing::Values(".xlsx", ".xls")),
    [](const auto& info) {
      return std::get<0>(info.param).fixture + "_" + std::get<1>(info.param).substr(1);
    });

class MonthlyInBothFormats : public ::testing::TestWithParam<std::string> {};

INSTANTIATE_TEST_SUITE_P(Formats, MonthlyInBothFormats, ::testing::Values(".xlsx", ".xls"),
                         [](const auto& info) { return info.param.substr(1); });

TEST_P(MonthlyInBothFormats, DayFieldsSharingAnAliasAreRefusedNamingBothCells) {
  ScratchFolder folder;
  MonthlyRun run(folder);
  EXPECT_EQ(run.Generate(run.Column(kPeriodEmployees), Fixture("alias_clash" + GetParam()),
                         "out" + GetParam()),
            -1);
  ASSERT_EQ(run.Dialogs().boxes.size(), 1u);
  const std::string& text = run.Dialogs().boxes[0].text;
  EXPECT_NE(text.find("Z3"), std::string::npos) << text;
  EXPECT_NE(text.find("AY3"), std::string::npos) << text;
  EXPECT_NE(text.find("BB"), std::string::npos) << text;
  EXPECT_EQ(run.Dialogs().boxes[0].buttons, frame::Buttons::Ok);
}

// Templates the host handled that were refused or went wrong here, each on the small
// template of the alias case with what it gives now (the former outcome in its comment).
// The reports are read by openpyxl.
TEST(MonthlyRun, FormerRefusalsAndFaultsOfTheRun) {
  struct Case {
    const char* what;
    std::function<void(sheet::Worksheet&)> edit;
    std::string change;                        // a statement on the sample data, or none
    std::map<std::string, std::string> cells;  // of the report, as openpyxl reads them
  };
  const std::vector<Case> cases = {
      // Was refused: "沒有指向此格式可用的欄".
      {"a total over an absolute column",
       [](sheet::Worksheet& sheet) { sheet.Cells(6, 4).SetValue(Variant("{$C}")); },
       "",
       {{"D34", "=Sum($C3:$C33)"}}},
      // Was refused: "模版沒有對應 EmpID 的表頭欄位".
      {"a catalogue that spells the employee column EMPID",
       {},
       "update TableInfo set FieldName = 'EMPID' where TableName = 'AttenResult' and "
       "FieldName = 'EmpID'",
       {{"B2", "{first employee}"}}},
      // Was refused as an alias clash: the same expression reads the same value.
      {"one expression in columns Z and AY",
       [](sheet::Worksheet& sheet) { sheet.Cells(3, 51).SetValue(Variant("[加班時數]")); },
       "",
       {{"Z34", "=Sum($Z3:$Z33)"}, {"AY34", "=Sum($AY3:$AY33)"}}},
      // Was =Sum($BR3:$BR33) as column BT's total, and BU's text lost.
      {"a template of 76 columns",
       [](sheet::Worksheet& sheet) {
         sheet.Cells(1, 53).SetValue(Variant(std::string()));
         sheet.Cells(1, 77).SetValue(Variant("結束"));
         sheet.Cells(3, 72).SetValue(Variant("[工作時數]"));
         sheet.Cells(2, 73).SetValue(Variant("BU 欄"));
       },
       "",
       {{"BT34", "=Sum($BT3:$BT33)"}, {"BU2", "BU 欄"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchFolder folder;
    MonthlyRun run(folder);
    if (!c.change.empty()) run.Change(c.change);
    const std::filesystem::path templatePath = folder / "考勤月報表_case.xlsx";
    std::filesystem::copy_file(Fixture("alias_clash.xlsx"), templatePath);
    {
      sheet::Application editor;
      sheet::Workbook& book = editor.Open(templatePath);
      sheet::Worksheet& sheet = book.ActiveSheet();
      sheet.Cells(3, 51).SetValue(Variant(std::string()));  // no clash unless the case makes one
      if (c.edit) c.edit(sheet);
      book.Save();
    }
    const std::vector<std::string> ids = run.Column(kPeriodEmployees);
    ASSERT_EQ(run.Generate(ids, templatePath, "case.xlsx"), static_cast<int16_t>(ids.size()))
        << (run.Dialogs().boxes.empty() ? run.Module().StatusText() : run.Dialogs().boxes[0].text);
    std::string command = "/usr/bin/python3 " + ShellQuoted(TALLY_MONTHLY_READ_CELLS) + " " +
                          ShellQuoted(run.Output("case.xlsx").string());
    for (const auto& [cell, expected] : c.cells) command += " " + cell;
    const CommandResult read = RunCommand(command);
    ASSERT_EQ(read.status, 0) << read.output;
    for (auto [cell, expected] : c.cells) {
      if (expected == "{first employee}") expected = ids[0];
      EXPECT_NE(read.output.find(cell + "\t" + expected + "\n"), std::string::npos)
          << cell << " should read " << expected << "; the report has\n"
          << read.output;
    }
  }
}

// The run refuses the template, and the trial on a scratch copy shows the same boxes but for
// the copy's path. The run's boxes, for the caller to look into.
std::vector<std::string> ExpectTheTrialRefusesAsTheRun(MonthlyRun& run,
                                                       const std::filesystem::path& templatePath,
                                                       const std::string& extension) {
  const std::vector<std::string> ids = run.Column(kPeriodEmployees);
  EXPECT_EQ(run.Generate(ids, templatePath, "run" + extension), -1);
  EXPECT_FALSE(run.Dialogs().boxes.empty());
  std::vector<std::string> shown;
  for (const auto& box : run.Dialogs().boxes) shown.push_back(box.text);

  const monthly::MonthlyGenerator generator(run.Context());
  const std::string scratch = run.Output("trial" + extension).string();
  const run::TrialOutcome trial =
      generator.TrialRun(run.Module().Period(), templatePath.string(), scratch, "AttenResult");
  EXPECT_FALSE(trial.completed);
  std::vector<std::string> told = trial.boxes;
  for (std::string& text : told) {
    for (size_t at = text.find(scratch); at != std::string::npos; at = text.find(scratch)) {
      text.replace(at, scratch.size(), run.Output("run" + extension).string());
    }
  }
  EXPECT_EQ(told, shown);
  return shown;
}

// Templates every run refuses although their scan is clean: the trial of the template check
// refuses each with the run's own reason, because it does the run's steps (row inserts,
// sheet names, a block, the save) on a scratch copy.
TEST_P(MonthlyInBothFormats, TheTrialRefusesWhatTheRunRefusesWithTheRunsReason) {
  struct Case {
    const char* what;
    std::function<void(sheet::Workbook&)> edit;
  };
  const std::vector<Case> cases = {
      {"content in the last row of the format",
       [](sheet::Workbook& book) {
         sheet::Worksheet& sheet = book.ActiveSheet();
         sheet.Cells(sheet.MaxRows(), 1).SetValue(Variant("底"));
       }},
      {"a second sheet named as the template sheet becomes",
       [](sheet::Workbook& book) {
         sheet::Worksheet& sheet = book.ActiveSheet();
         sheet.Copy(sheet);
         book.ActiveSheet().SetName(Traditional().Text(1033));
         book.Activate(sheet);
       }},
      {"a second sheet named as the report sheet becomes",
       [](sheet::Workbook& book) {
         sheet::Worksheet& sheet = book.ActiveSheet();
         sheet.Copy(sheet);
         book.ActiveSheet().SetName(Traditional().Text(1015));
         book.Activate(sheet);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchFolder folder;
    MonthlyRun run(folder);
    const std::filesystem::path templatePath = folder / ("考勤月報表_case" + GetParam());
    std::filesystem::copy_file(Fixture("alias_clash" + GetParam()), templatePath);
    {
      sheet::Application editor;
      sheet::Workbook& book = editor.Open(templatePath);
      book.ActiveSheet().Cells(3, 51).SetValue(Variant(std::string()));  // no alias clash
      c.edit(book);
      book.Save();
    }
    ExpectTheTrialRefusesAsTheRun(run, templatePath, GetParam());
  }
}

// Workbooks our editor cannot make but a file can hold, written through the model: the run
// and the trial refuse them alike.
TEST_P(MonthlyInBothFormats, TheTrialRefusesCraftedWorkbooksWithTheRunsReason) {
  struct Case {
    const char* what;
    bool xlsOnly;
    std::function<void(sheet::BookData&)> edit;
    std::function<void(std::string&)> patch;  // of the file's bytes, after the writer
    std::string reason;                       // a piece of the run's text
  };
  const std::vector<Case> cases = {
      {"two sheets of one name",
       false,
       [](sheet::BookData& book) {
         auto twin = std::make_unique<sheet::SheetData>(*book.sheets[0]);
         book.sheets.push_back(std::move(twin));
       },
       {},
       "another sheet of the workbook is already named \"考勤月報表\""},
      {"a second sheet's name over 31 characters", true,
       [](sheet::BookData& book) {
         auto other = std::make_unique<sheet::SheetData>(*book.sheets[0]);
         other->name.clear();
         for (int i = 0; i < 20; ++i) other->name += "\u4E41";
         book.sheets.push_back(std::move(other));
       },
       [](std::string& bytes) {
         // Twenty U+4E41 are written as UTF-16 "AN" pairs; the sheet's record is then told
         // they are forty 8-bit characters, a name no writer of ours makes.
         std::string pairs;
         for (int i = 0; i < 20; ++i) pairs += "AN";
         const size_t at = bytes.find(std::string("\x14\x01") + pairs);
         ASSERT_NE(at, std::string::npos);
         bytes[at] = '\x28';
         bytes[at + 1] = '\0';
       },
       "sheet name ANANANANANANANANANANANANANANANANANANANAN longer than 31 characters"},
      {"a formula of tokens with no text, below the block",
       true,
       [](sheet::BookData& book) {
         testing::PutUntranslatableFormula(book, *book.sheets[0], 60, 3);
       },
       {},
       // Named as the template holds it: its sheet and cell, not the copy's moved cell.
       "的內容無法存入報表，請在模版中修改。\n工作表「考勤月報表」的儲存格 C60：a formula "
       "whose tokens were not understood (read at C60) cannot be moved"},
      {"a formula of tokens with no text, in a header row",
       true,
       [](sheet::BookData& book) {
         // Above the day rows the template sheet keeps it in place; the second employee's
         // block is where it moves.
         testing::PutUntranslatableFormula(book, *book.sheets[0], 2, 13);
       },
       {},
       "工作表「考勤月報表」的儲存格 M2：a formula whose tokens were not understood (read at "
       "M2) cannot be moved"},
  };
  for (const Case& c : cases) {
    if (c.xlsOnly && GetParam() != ".xls") continue;
    SCOPED_TRACE(c.what);
    ScratchFolder folder;
    MonthlyRun run(folder);
    const std::filesystem::path templatePath = folder / ("考勤月報表_case" + GetParam());
    std::unique_ptr<sheet::BookData> book = sheet::ReadWorkbookFile(SampleTemplate(GetParam()));
    c.edit(*book);
    sheet::WriteWorkbookFile(*book, sheet::SheetsOf(*book), templatePath);
    if (c.patch) {
      std::string bytes = FileBytes(templatePath);
      c.patch(bytes);
      ASSERT_TRUE(WriteBytes(templatePath, bytes));
    }
    const std::vector<std::string> shown =
        ExpectTheTrialRefusesAsTheRun(run, templatePath, GetParam());
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find(c.reason), std::string::npos) << shown[0];
    EXPECT_EQ(shown[0].find(run.Output("run" + GetParam()).string()), std::string::npos)
        << "the copy is not the file to mend: " << shown[0];
  }
}

TEST(MonthlyRun, MissingTemplateIsReportedWithItsPathAndTheSpreadsheetNeverStarts) {
  ScratchFolder folder;
  MonthlyRun run(folder);
  int started = 0;
  monthly::GeneratorRunner generator(run.Context(), [&] {
    ++started;
    return std::make_shared<sheet::Application>();
  });
  const std::string missing = (folder / "Model" / "考勤月報表_無.xls").string();
  EXPECT_EQ(generator.GenerateMonthlyReport(run.Column(kPeriodEmployees), run.Progress(), missing,
                                            run.Output("out.xls").string(), "AttenResult"),
            -1);
  EXPECT_EQ(started, 0);
  ASSERT_EQ(run.Dialogs().boxes.size(), 1u);
  EXPECT_EQ(run.Dialogs().boxes[0].text, Traditional().Text(1025) + "\n" + missing);
  EXPECT_EQ(run.Dialogs().boxes[0].title, "提示信息");
  EXPECT_FALSE(std::filesystem::exists(run.Output("out.xls")));
}

// Another export took the output name first: this run's report goes to the next free name,
// which the generator hands back, and the other report stays as it was.
TEST(MonthlyRun, ATakenOutputNameGivesTheNextFreeOne) {
  ScratchFolder folder;
  MonthlyRun run(folder);
  const std::string output = run.Output("考勤月報表_20240101000000_3.xlsx").string();
  WriteBytes(output, "another export's report");
  EXPECT_GT(run.Generate(run.Column(kPeriodEmployees), SampleTemplate(".xlsx"), output), 0);
  const std::string placed = run.Output("考勤月報表_20240101000000_3_2.xlsx").string();
  EXPECT_EQ(run.Module().ReportPath(), placed);
  EXPECT_EQ(FileBytes(output), "another export's report");
  EXPECT_EQ(FileBytes(placed).substr(0, 2), "PK");
}

// Memory running out mid-run ends with the runtime's number and the template named.
TEST(MonthlyRun, OutOfMemoryNamesTheTemplate) {
  ScratchFolder folder;
  MonthlyRun run(folder);
  monthly::GeneratorRunner generator(
      run.Context(), []() -> std::shared_ptr<sheet::Application> { throw std::bad_alloc(); });
  const std::string templatePath = SampleTemplate(".xlsx").string();
  EXPECT_EQ(
      generator.GenerateMonthlyReport(run.Column(kPeriodEmployees), run.Progress(), templatePath,
                                      run.Output("out.xlsx").string(), "AttenResult"),
      -1);
  ASSERT_EQ(run.Dialogs().boxes.size(), 1u);
  EXPECT_EQ(run.Dialogs().boxes[0].text, "7:Out of memory making the report from " + templatePath);
}

// Every unreadable template: the error ending names the template in Model, which the user
// has to mend, and never the copy in Excel.
TEST(MonthlyRun, AnUnreadableTemplateIsNamedByItsPathInModel) {
  ScratchFolder folder;
  MonthlyRun run(folder);
  std::filesystem::create_directories(folder / "Model");
  for (const DamagedTemplate& damaged :
       DamagedTemplates(SampleTemplate(".xlsx"), SampleTemplate(".xls"))) {
    SCOPED_TRACE(damaged.name);
    run.Dialogs().boxes.clear();
    const std::filesystem::path path =
        folder / "Model" / ("考勤月報表_damaged" + damaged.extension);
    WriteBytes(path, damaged.bytes);
    const std::string output = "考勤月報表_20240101000000_2" + damaged.extension;
    EXPECT_EQ(run.Generate(run.Column(kPeriodEmployees), path, output), -1);
    ASSERT_EQ(run.Dialogs().boxes.size(), 1u);
    const std::string& text = run.Dialogs().boxes[0].text;
    EXPECT_EQ(text.rfind("1004:無法讀取模版文件 " + path.string() + "：" + damaged.reason, 0), 0u)
        << text;
    EXPECT_EQ(text.find(output), std::string::npos) << text;
  }
}

// Another program keeps the database locked: the first caption lookup waits out one busy
// timeout and the run ends with one message naming the lock, not one per caption and not a
// complaint about the template.
TEST(MonthlyRun, ALockedDatabaseEndsTheRunOnceNamingTheLock) {
  ScratchFolder folder;
  MonthlyRun run(folder);
  const std::vector<std::string> ids = run.Column(kPeriodEmployees);
  auto writer = db::OpenConnection("sqlite:" + run.Database().string(), false);
  writer->Execute("BEGIN EXCLUSIVE");
  EXPECT_EQ(run.Generate(ids, SampleTemplate(".xlsx"), "out.xlsx"), -1);
  writer->Execute("ROLLBACK");
  ASSERT_EQ(run.Dialogs().boxes.size(), 1u);
  const std::string& text = run.Dialogs().boxes[0].text;
  EXPECT_EQ(
      text.rfind(
          "5:database is locked: another connection holds a lock on " + run.Database().string(), 0),
      0u)
      << text;
  EXPECT_EQ(run.Dialogs().boxes[0].buttons, frame::Buttons::OkCancel);
}

TEST_P(MonthlyInBothFormats, NoAttendanceInThePeriodLeavesTheStatusTextAndTheSavedCopy) {
  ScratchFolder folder;
  MonthlyRun run(folder);
  run.SetPeriod("2030-01-01", "2030-01-31", "2030", "1");
  const std::string output = "out" + GetParam();
  EXPECT_EQ(run.Generate(run.Column(kPeriodEmployees), SampleTemplate(GetParam()), output), -1);
  EXPECT_TRUE(run.Dialogs().boxes.empty());
  EXPECT_EQ(run.Module().StatusText(), "沒有紀錄可輸出！");

  // The copy as the scan left it: markers kept, day fields and the totals number emptied.
  SavedBook book(run.Output(output));
  EXPECT_EQ(book.Sheet(1).Name(), "考勤月報表");
  EXPECT_EQ(book.Text(1, 4, 1), "行基準點");
  EXPECT_EQ(book.Text(1, 4, 2), "");
  EXPECT_EQ(book.Text(1, 7, 1), "");
  EXPECT_EQ(book.Text(1, 2, 2), "[工號]");
  EXPECT_EQ(book.Text(1, 9, 1), "結束");
}

// ---- Error ending ---------------------------------------------------------------------------

struct Failure {
  std::string fixture;
  std::string numberPrefix;  // "" when any number will do
};

void PrintTo(const Failure& failure, std::ostream* out) {
  *out << failure.fixture;
}

class MonthlyFailure : public ::testing::TestWithParam<std::tuple<Failure, std::string>> {};

TEST_P(MonthlyFailure, EndsWithNumberAndDescriptionAndLeavesTheUnfilledCopy) {
  const auto& [failure, extension] = GetParam();
  ScratchFolder folder;
  MonthlyRun run(folder);
  const std::filesystem::path templatePath = Fixture(failure.fixture + extension);
  const std::string output = "out" + extension;
  EXPECT_EQ(run.Generate(run.Column(kPeriodEmployees), templatePath, output), -1);
  ASSERT_EQ(run.Dialogs().boxes.size(), 1u);
  const ShownBox& box = run.Dialogs().boxes[0];
  EXPECT_TRUE(std::regex_match(box.text, std::regex("-?[0-9]+:.+", std::regex::extended)))
      << box.text;
  EXPECT_EQ(box.text.rfind(failure.numberPrefix, 0), 0u) << box.text;
  EXPECT_EQ(box.buttons, frame::Buttons::OkCancel);
  EXPECT_EQ(box.title, "提示信息");
  EXPECT_EQ(run.Module().StatusText(), "");
  EXPECT_TRUE(SameBytes(run.Output(output), templatePath));
}

INSTANTIATE_TEST_SUITE_P(Templates, MonthlyFailure,
                         ::testing::Combine(::testing::Values(Failure{"bad_expression", ""},
                                                              Failure{"totals_text", "13:"}),
                                            ::testing::Values(".xlsx", ".xls")),
                         [](const auto& info) {
                           return std::get<0>(info.param).fixture + "_" +
                                  std::get<1>(info.param).substr(1);
                         });

TEST(MonthlyRun, ReportTooTallForXlsEndsThroughTheErrorEndingBeforeWriting) {
  ScratchFolder folder;
  MonthlyRun run(folder, 300);
  const std::vector<std::string> ids = run.Column(
      "select distinct EmpID from AttenResult where WkDate between '2024-01-26' and "
      "'2024-02-25' order by EmpID");
  ASSERT_GT(ids.size(), 260u);  // 261 blocks of 252 rows pass 65,536 rows
  const std::filesystem::path templatePath = Fixture("tall_block.xls");
  EXPECT_EQ(run.Generate(ids, templatePath, "tall.xls"), -1);
  ASSERT_EQ(run.Dialogs().boxes.size(), 1u);
  const std::string& text = run.Dialogs().boxes[0].text;
  EXPECT_EQ(text.rfind("1004:", 0), 0u) << text;
  EXPECT_NE(text.find("65536"), std::string::npos) << text;
  EXPECT_TRUE(SameBytes(run.Output("tall.xls"), templatePath));
}

TEST(MonthlyRun, RowEndPushedPastRow255ByTheDayRowsEndsThroughTheErrorEnding) {
  ScratchFolder folder;
  MonthlyRun run(folder);
  run.SetPeriod("2024-01-01", "2024-02-14", "2024", "1");  // 45 days: the end moves to row 267
  const std::filesystem::path templatePath = Fixture("tall_block.xlsx");
  EXPECT_EQ(run.Generate(run.Column(kPeriodEmployees), templatePath, "tall.xlsx"), -1);
  ASSERT_EQ(run.Dialogs().boxes.size(), 1u);
  const std::string& text = run.Dialogs().boxes[0].text;
  EXPECT_EQ(text.rfind("1004:", 0), 0u) << text;
  EXPECT_NE(text.find("255"), std::string::npos) << text;
  EXPECT_TRUE(SameBytes(run.Output("tall.xlsx"), templatePath));
}

// ---- Safety of the statements ---------------------------------------------------------------

TEST(MonthlyRun, AnEmployeeNumberWithAnApostropheMatchesThatEmployeeOnly) {
  ScratchFolder folder;
  MonthlyRun run(folder);
  const std::vector<std::string> ids = run.Column(kPeriodEmployees);
  const std::string columns =
      "Employee, Factory, Dept, Team, WkDate, ShiftName, OnDuty1, OffDuty1, OnDuty2, OffDuty2, "
      "OnDuty3, OffDuty3, WorkHours, OTHours, HoliOTHours, LateMins, EarlyMins, AbsentHours, "
      "LeaveHours, LeaveName, AttDays, OTDays, HoliOTName, Remark";
  run.Change("insert into AttenResult (EmpID, " + columns + ") select 'O''Neil01', " + columns +
             " from AttenResult where EmpID = '" + ids[0] + "'");

  EXPECT_EQ(run.Generate({"O'Neil01"}, SampleTemplate(".xlsx"), "quote.xlsx"), 1);
  SavedBook book(run.Output("quote.xlsx"));
  EXPECT_EQ(book.Text(1, 2, 2), "O'Neil01");
  EXPECT_EQ(book.Text(1, 38, 2), "");  // no second block

  EXPECT_EQ(run.Generate({"x') or ('1'='1", "' or EmpID like '%"}, SampleTemplate(".xlsx"),
                         "inject.xlsx"),
            -1);
  EXPECT_EQ(run.Module().StatusText(), "沒有紀錄可輸出！");
}

TEST(LookupField, PassesCaptionAndTableAsValues) {
  ScratchFolder folder;
  MonthlyRun run(folder);
  run.Change(
      "insert into TableInfo (TableName, Info, FieldName, FieldType, FieldLength) "
      "values ('AttenResult', 'O''Neil的欄', 'ONeilNote', 'varchar', NULL)");
  db::Connection& connection = *run.Context().Connection;

  std::string type = "untouched";
  int16_t length = 77;
  EXPECT_EQ(tmpl::LookupField(connection, "工號", type, length, "AttenResult"), "EmpID");
  EXPECT_EQ(type, "varchar");
  EXPECT_EQ(length, 15);

  // A NULL length fails its conversion only: the name and type still come back.
  length = 77;
  EXPECT_EQ(tmpl::LookupField(connection, "O'Neil的欄", type, length, "AttenResult"), "ONeilNote");
  EXPECT_EQ(length, 77);

  type = "untouched";
  EXPECT_EQ(tmpl::LookupField(connection, "工號' or '1'='1", type, length, "AttenResult"), "");
  EXPECT_EQ(tmpl::LookupField(connection, "工號", type, length, "AttenResult' or '1'='1"), "");
  EXPECT_EQ(tmpl::LookupField(connection, "工號", type, length), "");
  EXPECT_EQ(type, "untouched");
}

// ---- Language of the marker words ---------------------------------------------------------

TEST(MonthlyRun, MarkerWordsFollowTheMessageTableInEffect) {
  {
    ScratchFolder folder;
    MonthlyRun run(folder, 24, res::kSimplified);
    const std::vector<std::string> ids = run.Column(kPeriodEmployees);
    EXPECT_EQ(run.Generate(ids, Fixture("simplified_words.xlsx"), "s.xlsx"), 2);
    EXPECT_TRUE(run.Dialogs().boxes.empty());
    EXPECT_EQ(run.Generate(ids, SampleTemplate(".xlsx"), "t.xlsx"), -1);
    ASSERT_EQ(run.Dialogs().boxes.size(), 2u);
    EXPECT_EQ(run.Dialogs().boxes[0].text, res::MonthlyMessages(res::kSimplified).Text(1026) +
                                               "\n" +
                                               res::MonthlyMessages(res::kSimplified).Text(1027));
  }
  {
    ScratchFolder folder;
    MonthlyRun run(folder);
    EXPECT_EQ(
        run.Generate(run.Column(kPeriodEmployees), Fixture("simplified_words.xlsx"), "s.xlsx"), -1);
    ASSERT_EQ(run.Dialogs().boxes.size(), 2u);
    EXPECT_EQ(run.Dialogs().boxes[1].text, TwoLines(1028, 1029));
  }
}

}  // namespace
}  // namespace tally::testing
