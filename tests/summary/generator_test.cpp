// GenerateSummaryReport end to end: sample database, checked-in templates in both formats,
// the outputs read back by openpyxl / xlrd (and LibreOffice for .xls formulas).

#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>

#include "automation/variant.h"
#include "frame/plugin_context.h"
#include "hostkit/components.h"
#include "resources/message_table.h"
#include "spreadsheet/application.h"
#include "spreadsheet/page_setup.h"
#include "spreadsheet/workbook.h"
#include "summary/summary_generator.h"
#include "tests/common/damaged_templates.h"
#include "tests/common/file_bytes.h"
#include "tests/common/kept_tokens.h"
#include "tests/common/scratch_folder.h"
#include "tests/summary/generator_runner.h"
#include "tests/summary/report_reader.h"
#include "tests/summary/summary_support.h"

namespace tally::summary {
namespace {

namespace fs = std::filesystem;
using testing::Cell;
using testing::ReadBook;
using testing::ReadReport;

constexpr const char* kTitle = "考勤匯總報表";

const res::MessageTable& Traditional() {
  return res::SummaryMessages(res::kTraditional);
}
std::string Msg(int16_t number) {
  return Traditional().Text(number);
}

// One application folder per test: Model with the template, Excel for the output.
class SummaryGeneratorTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    fs::create_directories(app_.Path() / "Model");
    fs::create_directories(app_.Path() / "Excel");
    dialogs_ = std::make_shared<testing::RecordingDialogs>();
    context_.HostTitle = kTitle;
    context_.ResultTable = "AttenSum";
    context_.Kind = frame::DeliverableKind::Summary;
    context_.Messages = &Traditional();
    context_.UserDialogs = dialogs_;
    context_.AppFolder = app_.Path();
    UseConnection(testing::OpenSample());
    report_.Period() = MakeSummaryPeriod("2024", "3", "考勤匯總");
  }

  void UseConnection(std::shared_ptr<db::Connection> connection) {
    context_.Connection = connection;
    hostkit::RegisterHostComponents(connection);
  }

  std::string Ext() const { return GetParam(); }

  // Copies the fixture into Model and runs the generator into Excel/out.<ext>.
  // edit, when given, changes the template (through the engine) before the run.
  int16_t Run(const std::string& fixture, std::vector<std::string> ids,
              const std::string& condition = {},
              const std::function<void(sheet::Worksheet&)>& edit = {}) {
    templatePath_ = app_.Path() / "Model" / (std::string(kTitle) + "_" + fixture + "." + Ext());
    fs::copy_file(testing::FixtureFile(fixture + "." + Ext()), templatePath_,
                  fs::copy_options::overwrite_existing);
    if (edit) {
      sheet::Application editor;
      sheet::Workbook& book = editor.Open(templatePath_);
      edit(book.ActiveSheet());
      book.Save();
    }
    outputPath_ = app_.Path() / "Excel" / ("out." + Ext());
    return report_.GenerateSummaryReport(ids, progress_, templatePath_.string(),
                                         outputPath_.string(), context_.ResultTable, condition);
  }

  std::vector<std::string> BoxTexts() const {
    std::vector<std::string> texts;
    for (const auto& box : dialogs_->boxes) texts.push_back(box.text);
    return texts;
  }

  testing::ScratchFolder app_;
  frame::PluginContext context_;
  std::shared_ptr<testing::RecordingDialogs> dialogs_;
  testing::RecordingProgressBar progress_;
  GeneratorRunner report_{context_};
  fs::path templatePath_;
  fs::path outputPath_;
};

// AttenSum values by employee, as the database holds them.
std::map<std::string, std::map<std::string, Variant>> SummaryRows(db::Connection& connection,
                                                                  const std::string& year,
                                                                  const std::string& month) {
  db::Recordset rows = connection.Execute(
      "select EmpID, Employee, Dept, AttDays, OTDays, LateTimes from AttenSum where Yea = ? and "
      "Mon = ?",
      {Variant(year), Variant(month)});
  std::map<std::string, std::map<std::string, Variant>> byId;
  for (; !rows.AtEnd(); rows.MoveNext()) {
    auto& row = byId[rows.Fields().Item("EmpID").Value().ToText()];
    for (const char* column : {"Employee", "Dept", "AttDays", "OTDays", "LateTimes"}) {
      row[column] = rows.Fields().Item(column).Value();
    }
  }
  return byId;
}

// A cell holding the value the generator writes: "0" for zero, else the number or text.
void ExpectCellValue(const ReadBook& book, const std::string& sheet, const std::string& address,
                     const Variant& expected) {
  const std::string got = book.Text(sheet, address);
  if (expected.IsNull() || (expected.IsNumeric() && expected.ToDouble() == 0)) {
    EXPECT_EQ(got, "0") << address;
  } else if (expected.IsNumeric()) {
    EXPECT_NEAR(Variant(got).ToDouble(), expected.ToDouble(), 1e-9) << address;
  } else {
    EXPECT_EQ(got, expected.ToText()) << address;
  }
}

