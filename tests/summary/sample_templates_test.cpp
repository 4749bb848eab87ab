// Every summary template the sample folder ships, in both formats, filled from the sample
// database and read back by openpyxl / xlrd (LibreOffice for the .xls formulas).

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <ostream>
#include <set>

#include "automation/variant.h"
#include "frame/plugin_context.h"
#include "hostkit/components.h"
#include "resources/message_table.h"
#include "summary/summary_period.h"
#include "tests/common/scratch_folder.h"
#include "tests/summary/generator_runner.h"
#include "tests/summary/report_reader.h"
#include "tests/summary/summary_support.h"

namespace tally::summary {
namespace {

namespace fs = std::filesystem;
using testing::Cell;

struct SampleCase {
  const char* stem;  // the template's name and the host title
  const char* table;
  int16_t language;        // the message table in effect
  const char* condition;   // empty: restricted by employee numbers
  const char* keyCaption;  // caption of column B
  const char* sumCaption;  // caption of column F, the first total
};

// Test names and failure messages show the template's name.
void PrintTo(const SampleCase& sample, std::ostream* out) {
  *out << sample.stem;
}

// Sample templates: title in B1, headings in row 3, base row 4, totals from F in row 5, the
// signature row 6; any further sheet is kept.
const SampleCase kCases[] = {
    {"考勤匯總報表", "AttenSum", res::kTraditional, "", "工號", "應到天數"},
    {"考勤汇总报表", "AttenSum", res::kSimplified, "", "工號", "應到天數"},
    {"工資明細報表", "PayDetail", res::kTraditional, "", "工號", "底薪"},
    {"工资明细报表", "PayDetail", res::kSimplified, "", "工號", "底薪"},
    {"部門薪資匯總表", "DeptPaySum", res::kTraditional, " Factory='桃園廠'  and WageType='月薪' ",
     "廠別", "人數"},
};

std::string FieldOf(db::Connection& connection, const std::string& table,
                    const std::string& caption) {
  db::Recordset rows =
      connection.Execute("select FieldName from TableInfo where TableName = ? and Info = ?",
                         {Variant(table), Variant(caption)});
  if (rows.AtEnd()) ADD_FAILURE() << table << " has no column captioned " << caption;
  return rows.AtEnd() ? std::string() : rows.Fields().Item("FieldName").Value().ToText();
}

// The first twelve employees of the table for March 2024, in number order.
std::vector<std::string> FirstEmployees(db::Connection& connection, const std::string& table) {
  db::Recordset rows = connection.Execute("select EmpID from " + table +
                                          " where Yea = '2024' and Mon = '03' order by EmpID "
                                          "limit 12");
  std::vector<std::string> ids;
  for (; !rows.AtEnd(); rows.MoveNext())
    ids.push_back(rows.Fields().Item("EmpID").Value().ToText());
  return ids;
}

std::string Upper(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), ::toupper);
  return text;
}

class SampleTemplatesTest : public ::testing::TestWithParam<std::tuple<SampleCase, std::string>> {};

