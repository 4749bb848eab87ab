// Drives the engine through the operations the report generators use, on the fixtures made
// by openpyxl and by LibreOffice, and saves each result with the checks it must pass.
// run_scenarios.py then checks every result with openpyxl, directly and after LibreOffice
// has re-saved it.
//
//   xlsx_scenarios FIXTURE_DIR OUT_DIR

#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "automation/error.h"
#include "spreadsheet/application.h"
#include "spreadsheet/workbook.h"
#include "spreadsheet/worksheet.h"

namespace fs = std::filesystem;
using namespace tally;
using namespace tally::sheet;

namespace {

// Wraps text as a JSON string, escaping just the quote and the backslash. Bytes of multi-byte
// UTF-8 characters never equal either of these, so Chinese sheet names pass through unchanged.
// Control characters are not escaped, so callers must pass text without them.
std::string Quote(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// The checks of one output, written as JSON lines for the Python checker.
class Checks {
 public:
  // Value, Number and Empty share the kind "value" and differ in the JSON type of the expected
  // operand: string, number or null. A formula is checked as a string that starts with "=".
  void Value(const std::string& cell, const std::string& v) { Add("value", Quote(cell), Quote(v)); }
  void Number(const std::string& cell, double v) { Add("value", Quote(cell), Num(v)); }
  void Empty(const std::string& cell) { Add("value", Quote(cell), "null"); }
  void IsDate(const std::string& cell) { Add("is_date", Quote(cell), "true"); }
  // What a spreadsheet program computes for the cell after recalculating.
  void Result(const std::string& cell, double v) { Add("result", Quote(cell), Num(v)); }
  // Either side may carry a "template:" prefix, as in "template:Template!B7", which the scenarios
  // use to name a cell of the fixture instead of the output.
  void SameStyle(const std::string& a, const std::string& b) {
    Add("same_style", Quote(a), Quote(b));
  }
  void Merged(const std::string& sheet, const std::vector<std::string>& areas) {
    Add("merged", Quote(sheet), List(areas));
  }
  void Height(const std::string& sheet, int row, double h) {
    Add("height", Quote(sheet), std::to_string(row) + ", " + Num(h));
  }
  void Width(const std::string& sheet, const std::string& col, double w) {
    Add("width", Quote(sheet), Quote(col) + ", " + Num(w));
  }
  void PrintArea(const std::string& sheet, const std::string& area) {
    Add("print_area", Quote(sheet), Quote(area));
  }
  void PrintTitles(const std::string& sheet, const std::string& rows) {
    Add("print_titles", Quote(sheet), Quote(rows));
  }
  // The list is built here because List would quote its items, and row numbers must stay JSON
  // numbers: {14, 27} gives [14, 27].
  void RowBreaks(const std::string& sheet, const std::vector<int>& above) {
    std::string list = "[";
    for (size_t i = 0; i < above.size(); ++i) list += (i ? ", " : "") + std::to_string(above[i]);
    Add("row_breaks", Quote(sheet), list + "]");
  }
  void Paper(const std::string& sheet, int size, const std::string& orientation) {
    Add("paper", Quote(sheet), std::to_string(size) + ", " + Quote(orientation));
  }
  // The first chart's top-left anchor row (1-based) and a comment's cell.
  void ChartRow(const std::string& sheet, int row) {
    Add("chart_row", Quote(sheet), std::to_string(row));
  }
  void Comment(const std::string& cell, const std::string& text) {
    Add("comment", Quote(cell), Quote(text));
  }
  // Kept pieces that must follow the rows: a validation's and a conditional format's
  // range, a hyperlink's cell.
  void Validation(const std::string& sheet, const std::string& sqref) {
    Add("validation", Quote(sheet), Quote(sqref));
  }
  void Conditional(const std::string& sheet, const std::string& sqref) {
    Add("conditional", Quote(sheet), Quote(sqref));
  }
  void Link(const std::string& cell, const std::string& target) {
    Add("link", Quote(cell), Quote(target));
  }
  void Dpi(const std::string& sheet, int dpi) { Add("dpi", Quote(sheet), std::to_string(dpi)); }
  void Sheets(const std::vector<std::string>& names, const std::string& active) {
    Add("sheets", List(names), Quote(active));
  }
  // The comma is left off after the last line because JSON allows no trailing one. With no checks
  // the output is still a valid, empty array.
  void Write(const fs::path& path) const {
    std::ofstream out(path);
    out << "[\n";
    for (size_t i = 0; i < lines_.size(); ++i)
      out << "  " << lines_[i] << (i + 1 < lines_.size() ? ",\n" : "\n");
    out << "]\n";
  }

 private:
  // 17 significant digits are enough for a double to be read back as exactly the same value.
  // Infinity and NaN have no JSON form and must not be passed.
  static std::string Num(double v) {
    std::ostringstream s;
    s.precision(17);
    s << v;
    return s.str();
  }
  static std::string List(const std::vector<std::string>& items) {
    std::string out = "[";
    for (size_t i = 0; i < items.size(); ++i) out += (i ? ", " : "") + Quote(items[i]);
    return out + "]";
  }
  // Both operands must already be JSON text. The second may hold two values joined by a comma, so
  // Height("Template", 7, 18) becomes ["height", "Template", 7, 18], with four elements.
  void Add(const char* kind, const std::string& a, const std::string& b) {
    lines_.push_back("[" + Quote(kind) + ", " + a + ", " + b + "]");
  }
  std::vector<std::string> lines_;
};

std::string Label(int day) {
  return "1月" + std::to_string(day) + "日";
}

// The day expansion of the monthly report: copy a pattern row, insert it, label it; then
// delete the three patterns. 31 days starting on a Saturday.
void DayExpansion(const fs::path& fixture, const fs::path& out, Checks& checks) {
  // Working on a fresh copy keeps the fixture unchanged for the other scenarios and replaces the
  // result of an earlier run.
  fs::copy_file(fixture, out, fs::copy_options::overwrite_existing);
  Application app;
  Workbook& book = app.Open(out);
  Worksheet& ws = book.Sheet("Template");
  // The pattern rows start at row 6: weekday in 6, Saturday in 7, Sunday in 8.
  const int ref = 6, days = 31;
  for (int i = 1; i <= days; ++i) {
    int weekday = (i - 1) % 7;  // 0 Saturday, 1 Sunday, others weekdays
    // Each earlier day has pushed the patterns down one row, hence the i - 1 in every branch. Day
    // 1 copies row 7; day 2 copies row 9, where the Sunday pattern from row 8 now stands; day 3
    // copies row 8, where the weekday pattern from row 6 has arrived.
    int source = weekday == 0 ? ref + 1 + i - 1 : weekday == 1 ? ref + 2 + i - 1 : ref + i - 1;
    ws.Rows(std::to_string(source) + ":" + std::to_string(source)).Copy();
    // Day i goes in directly above the patterns, so the finished days stay in order from row 6 and
    // the patterns remain below them for the next copy.
    ws.Rows(ref + i - 1).Insert(Shift::Down);
    ws.Cells(ref + i - 1, 1).SetValue(Label(i));
  }
  // After 31 insertions the patterns stand in rows 37 to 39. The index stays at 37 because each
  // deletion moves the next pattern up into that row.
  for (int k = 0; k < 3; ++k) ws.Rows(ref + days).Delete(Shift::Up);
  ws.Cells(ref, 2).SetValue(0.375);
  ws.Cells(ref, 3).SetValue(0.75);
  book.Save();

  for (int i = 1; i <= days; ++i) {
    int r = ref + i - 1;
    std::string row = std::to_string(r);
    checks.Value("Template!A" + row, Label(i));
    checks.Value("Template!D" + row, "=C" + row + "-B" + row);
    checks.Value("Template!H" + row, "=D" + row + "+E" + row);
    int weekday = (i - 1) % 7;
    // The expected style comes from the pattern's original row in the fixture, not from where the
    // pattern had moved to when it was copied.
    std::string pattern = weekday == 0 ? "B7" : weekday == 1 ? "B8" : "B6";
    checks.SameStyle("Template!B" + row, "template:Template!" + pattern);
    if (weekday == 0) checks.Height("Template", r, 18);
    if (weekday == 1) checks.Height("Template", r, 19.5);
  }
  checks.Number("Template!B6", 0.375);
  // D6 is C6 - B6, so 0.75 - 0.375 = 0.375. H6 adds E6 to that and must give the same number.
  checks.Result("Template!D6", 0.375);
  checks.Result("Template!H6", 0.375);
  // Rows below the patterns move by 31 insertions less 3 deletions, a net 28: the total goes from
  // row 9 to 37 and the signature row from 12 to 40.
  checks.Value("Template!A37", "Total");
  // The total summed the three pattern rows. Inserting above them moved that range down with them
  // instead of widening it, so deleting them leaves the formula no range.
  checks.Value("Template!H37", "=SUM(#REF!)");
  checks.Value("Template!A38", "結束");
  checks.Value("Template!A40", "Signed");
  checks.Merged("Template", {"A1:H1", "A40:C41", "E2:G2"});
  checks.PrintArea("Template", "$A$1:$H$40");
  checks.PrintTitles("Template", "1:5");
  checks.RowBreaks("Template", {38});
  // A formula on another sheet must follow the total too, from H9 to H37.
  checks.Value("Data!B1", "=Template!H37*2");
  checks.ChartRow("Template", 38);
  checks.Validation("Template", "D40:E40");
  checks.Conditional("Template", "A38");
  // The pattern rows' rules cover every day row; a weekday row carries the pattern's note.
  checks.Validation("Template", "E6:E36");
  checks.Conditional("Template", "H6:H36");
  // Row 8 is day 3, the first weekday, since days 1 and 2 are a Saturday and a Sunday.
  checks.Comment("Template!G8", "pattern note");
  checks.Link("Template!F40", "https://example.org/signature");
  checks.Comment("Template!G40", "signature note");
  checks.Paper("Template", 9, "landscape");
  checks.Width("Template", "G", 25.5);
  checks.Sheets({"Template", "Data"}, "Template");
}

// The employee blocks: the template sheet is copied before itself, emptied, and the block
// pasted once per employee with its heights, values and totals.
void Blocks(const fs::path& fixture, const fs::path& out, Checks& checks) {
  fs::copy_file(fixture, out, fs::copy_options::overwrite_existing);
  Application app;
  Workbook& book = app.Open(out);
  Worksheet& tpl = book.ActiveSheet();
  tpl.SetName("模版");
  // The argument is the sheet the copy is placed before. The copy becomes the active sheet, which
  // is how the next line gets hold of it, while tpl goes on naming the original.
  tpl.Copy(tpl);
  Worksheet& report = book.ActiveSheet();
  report.SetName("考勤月報表");
  // Emptying the rows does away with the copied block, so the report holds just what is pasted
  // below.
  report.Rows("1:200").Delete(Shift::Up);
  for (int c = 1; c <= 8; ++c) report.Columns(c).SetColumnWidth(tpl.Columns(c).ColumnWidth());
  const int rowCount = 13;
  for (int n = 0; n < 3; ++n) {
    tpl.Range("A1:$H" + std::to_string(rowCount)).Copy();
    // Blocks start at rows 1, 14 and 27. An offset of k from start is row k + 1 of the block, so
    // start + 5 is its row 6.
    int start = rowCount * n + 1;
    report.Paste(report.Range("A" + std::to_string(start)));
    for (int r = 1; r <= rowCount; ++r)
      report.Rows(start + r - 1).SetRowHeight(tpl.Rows(r).RowHeight());
    report.Cells(start + 1, 2).SetValue("E00" + std::to_string(n + 1));
    report.Cells(start + 5, 5).SetValue(1.5 * (n + 1));
    // Passing a Date rather than a plain double matters: the IsDate check below requires the cell
    // to read back as a date.
    report.Cells(start + 2, 4).SetValue(Date{38412.0 + n});
    report.Cells(start + 8, 5)
        .SetValue("=Sum(E" + std::to_string(start + 5) + ":E" + std::to_string(start + 7) + ")");
    // The call for the first block, at row 1, must leave no break, as nothing lies above it; the
    // expected breaks are 14 and 27 alone.
    report.AddHPageBreak(report.Range("A" + std::to_string(start)));
  }
  // The area ends at row 38, one short of the last block's 13 rows, just as the template's own
  // area ends at row 12.
  report.PageSetup().SetPrintArea("A1:$H" + std::to_string(rowCount * 3 - 1));
  report.PageSetup().SetPaperSize(tpl.PageSetup().PaperSize());
  report.PageSetup().SetOrientation(tpl.PageSetup().Orientation());
  report.PageSetup().SetPrintQuality(tpl.PageSetup().PrintQuality());
  report.PageSetup().SetPrintTitleRows(tpl.PageSetup().PrintTitleRows());
  app.SetVisible(true);  // saves the workbook to its file

  checks.Sheets({"考勤月報表", "模版", "Data"}, "考勤月報表");
  for (int n = 0; n < 3; ++n) {
    int start = rowCount * n + 1;
    // Turns a column and a 1-based row within the block into a full address: in the second block,
    // at("H", 9) is H22.
    auto at = [&](const char* col, int r) {
      return std::string("考勤月報表!") + col + std::to_string(start + r - 1);
    };
    checks.Value(at("A", 1), "月報表");
    checks.SameStyle(at("A", 1), "template:Template!A1");
    checks.SameStyle(at("C", 6), "template:Template!C6");
    checks.Value(at("B", 2), "E00" + std::to_string(n + 1));
    checks.Number(at("E", 6), 1.5 * (n + 1));
    checks.IsDate(at("D", 3));
    // Relative references must move with the paste: in the second block this is "=C20-B20".
    checks.Value(at("D", 7), "=C" + std::to_string(start + 6) + "-B" + std::to_string(start + 6));
    checks.Value(at("H", 9),
                 "=SUM($H" + std::to_string(start + 5) + ":$H" + std::to_string(start + 7) + ")");
    // The spelling "Sum" must be kept as it was set, unlike the "SUM" that the pasted formula in
    // column H brings from the template.
    checks.Value(at("E", 9),
                 "=Sum(E" + std::to_string(start + 5) + ":E" + std::to_string(start + 7) + ")");
    checks.Height("考勤月報表", start, 30);
    checks.Height("考勤月報表", start + 7, 19.5);
  }
  checks.Merged("考勤月報表", {"A1:H1", "A12:C13", "A14:H14", "A25:C26", "A27:H27", "A38:C39",
                               "E15:G15", "E28:G28", "E2:G2"});
  // Every block brings the template's rules, links and notes at its own rows.
  checks.Validation("考勤月報表", "D12:E12 D25:E25 D38:E38");
  // The pasted copies are expected as one rule with three space-separated ranges, each 13 rows
  // below the one before.
  checks.Validation("考勤月報表", "E6:E8 E19:E21 E32:E34");
  checks.Conditional("考勤月報表", "H6:H8 H19:H21 H32:H34");
  for (int n = 0; n < 3; ++n) {
    std::string row = std::to_string(rowCount * n + 12);
    checks.Link("考勤月報表!F" + row, "https://example.org/signature");
    checks.Comment("考勤月報表!G" + row, "signature note");
    checks.Comment("考勤月報表!G" + std::to_string(rowCount * n + 6), "pattern note");
  }
  checks.Width("考勤月報表", "G", 25.5);
  checks.Width("考勤月報表", "A", 12);
  checks.PrintArea("考勤月報表", "$A$1:$H$38");
  checks.RowBreaks("考勤月報表", {14, 27});
  checks.Paper("考勤月報表", 9, "landscape");
  checks.Dpi("考勤月報表", 300);
  checks.PrintTitles("考勤月報表", "1:5");
  checks.PrintArea("模版", "$A$1:$H$12");
  // Renaming the template must rewrite the formula that refers to it, and the copy must not draw
  // that reference to itself.
  checks.Value("Data!B1", "=模版!H9*2");
}

// A sheet copied before itself: the copy brings its own comments, chart and print settings.
void SheetCopy(const fs::path& fixture, const fs::path& out, Checks& checks) {
  fs::copy_file(fixture, out, fs::copy_options::overwrite_existing);
  Application app;
  Workbook& book = app.Open(out);
  Worksheet& tpl = book.Sheet("Template");
  tpl.Copy(tpl);
  // The write goes to the copy, which is active after Copy.
  book.ActiveSheet().Cells(3, 3).SetValue("in the copy");
  book.Save();
  checks.Sheets({"Template (2)", "Template", "Data"}, "Template (2)");
  // Both sheets get the same checks, so a piece that was moved to the copy instead of duplicated
  // would fail on the original.
  for (const char* sheet : {"Template (2)", "Template"}) {
    std::string s = sheet;
    checks.Comment(s + "!G12", "signature note");
    checks.ChartRow(s, 10);
    checks.PrintArea(s, "$A$1:$H$12");
    checks.PrintTitles(s, "1:5");
    checks.Merged(s, {"A1:H1", "A12:C13", "E2:G2"});
    checks.Value(s + "!H9", "=SUM($H6:$H8)");
  }
  checks.Value("Template (2)!C3", "in the copy");
  checks.Value("Data!B1", "=Template!H9*2");
}

// Open and save without a change.
void RoundTrip(const fs::path& fixture, const fs::path& out, Checks& checks) {
  fs::copy_file(fixture, out, fs::copy_options::overwrite_existing);
  Application app;
  app.Open(out).Save();
  checks.Sheets({"Template", "Data"}, "Template");
}

}  // namespace

// Runs each scenario on each fixture, which gives eight workbooks. Exits with 2 on wrong usage, 1
// if a scenario reported an Error, otherwise 0.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: xlsx_scenarios FIXTURE_DIR OUT_DIR\n";
    return 2;
  }
  fs::path fixtures = argv[1], out = argv[2];
  fs::create_directories(out);
  struct Scenario {
    const char* name;
    void (*run)(const fs::path&, const fs::path&, Checks&);
  };
  const Scenario scenarios[] = {{"roundtrip", RoundTrip},
                                {"days", DayExpansion},
                                {"blocks", Blocks},
                                {"sheetcopy", SheetCopy}};
  int failures = 0;
  for (const char* fixture : {"template", "template_lo"}) {
    for (const Scenario& s : scenarios) {
      fs::path target = out / (std::string(s.name) + "_" + fixture + ".xlsx");
      Checks checks;
      // Catching inside the loop lets the remaining scenarios run after one has failed.
      try {
        s.run(fixtures / (std::string(fixture) + ".xlsx"), target, checks);
        // Reached only when the scenario returns normally, so a failed one writes no checks. The
        // extension is replaced on a temporary path because replace_extension changes its object
        // and target is still needed for the error message.
        checks.Write(fs::path(target).replace_extension(".checks.json"));
      } catch (const Error& e) {
        std::cerr << target << ": " << e.Report() << "\n";
        ++failures;
      }
    }
  }
  return failures ? 1 : 0;
}