// Base row 5, row end 9, column end in I, [標題] in B1, headings in row 4, {F} in row 7.
TEST_P(SummaryGeneratorTest, TwentyRowsFillTheEdgeCaseTemplate) {
  const auto ids = testing::SummaryEmployees(*context_.Connection, "2024", "03", 20);
  ASSERT_EQ(ids.size(), 20u);
  ASSERT_EQ(Run("edge_case", ids), 20);
  EXPECT_TRUE(dialogs_->boxes.empty()) << BoxTexts().front();
  EXPECT_TRUE(report_.StatusText().empty());
  EXPECT_FALSE(progress_.Visible());
  EXPECT_EQ(progress_.Max(), 21);
  EXPECT_EQ(progress_.Value(), 20);

  const ReadBook book = ReadReport(outputPath_, /*libreoffice=*/Ext() == "xls", /*computed=*/true);
  EXPECT_EQ(book.sheets, (std::vector<std::string>{kTitle, "模版", "說明"}));
  EXPECT_EQ(book.active, kTitle);

  // Header rows 1 to 4 in place, the title in B1.
  EXPECT_EQ(book.Text(kTitle, "B1"), "2024年03月考勤匯總");
  EXPECT_EQ(book.Text(kTitle, "A2"), "單位：天");
  EXPECT_EQ(book.Text(kTitle, "A4"), "序號");
  EXPECT_EQ(book.Text(kTitle, "H4"), "遲到次數");
  EXPECT_EQ(book.Text(kTitle, "I1"), "");  // the end markers stay outside the report

  // Data in rows 5 to 24, each with its running number and its employee's values.
  const auto expected = SummaryRows(*context_.Connection, "2024", "03");
  std::set<std::string> seen;
  for (int row = 5; row <= 24; ++row) {
    EXPECT_EQ(book.Text(kTitle, Cell(1, row)), std::to_string(row - 4));
    const std::string id = book.Text(kTitle, Cell(2, row));
    ASSERT_TRUE(expected.count(id)) << "row " << row << " holds " << id;
    seen.insert(id);
    const auto& values = expected.at(id);
    ExpectCellValue(book, kTitle, Cell(3, row), values.at("Employee"));
    ExpectCellValue(book, kTitle, Cell(4, row), values.at("Dept"));
    ExpectCellValue(book, kTitle, Cell(5, row), values.at("AttDays"));
    ExpectCellValue(book, kTitle, Cell(6, row), values.at("OTDays"));
    ExpectCellValue(book, kTitle, Cell(7, row),
                    Variant(values.at("AttDays").ToDouble() + values.at("OTDays").ToDouble()));
    ExpectCellValue(book, kTitle, Cell(8, row), values.at("LateTimes"));
  }
  EXPECT_EQ(seen, std::set<std::string>(ids.begin(), ids.end()));

  // Footer: template rows 6 to 8 below the data, the total over exactly the data rows.
  EXPECT_EQ(book.Text(kTitle, "B25"), "小計");
  EXPECT_EQ(book.Text(kTitle, "B26"), "合計");
  std::string formula = book.Formula(kTitle, "F26");
  std::transform(formula.begin(), formula.end(), formula.begin(), ::toupper);
  EXPECT_EQ(formula, "=SUM(F5:F24)");
  // LibreOffice computes the total over exactly the data rows.
  double sum = 0;
  for (int row = 5; row <= 24; ++row) sum += Variant(book.Text(kTitle, Cell(6, row))).ToDouble();
  ASSERT_TRUE(book.computed.count("F26"));
  EXPECT_NEAR(Variant(book.computed.at("F26")).ToDouble(), sum, 1e-9);
  EXPECT_EQ(book.computed.at("B1"), "2024年03月考勤匯總");
  EXPECT_EQ(book.Text(kTitle, "B27"), "製表：");
  EXPECT_EQ(book.Text(kTitle, "A28"), "");

  // Heights as scanned: header, data rows as the base row, footer moved with it.
  const auto height = [&](int row) {
    const auto& heights = book.Sheet(kTitle).heights;
    auto it = heights.find(row);
    return it == heights.end() ? -1.0 : it->second;
  };
  EXPECT_DOUBLE_EQ(height(1), 30);
  EXPECT_DOUBLE_EQ(height(4), 28);
  for (int row = 5; row <= 24; ++row) EXPECT_DOUBLE_EQ(height(row), 17) << row;
  EXPECT_DOUBLE_EQ(height(26), 19);
  EXPECT_DOUBLE_EQ(height(27), 21);

  // Print titles and page settings from the template sheet.
  EXPECT_EQ(book.Sheet(kTitle).printTitles, "$1:$4");
  if (Ext() == "xlsx" || !book.Sheet(kTitle).paperSize.empty()) {
    EXPECT_EQ(book.Sheet(kTitle).paperSize, "9");
    EXPECT_EQ(book.Sheet(kTitle).orientation, "landscape");
  }

  // The template sheet keeps its look; the scan emptied the base point and the body cells.
  EXPECT_EQ(book.Text("模版", "A5"), "");
  EXPECT_EQ(book.Text("模版", "B5"), "");
  EXPECT_EQ(book.Text("模版", "B1"), "[標題]");
  EXPECT_EQ(book.Text("模版", "F7"), "{F}");
  EXPECT_EQ(book.Text("說明", "A1"), "other sheet");
}