TEST_P(SampleTemplatesTest, FillFromTheSampleDatabase) {
  const auto& [sample, ext] = GetParam();
  testing::ScratchFolder app;
  fs::create_directories(app.Path() / "Model");
  fs::create_directories(app.Path() / "Excel");
  const fs::path templatePath = app.Path() / "Model" / (std::string(sample.stem) + "." + ext);
  fs::copy_file(testing::SampleTemplate(std::string(sample.stem) + "." + ext), templatePath);
  const fs::path outputPath = app.Path() / "Excel" / ("out." + ext);

  auto connection = testing::OpenSample();
  hostkit::RegisterHostComponents(connection);
  auto dialogs = std::make_shared<testing::RecordingDialogs>();
  frame::PluginContext context;
  context.HostTitle = sample.stem;
  context.ResultTable = sample.table;
  context.Kind = frame::DeliverableKind::Summary;
  context.Messages = &res::SummaryMessages(sample.language);
  context.UserDialogs = dialogs;
  context.AppFolder = app.Path();
  context.Connection = connection;
  GeneratorRunner report(context);
  report.Period() = MakeSummaryPeriod("2024", "3", sample.stem);
  testing::RecordingProgressBar progress;

  std::vector<std::string> ids;
  std::string where = sample.condition;
  if (where.empty()) {
    ids = FirstEmployees(*connection, sample.table);
    ASSERT_EQ(ids.size(), 12u);
    for (const auto& id : ids) where += (where.empty() ? "EmpID in ('" : "', '") + id;
    where += "')";
  }
  const std::string key = FieldOf(*connection, sample.table, sample.keyCaption);
  const std::string summed = FieldOf(*connection, sample.table, sample.sumCaption);
  db::Recordset expected =
      connection->Execute("select count(*) as n, total(" + summed + ") as s from " + sample.table +
                          " where Yea = '2024' and Mon = '03' and " + where);
  const int rows = expected.Fields().Item("n").Value().ToInt32();
  const double sum = expected.Fields().Item("s").Value().ToDouble();
  ASSERT_GT(rows, 0);
  std::set<std::string> keys;
  for (db::Recordset r = connection->Execute("select " + key + " as k from " + sample.table +
                                             " where Yea = '2024' and Mon = '03' and " + where);
       !r.AtEnd(); r.MoveNext()) {
    keys.insert(r.Fields().Item("k").Value().ToText());
  }

  ASSERT_EQ(report.GenerateSummaryReport(ids, progress, templatePath.string(), outputPath.string(),
                                         sample.table, sample.condition),
            rows)
      << (dialogs->boxes.empty() ? report.StatusText() : dialogs->boxes[0].text);
  EXPECT_TRUE(dialogs->boxes.empty());

  const testing::ReadBook book = testing::ReadReport(outputPath, /*libreoffice=*/ext == "xls");
  const std::string sheet = sample.stem;
  EXPECT_EQ(book.sheets, (std::vector<std::string>{sheet, "模版", "說明"}));
  EXPECT_EQ(book.active, sheet);
  EXPECT_EQ(book.Text(sheet, "B1"), "2024年03月" + sheet);
  EXPECT_EQ(book.Text(sheet, "A3"), "序號");
  double written = 0;
  for (int row = 4; row < 4 + rows; ++row) {
    EXPECT_EQ(book.Text(sheet, Cell(1, row)), std::to_string(row - 3));
    EXPECT_EQ(keys.count(book.Text(sheet, Cell(2, row))), 1u)
        << "row " << row << " holds " << book.Text(sheet, Cell(2, row));
    written += Variant(book.Text(sheet, Cell(6, row))).ToDouble();
  }
  EXPECT_NEAR(written, sum, 1e-6);
  const int totals = 4 + rows;
  EXPECT_EQ(book.Text(sheet, Cell(1, totals)), "合計");
  EXPECT_EQ(Upper(book.Formula(sheet, Cell(6, totals))),
            "=SUM(F4:F" + std::to_string(totals - 1) + ")");
  EXPECT_EQ(book.Text(sheet, Cell(2, totals + 1)), "製表：");
  EXPECT_EQ(book.Sheet(sheet).printTitles, "$1:$3");
  EXPECT_EQ(book.Sheet(sheet).orientation, "landscape");
  // The template sheet is kept, emptied of its base point and body fields.
  EXPECT_EQ(book.Text("模版", "A4"), "");
  EXPECT_EQ(book.Text("模版", "F5"), "{F}");
}

INSTANTIATE_TEST_SUITE_P(Samples, SampleTemplatesTest,
                         ::testing::Combine(::testing::ValuesIn(kCases),
                                            ::testing::Values("xlsx", "xls")),
                         [](const auto& info) {
                           const SampleCase& c = std::get<0>(info.param);
                           const std::string language =
                               c.language == res::kSimplified ? "Simplified" : "Traditional";
                           return std::string(c.table) + language + "_" + std::get<1>(info.param);
                         });

}  // namespace
}  // namespace tally::summary