// Settings other than the defaults of a new sheet, so that only a real copy can show them.
TEST_P(SummaryGeneratorTest, PrintTitlesAndPageSettingsComeFromTheTemplateSheet) {
  const auto ids = testing::SummaryEmployees(*context_.Connection, "2024", "03", 3);
  ASSERT_EQ(Run("edge_case", ids, {},
                [](sheet::Worksheet& sheet) {
                  sheet.PageSetup().SetPrintTitleRows("$2:$4");
                  sheet.PageSetup().SetPaperSize(8);  // A3
                  sheet.PageSetup().SetOrientation(sheet::kPortrait);
                }),
            3);
  const ReadBook book = ReadReport(outputPath_, /*libreoffice=*/Ext() == "xls");
  for (const std::string& sheet : {std::string(kTitle), std::string("模版")}) {
    SCOPED_TRACE(sheet);
    EXPECT_EQ(book.Sheet(sheet).printTitles, "$2:$4");
    EXPECT_EQ(book.Sheet(sheet).paperSize, "8");
    EXPECT_EQ(book.Sheet(sheet).orientation, "portrait");
  }
}

// The same statements through unixODBC and the SQLite ODBC driver.
TEST_P(SummaryGeneratorTest, TheQueryRunsThroughOdbcToo) {
  UseConnection(db::OpenConnection(
      "odbc:Driver=SQLite3;Database=" + testing::SampleDatabase().string() + ";"));
  const auto ids = testing::SummaryEmployees(*context_.Connection, "2024", "03", 20);
  ASSERT_EQ(ids.size(), 20u);
  ASSERT_EQ(Run("edge_case", ids), 20) << (dialogs_->boxes.empty() ? "" : BoxTexts()[0]);
  const ReadBook book = ReadReport(outputPath_);
  EXPECT_EQ(book.Text(kTitle, "B1"), "2024年03月考勤匯總");
  EXPECT_EQ(book.Text(kTitle, "A24"), "20");
  EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).count(book.Text(kTitle, "B5")), 1u);
}

TEST_P(SummaryGeneratorTest, HeaderFieldLandsInEveryDataRow) {
  const auto ids = testing::SummaryEmployees(*context_.Connection, "2024", "03", 4);
  ASSERT_EQ(Run("header_field", ids), 4);
  const ReadBook book = ReadReport(outputPath_);
  const auto expected = SummaryRows(*context_.Connection, "2024", "03");
  EXPECT_EQ(book.Text(kTitle, "F2"), "[部門]");  // the header cell keeps its text
  for (int row = 3; row <= 6; ++row) {
    const std::string id = book.Text(kTitle, Cell(2, row));
    ASSERT_TRUE(expected.count(id)) << row;
    EXPECT_EQ(book.Text(kTitle, Cell(6, row)), expected.at(id).at("Dept").ToText()) << row;
  }
}

TEST_P(SummaryGeneratorTest, OneRecordMakesOneRowAndATotalOverIt) {
  const auto ids = testing::SummaryEmployees(*context_.Connection, "2024", "03", 1);
  ASSERT_EQ(Run("minimal", ids), 1);
  const ReadBook book = ReadReport(outputPath_, Ext() == "xls");
  EXPECT_EQ(book.Text(kTitle, "A3"), "1");
  EXPECT_EQ(book.Text(kTitle, "B3"), ids[0]);
  std::string formula = book.Formula(kTitle, "C4");
  std::transform(formula.begin(), formula.end(), formula.begin(), ::toupper);
  EXPECT_EQ(formula, "=SUM(C3:C3)");
  EXPECT_EQ(book.Text(kTitle, "B1"), "2024年03月考勤匯總");
}

// With a display the saved report goes to the viewer; one that fails leaves the report saved
// and counted, and the user is told where it is.
TEST_P(SummaryGeneratorTest, TheFinishedReportGoesToTheViewer) {
  const auto ids = testing::SummaryEmployees(*context_.Connection, "2024", "03", 1);
  for (int exitCode : {0, 5}) {
    SCOPED_TRACE(exitCode);
    const fs::path viewer = app_.Path() / ("viewer" + std::to_string(exitCode));
    const fs::path record = app_.Path() / ("viewer" + std::to_string(exitCode) + ".arg");
    std::ofstream(viewer) << "#!/bin/sh\necho \"$1\" > \"" << record.string() << "\"\nexit "
                          << exitCode << "\n";
    fs::permissions(viewer, fs::perms::owner_all);
    setenv("TALLY_VIEWER", viewer.c_str(), 1);
    setenv("DISPLAY", ":97", 1);
    dialogs_->boxes.clear();
    fs::remove(outputPath_);  // as the confirm command deletes earlier reports
    const int16_t result = Run("minimal", ids);
    unsetenv("TALLY_VIEWER");
    unsetenv("DISPLAY");

    EXPECT_EQ(result, 1);
    std::ifstream recorded(record);
    std::string argument;
    std::getline(recorded, argument);
    EXPECT_EQ(fs::path(argument).filename(), outputPath_.filename());
    EXPECT_EQ(ReadReport(outputPath_, Ext() == "xls").Text(kTitle, "B3"), ids[0]);
    if (exitCode == 0) {
      EXPECT_TRUE(dialogs_->boxes.empty());
    } else {
      ASSERT_EQ(BoxTexts().size(), 1u);
      EXPECT_NE(BoxTexts()[0].find("報表已儲存："), std::string::npos) << BoxTexts()[0];
      EXPECT_NE(BoxTexts()[0].find(outputPath_.filename().string()), std::string::npos)
          << BoxTexts()[0];
    }
  }
}

// Null, zero and texts that read as zero become "0"; other texts stay as they are.
TEST_P(SummaryGeneratorTest, NullAndZeroAreWrittenAsZero) {
  const fs::path file = app_.Path() / "values.db";
  {
    auto writer = db::OpenConnection("sqlite:" + file.string(), /*readOnly=*/false);
    for (const char* sql : {
             "CREATE TABLE TableInfo (TableName, Info, FieldName, FieldType, FieldLength)",
             "INSERT INTO TableInfo VALUES ('AttenSum', '工號', 'EmpID', 'varchar', 15), "
             "('AttenSum', '出勤天數', 'AttDays', 'float', 8)",
             "CREATE TABLE AttenSum (EmpID TEXT, Yea TEXT, Mon TEXT, AttDays)",
             "INSERT INTO AttenSum VALUES ('N1', '2024', '03', NULL), ('N2', '2024', '03', 0), "
             "('N3', '2024', '03', '0'), ('N4', '2024', '03', 'abc'), ('N5', '2024', '03', ''), "
             "('N6', '2024', '03', 2.5), ('N7', '2024', '03', ' 0.0 '), ('N8', '2024', '04', 9)",
         }) {
      writer->Execute(sql);
    }
  }
  UseConnection(db::OpenConnection("sqlite:" + file.string()));
  ASSERT_EQ(Run("minimal", {"N1", "N2", "N3", "N4", "N5", "N6", "N7", "N8"}), 7);
  const ReadBook book = ReadReport(outputPath_);
  const std::map<std::string, std::string> expected = {
      {"N1", "0"}, {"N2", "0"}, {"N3", "0"}, {"N4", "abc"}, {"N5", ""}, {"N6", "2.5"}, {"N7", "0"}};
  std::set<std::string> seen;
  for (int row = 3; row <= 9; ++row) {
    const std::string id = book.Text(kTitle, Cell(2, row));
    ASSERT_TRUE(expected.count(id)) << row << " holds " << id;
    seen.insert(id);
    EXPECT_EQ(book.Text(kTitle, Cell(3, row)), expected.at(id)) << id;
  }
  EXPECT_EQ(seen.size(), 7u);
}

// The count of rows written is 16 bits: a larger result is refused before it is filled.
TEST_P(SummaryGeneratorTest, MoreRowsThanTheCountHoldsEndInOverflow) {
  const fs::path file = app_.Path() / "big.db";
  {
    auto writer = db::OpenConnection("sqlite:" + file.string(), /*readOnly=*/false);
    writer->Execute("CREATE TABLE TableInfo (TableName, Info, FieldName, FieldType, FieldLength)");
    writer->Execute(
        "INSERT INTO TableInfo VALUES ('AttenSum', '工號', 'EmpID', 'varchar', 15), "
        "('AttenSum', '出勤天數', 'AttDays', 'float', 8)");
    writer->Execute("CREATE TABLE AttenSum (EmpID TEXT, Yea TEXT, Mon TEXT, AttDays REAL)");
    writer->Execute(
        "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 32768) "
        "INSERT INTO AttenSum SELECT printf('E%05d', x), '2024', '03', x FROM n");
  }
  UseConnection(db::OpenConnection("sqlite:" + file.string()));
  EXPECT_EQ(Run("minimal", {}, "1=1"), -1);
  ASSERT_EQ(dialogs_->boxes.size(), 1u);
  EXPECT_EQ(dialogs_->boxes[0].text.substr(0, 2), "6:") << dialogs_->boxes[0].text;
  EXPECT_NE(dialogs_->boxes[0].text.find("32768"), std::string::npos);
  // The filling had begun: the failure path leaves the progress bar as it was shown.
  EXPECT_TRUE(progress_.Visible());
}

// SQL words as column letters: AS (45), BY (77), IF (240), IN (248), IS (253).
TEST_P(SummaryGeneratorTest, BodyFieldsInKeywordColumnsStillQuery) {
  const auto ids = testing::SummaryEmployees(*context_.Connection, "2024", "03", 2);
  ASSERT_EQ(Run("keyword_columns", ids), 2) << (dialogs_->boxes.empty() ? "" : BoxTexts()[0]);
  const ReadBook book = ReadReport(outputPath_);
  const auto expected = SummaryRows(*context_.Connection, "2024", "03");
  for (int row = 3; row <= 4; ++row) {
    const auto& values = expected.at(book.Text(kTitle, Cell(2, row)));
    ExpectCellValue(book, kTitle, Cell(45, row), values.at("AttDays"));
    ExpectCellValue(book, kTitle, Cell(77, row), values.at("OTDays"));
    ExpectCellValue(book, kTitle, Cell(240, row), values.at("LateTimes"));
    ExpectCellValue(book, kTitle, Cell(253, row),
                    Variant(values.at("AttDays").ToDouble() + values.at("OTDays").ToDouble()));
  }
}

// The template area copied reaches the column end marker, past column 70 (BR) too.
TEST_P(SummaryGeneratorTest, TemplateAreaReachesEveryColumn) {
  const auto ids = testing::SummaryEmployees(*context_.Connection, "2024", "03", 1);
  ASSERT_EQ(Run("keyword_columns", ids, {},
                [](sheet::Worksheet& sheet) {
                  sheet.Cells(2, 70).SetValue(Variant("在第七十欄"));
                  sheet.Cells(2, 71).SetValue(Variant("在第七十一欄"));
                }),
            1);
  const ReadBook book = ReadReport(outputPath_);
  EXPECT_EQ(book.Text(kTitle, "BR2"), "在第七十欄");
  EXPECT_EQ(book.Text(kTitle, "BS2"), "在第七十一欄");
  EXPECT_EQ(book.Text(kTitle, "B3"), ids[0]);
  EXPECT_NE(book.Text(kTitle, Cell(240, 3)), "");  // [遲到次數] in column IF
  EXPECT_EQ(book.Text("模版", "BS2"), "在第七十一欄");
}

TEST_P(SummaryGeneratorTest, ConditionRestrictsATableWithoutEmployeeNumbers) {
  context_.ResultTable = "DeptPaySum";
  ASSERT_GT(Run("team_pay", {}, " Factory='桃園廠'  and WageType='月薪' "), 0);
  const ReadBook book = ReadReport(outputPath_);
  db::Recordset expected = context_.Connection->Execute(
      "select count(*) as n from DeptPaySum where Factory='桃園廠' and WageType='月薪' and "
      "Yea='2024' and Mon='03'");
  const int rows = expected.Fields().Item("n").Value().ToInt32();
  ASSERT_GT(rows, 0);
  for (int row = 3; row < 3 + rows; ++row) {
    EXPECT_EQ(book.Text(kTitle, Cell(4, row)), "月薪") << row;
  }
  EXPECT_EQ(book.Text(kTitle, Cell(1, 3 + rows)), "");
}

TEST_P(SummaryGeneratorTest, SimplifiedMarkersWithTheSimplifiedTable) {
  context_.Messages = &res::SummaryMessages(res::kSimplified);
  const auto ids = testing::SummaryEmployees(*context_.Connection, "2024", "03", 2);
  ASSERT_EQ(Run("simplified_words", ids), 2);
  // The traditional markers mean nothing to the simplified table.
  dialogs_->boxes.clear();
  ASSERT_EQ(Run("minimal", ids), -1);
  const auto& simplified = res::SummaryMessages(res::kSimplified);
  ASSERT_EQ(dialogs_->boxes.size(), 2u);
  EXPECT_EQ(dialogs_->boxes[0].text, simplified.Text(1029) + "\n" + simplified.Text(1030));
  EXPECT_EQ(dialogs_->boxes[1].text, simplified.Text(1031) + "\n" + simplified.Text(1032));
}

// Each refused template: its boxes, titled 101 with OK; -1 with no status text; the emptied
// copy saved at the output path.
struct Refusal {
  const char* fixture;
  std::vector<std::string> boxes;
};

std::string TwoLines(int16_t first, int16_t second) {
  return Msg(first) + "\n" + Msg(second);
}

TEST_P(SummaryGeneratorTest, RefusedTemplatesShowTheirMessages) {
  const std::string noTitle =
      "模版沒有標題儲存格 [標題]，無法輸出。\n'行基準點'之上須有一個寫著 [標題] 的儲存格，"
      "報表標題寫在那裡。";
  const std::vector<Refusal> refusals = {
      {"no_row_end", {TwoLines(1029, 1030)}},
      {"no_column_end", {TwoLines(1031, 1032)}},
      {"end_in_a1", {TwoLines(1029, 1030), TwoLines(1031, 1032)}},
      {"no_field", {TwoLines(1033, 1034)}},
      // Templates the run could only fail with: no title cell to write the title into, a total
      // over no column of the format.
      {"no_title", {noTitle}},
      {"total_bad_column",
       {"模版的合計儲存格 C4 {ZZZZ} 沒有指向此格式可用的欄（A 到 " +
        std::string(Ext() == "xls" ? "IV" : "XFD") +
        "），無法輸出。\n合計儲存格的大括號內須是一個欄字母，例如 {J}。"}},
  };
  const auto ids = testing::SummaryEmployees(*context_.Connection, "2024", "03", 2);
  for (const auto& refusal : refusals) {
    SCOPED_TRACE(refusal.fixture);
    dialogs_->boxes.clear();
    fs::remove(app_.Path() / "Excel" / ("out." + Ext()));
    EXPECT_EQ(Run(refusal.fixture, ids), -1);
    ASSERT_EQ(dialogs_->boxes.size(), refusal.boxes.size());
    for (size_t i = 0; i < refusal.boxes.size(); ++i) {
      EXPECT_EQ(dialogs_->boxes[i].text, refusal.boxes[i]);
      EXPECT_EQ(dialogs_->boxes[i].title, Msg(101));
      EXPECT_EQ(dialogs_->boxes[i].buttons, frame::Buttons::Ok);
    }
    EXPECT_TRUE(report_.StatusText().empty());
    EXPECT_TRUE(fs::exists(outputPath_));
  }
}

TEST_P(SummaryGeneratorTest, MissingTemplateIsReportedWithItsPath) {
  outputPath_ = app_.Path() / "Excel" / ("out." + Ext());
  const std::string missing = (app_.Path() / "Model" / ("gone." + Ext())).string();
  std::vector<std::string> ids{"A00001"};
  EXPECT_EQ(
      report_.GenerateSummaryReport(ids, progress_, missing, outputPath_.string(), "AttenSum", {}),
      -1);
  ASSERT_EQ(dialogs_->boxes.size(), 1u);
  EXPECT_EQ(dialogs_->boxes[0].text, Msg(1025) + "\n" + missing);
  EXPECT_EQ(dialogs_->boxes[0].title, Msg(101));
  EXPECT_FALSE(fs::exists(outputPath_));
}

TEST_P(SummaryGeneratorTest, NothingToOutputLeavesTheEmptiedCopy) {
  EXPECT_EQ(Run("minimal", {"NOBODY", "O'Neil"}), -1);
  EXPECT_TRUE(dialogs_->boxes.empty());
  EXPECT_EQ(report_.StatusText(), Msg(1035));
  const ReadBook book = ReadReport(outputPath_);
  EXPECT_EQ(book.Text("Sheet1", "A3"), "");  // base point emptied
  EXPECT_EQ(book.Text("Sheet1", "B3"), "");  // body field emptied
  EXPECT_EQ(book.Text("Sheet1", "B1"), "[標題]");
  EXPECT_EQ(book.sheets, std::vector<std::string>{"Sheet1"});
}

// Neither a condition nor an employee: the clear outcome "no records", not a subscript error.
// Nothing restricts the rows: the employee list cannot be read (error 9), which is not the
// same as a result without records.
TEST_P(SummaryGeneratorTest, NoConditionAndNoEmployeesIsSubscriptOutOfRange) {
  context_.ResultTable = "DeptPaySum";
  EXPECT_EQ(Run("team_pay", {}, ""), -1);
  ASSERT_EQ(dialogs_->boxes.size(), 1u);
  EXPECT_EQ(dialogs_->boxes[0].text.rfind("9:", 0), 0u) << dialogs_->boxes[0].text;
  EXPECT_EQ(dialogs_->boxes[0].buttons, frame::Buttons::OkCancel);
  EXPECT_TRUE(report_.StatusText().empty());
}

TEST_P(SummaryGeneratorTest, MissingOutputFolderIsPathNotFound) {
  fs::remove_all(app_.Path() / "Excel");
  EXPECT_EQ(Run("minimal", {"A00001"}), -1);
  ASSERT_EQ(dialogs_->boxes.size(), 1u);
  const auto& box = dialogs_->boxes[0];
  EXPECT_EQ(box.buttons, frame::Buttons::OkCancel);
  EXPECT_EQ(box.title, Msg(101));
  // 1038 with its three placeholders: a line break, the template path and a line break, the
  // output path; the line break is a line feed and a carriage return.
  const std::string expected = "文件或路徑找不到.\n\r模版文件：" + templatePath_.string() +
                               "\n\r 生成的新文件：" + outputPath_.string();
  EXPECT_EQ(box.text, expected);
  EXPECT_TRUE(report_.StatusText().empty());
}

TEST_P(SummaryGeneratorTest, FailuresEndInNumberAndDescription) {
  struct Case {
    const char* fixture;
    std::string numberPrefix;  // the box text begins with the number and ":"
  };
  // A caption the catalogue does not know reaches the database.
  for (const Case& failure : {Case{"bad_expression", ""}}) {
    SCOPED_TRACE(failure.fixture);
    dialogs_->boxes.clear();
    EXPECT_EQ(Run(failure.fixture, {"A00001"}), -1);
    ASSERT_EQ(dialogs_->boxes.size(), 1u);
    const auto& box = dialogs_->boxes[0];
    EXPECT_EQ(box.buttons, frame::Buttons::OkCancel);
    EXPECT_EQ(box.title, Msg(101));
    EXPECT_NE(box.text.find(':'), std::string::npos) << box.text;
    EXPECT_EQ(box.text.substr(0, failure.numberPrefix.size()), failure.numberPrefix) << box.text;
    EXPECT_TRUE(report_.StatusText().empty());
    // Nothing was saved: the output is the template's copy as it was.
    EXPECT_EQ(ReadReport(outputPath_).sheets, std::vector<std::string>{"Sheet1"});
  }
}

// Without a base point every row is a body row: the title cell [標題] becomes an expression,
// so there is no title cell and the template is refused before the query.
TEST_P(SummaryGeneratorTest, NoBasePointLeavesNoTitleCellAndIsRefused) {
  EXPECT_EQ(Run("minimal", {"A00001"}, {},
                [](sheet::Worksheet& sheet) { sheet.Cells(3, 1).SetValue(Variant("")); }),
            -1);
  ASSERT_EQ(dialogs_->boxes.size(), 1u);
  const std::string& text = dialogs_->boxes[0].text;
  EXPECT_EQ(text.rfind("模版沒有標題儲存格 [標題]，無法輸出。", 0), 0u) << text;
  EXPECT_EQ(dialogs_->boxes[0].buttons, frame::Buttons::Ok);
}

// The template's own file is never changed: only the copy is scanned and filled.
TEST_P(SummaryGeneratorTest, TheTemplateItselfStaysAsItWas) {
  ASSERT_EQ(Run("minimal", {"A00001"}), 1);
  const ReadBook original = ReadReport(templatePath_);
  EXPECT_EQ(original.Text("Sheet1", "A3"), "行基準點");
  EXPECT_EQ(original.Text("Sheet1", "B3"), "[工號]");
  EXPECT_EQ(original.sheets, std::vector<std::string>{"Sheet1"});
}

// A file that is no workbook: the engine's error names it; the template is not touched.
TEST_P(SummaryGeneratorTest, AFileThatIsNoWorkbookIsReportedByName) {
  templatePath_ = app_.Path() / "Model" / (std::string(kTitle) + "." + Ext());
  { std::ofstream(templatePath_) << "not a workbook"; }
  outputPath_ = app_.Path() / "Excel" / ("out." + Ext());
  std::vector<std::string> ids{"A00001"};
  EXPECT_EQ(report_.GenerateSummaryReport(ids, progress_, templatePath_.string(),
                                          outputPath_.string(), "AttenSum", {}),
            -1);
  ASSERT_EQ(dialogs_->boxes.size(), 1u);
  // The text names the template the user has to mend, not the copy in Excel.
  EXPECT_EQ(
      dialogs_->boxes[0].text.rfind("1004:無法讀取模版文件 " + templatePath_.string() + "：", 0),
      0u)
      << dialogs_->boxes[0].text;
  EXPECT_EQ(dialogs_->boxes[0].text.find("out." + Ext()), std::string::npos)
      << dialogs_->boxes[0].text;
  std::ifstream kept(templatePath_);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(kept)), {}), "not a workbook");
}

// Another program keeps the database locked: one message naming the lock after one busy
// timeout, from the first caption lookup.
TEST_P(SummaryGeneratorTest, ALockedDatabaseEndsTheRunOnceNamingTheLock) {
  const fs::path file = app_.Path() / "host.db";
  fs::copy_file(testing::SampleDatabase(), file);
  UseConnection(db::OpenConnection("sqlite:" + file.string()));
  auto writer = db::OpenConnection("sqlite:" + file.string(), false);
  writer->Execute("BEGIN EXCLUSIVE");
  EXPECT_EQ(Run("minimal", {"A00001"}), -1);
  writer->Execute("ROLLBACK");
  ASSERT_EQ(dialogs_->boxes.size(), 1u);
  const std::string& text = dialogs_->boxes[0].text;
  EXPECT_EQ(
      text.rfind("5:database is locked: another connection holds a lock on " + file.string(), 0),
      0u)
      << text;
}

// The title names the report sheet: a title the workbook already holds as a sheet name (the
// template's other sheets, the template sheet's new name 模版) is refused before the fill,
// and no unfilled report is left behind.
TEST_P(SummaryGeneratorTest, ATitleThatIsAlreadyASheetNameIsRefusedBeforeTheFill) {
  for (const auto& [title, fixture] :
       {std::pair<std::string, std::string>{"說明", "edge_case"}, {"模版", "minimal"}}) {
    SCOPED_TRACE(title);
    dialogs_->boxes.clear();
    context_.HostTitle = title;
    EXPECT_EQ(Run(fixture, {"A00001"}), -1);
    ASSERT_EQ(dialogs_->boxes.size(), 1u);
    EXPECT_EQ(
        dialogs_->boxes[0].text,
        "報表標題「" + title + "」不能用作工作表名稱：模版 " + templatePath_.string() +
            " 的報表中已有同名的工作表，無法輸出。請改用其他標題，或把模版中的該工作表改名。");
    EXPECT_EQ(dialogs_->boxes[0].title, Msg(101));
    EXPECT_TRUE(fs::exists(outputPath_));  // the copy stays, as after any refused template
  }
}

// Runs the host handled that were refused or went wrong here: each case with what it gives
// now (the former outcome in its comment). Outputs are read by openpyxl, .xls by LibreOffice.
TEST_P(SummaryGeneratorTest, FormerRefusalsAndFaultsOfTheRun) {
  struct Case {
    const char* what;
    std::string fixture;
    std::function<void(sheet::Worksheet&)> edit;
    int employees;
    int16_t rows;  // the run's result
    std::function<void(const ReadBook*, const std::vector<std::string>& boxes)> check;
  };
  const auto upper = [](std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), ::toupper);
    return text;
  };
  const std::vector<Case> cases = {
      // Was refused: "沒有指向此格式可用的欄".
      {"a total over an absolute column", "minimal",
       [](sheet::Worksheet& sheet) { sheet.Cells(4, 3).SetValue(Variant("{$C}")); }, 1, 1,
       [&](const ReadBook* book, const std::vector<std::string>&) {
         EXPECT_EQ(upper(book->Formula(kTitle, "C4")), "=SUM($C3:$C3)");
       }},
      // Was a circular =Sum(G5:G24) over G22, an employee's value.
      {"a total above the base row", "edge_case",
       [](sheet::Worksheet& sheet) { sheet.Cells(3, 7).SetValue(Variant("{G}")); }, 20, 20,
       [&](const ReadBook* book, const std::vector<std::string>&) {
         EXPECT_EQ(upper(book->Formula(kTitle, "G3")), "=SUM(G5:G24)");
         EXPECT_EQ(book->Formula(kTitle, "G22"), "");
         EXPECT_NE(book->Text(kTitle, "G22"), "");
       }},
      // Was cut at column 70: BS and beyond never reached the report.
      {"a template wider than 70 columns", "keyword_columns",
       [](sheet::Worksheet& sheet) { sheet.Cells(2, 73).SetValue(Variant("BU")); }, 1, 1,
       [&](const ReadBook* book, const std::vector<std::string>&) {
         EXPECT_EQ(book->Text(kTitle, "BU2"), "BU");
       }},
      // Was status 1035 ("no records"): nothing restricts the rows, which is error 9.
      {"no condition and no employee",
       "team_pay",
       {},
       0,
       -1,
       [&](const ReadBook*, const std::vector<std::string>& boxes) {
         ASSERT_EQ(boxes.size(), 1u);
         EXPECT_EQ(boxes[0].rfind("9:", 0), 0u) << boxes[0];
         EXPECT_TRUE(report_.StatusText().empty());
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dialogs_->boxes.clear();
    context_.ResultTable = c.fixture == "team_pay" ? "DeptPaySum" : "AttenSum";
    const auto ids = testing::SummaryEmployees(*context_.Connection, "2024", "03", c.employees);
    ASSERT_EQ(Run(c.fixture, c.employees > 0 ? ids : std::vector<std::string>{}, {}, c.edit),
              c.rows)
        << (dialogs_->boxes.empty() ? report_.StatusText() : dialogs_->boxes[0].text);
    if (c.rows < 0) {
      c.check(nullptr, BoxTexts());
      continue;
    }
    EXPECT_TRUE(dialogs_->boxes.empty());
    const ReadBook book = ReadReport(report_.ReportPath(), Ext() == "xls");
    c.check(&book, BoxTexts());
    fs::remove(report_.ReportPath());
  }
}

// Every unreadable template, in both formats: the text names the template in Model in the
// interface's language, never the copy in Excel.
TEST_P(SummaryGeneratorTest, AnUnreadableTemplateIsNamedByItsPathInModel) {
  outputPath_ = app_.Path() / "Excel" / ("out." + Ext());
  std::vector<std::string> ids{"A00001"};
  for (const testing::DamagedTemplate& damaged :
       testing::DamagedTemplates(testing::SampleTemplate("考勤匯總報表.xlsx"),
                                 testing::SampleTemplate("考勤匯總報表.xls"))) {
    if (damaged.extension != "." + Ext()) continue;
    SCOPED_TRACE(damaged.name);
    dialogs_->boxes.clear();
    templatePath_ = app_.Path() / "Model" / (std::string(kTitle) + "_damaged" + damaged.extension);
    ASSERT_TRUE(testing::WriteBytes(templatePath_, damaged.bytes));
    EXPECT_EQ(report_.GenerateSummaryReport(ids, progress_, templatePath_.string(),
                                            outputPath_.string(), "AttenSum", {}),
              -1);
    ASSERT_EQ(dialogs_->boxes.size(), 1u);
    const std::string& text = dialogs_->boxes[0].text;
    EXPECT_EQ(
        text.rfind("1004:無法讀取模版文件 " + templatePath_.string() + "：" + damaged.reason, 0),
        0u)
        << text;
    EXPECT_EQ(text.find(outputPath_.string()), std::string::npos) << text;
  }
}

// A formula whose tokens were kept as read cannot follow its footer row down under the data
// rows: the save fails, and the text names the template in Model and the formula's own cell
// there, not the copy in Excel and the report's cell it moved to. The trial says the same.
TEST_P(SummaryGeneratorTest, ContentTheFormatCannotHoldNamesTheTemplateAndItsCell) {
  if (Ext() != "xls") GTEST_SKIP() << "tokens kept as read are an .xls matter";
  const auto keptTokens = [](sheet::Worksheet& sheet) {
    testing::PutUntranslatableFormula(sheet.Parent().Data(), sheet.Data(), 4, 2);  // the footer
  };
  const auto ids = testing::SummaryEmployees(*context_.Connection, "2024", "03", 2);
  ASSERT_EQ(Run("minimal", ids, {}, keptTokens), -1);
  const std::string expected =
      "1004:模版 " + templatePath_.string() +
      " 的內容無法存入報表，請在模版中修改。\n工作表「Sheet1」的儲存格 B4：a formula whose "
      "tokens were not understood (read at B4) cannot be moved";
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{expected});

  const summary::SummaryGenerator generator(context_);
  const std::string scratch = (app_.Path() / ("trial." + Ext())).string();
  const run::TrialOutcome trial =
      generator.TrialRun(report_.Period(), templatePath_.string(), scratch, context_.ResultTable);
  EXPECT_FALSE(trial.completed);
  EXPECT_EQ(trial.boxes, std::vector<std::string>{expected});
}

INSTANTIATE_TEST_SUITE_P(Formats, SummaryGeneratorTest, ::testing::Values("xlsx", "xls"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace tally::summary
