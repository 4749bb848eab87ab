// .xls workbooks through the engine: fixtures made by xlwt and LibreOffice are opened, edited
// the way the report generators edit them, saved, and checked with xlrd and LibreOffice.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>

#include "automation/error.h"
#include "spreadsheet/application.h"
#include "spreadsheet/codec.h"
#include "spreadsheet/model.h"
#include "spreadsheet/workbook.h"
#include "spreadsheet/worksheet.h"
#include "spreadsheet/xls/biff_ids.h"
#include "spreadsheet/xls/biff_records.h"
#include "spreadsheet/xls/byte_order.h"
#include "spreadsheet/xls/compound_file.h"
#include "spreadsheet/xls/drawing_ids.h"
#include "spreadsheet/xls/office_art.h"
#include "spreadsheet/xls/sheet_drawing.h"
#include "spreadsheet/xls/xls_codec.h"
#include "spreadsheet/xls/xls_error.h"
#include "spreadsheet/xls/xls_extras.h"
#include "tests/common/scratch_folder.h"

namespace tally::sheet {
namespace {

namespace fs = std::filesystem;
const fs::path kFixtures = TALLY_XLS_FIXTURES;
const fs::path kScripts = TALLY_XLS_SCRIPTS;

struct PyRun {
  int status;
  std::string output;
};

PyRun Python(const std::string& script, const std::string& args, const fs::path& folder) {
  fs::path log = folder / "python.log";
  std::string cmd = "/usr/bin/python3 '" + (kScripts / script).string() + "' " + args + " > '" +
                    log.string() + "' 2>&1";
  int rc = std::system(cmd.c_str());
  std::ifstream in(log);
  std::string out((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return {WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, out};
}

// A comma-separated list of numbers in ascending order.
std::string Sorted(const std::string& list) {
  std::vector<long> v;
  for (size_t at = 0; at < list.size();) {
    size_t comma = list.find(',', at);
    v.push_back(std::stol(list.substr(at, comma - at)));
    at = comma == std::string::npos ? list.size() : comma + 1;
  }
  std::sort(v.begin(), v.end());
  std::string out;
  for (long n : v) out += (out.empty() ? "" : ",") + std::to_string(n);
  return out;
}

std::string Q(const fs::path& p) {
  return "'" + p.string() + "'";
}

std::vector<uint8_t> Bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
}

class XlsWorkbook : public ::testing::Test {
 protected:
  testing::ScratchFolder tmp;
  Application app;

  fs::path Copy(const std::string& fixture) {
    fs::path to = tmp / fixture;
    fs::copy_file(kFixtures / fixture, to);
    return to;
  }
  void ExpectChecks(const fs::path& file, const std::string& json) {
    fs::path spec = tmp / "spec.json";
    std::ofstream(spec) << json;
    PyRun r = Python("check_xls.py", Q(file) + " " + Q(spec), tmp.Path());
    EXPECT_EQ(r.status, 0) << r.output;
  }
};

TEST_F(XlsWorkbook, OpenAndSaveKeepsWhatReadersSee) {
  for (const char* fixture : {"xlwt_template.xls", "lo_template.xls"}) {
    SCOPED_TRACE(fixture);
    fs::path file = Copy(fixture);
    Workbook& book = app.Open(file);
    EXPECT_EQ(book.Format(), FileFormat::Xls);
    book.Save();
    app.CloseAll();
    PyRun r =
        Python("compare_xlrd.py", "--styles " + Q(kFixtures / fixture) + " " + Q(file), tmp.Path());
    EXPECT_EQ(r.status, 0) << r.output;
  }
  // Shared formulas come back as one formula per cell; print settings stay.
  ExpectChecks(tmp / "lo_template.xls", R"json({
  "xlrd": [["print_area", "報表", "$A$1:$G$45"], ["print_titles", "報表", "$3:$3"]],
  "lo": [
    ["sheets", null, ["報表", "Data Sheet"]],
    ["formula", "報表", "F4", "=D4+E4"], ["formula", "報表", "F30", "=D30+E30"],
    ["formula", "報表", "G30", "=$D$4*0+F30/'Data Sheet'!$A$1"],
    ["formula", "報表", "F45", "=SUM(F4:F43)"],
    ["formula", "Data Sheet", "B1", "=報表!F4*2"],
    ["paper", "報表", 9], ["orientation", "報表", "landscape"], ["row_breaks", "報表", [23]]]})json");
}

TEST_F(XlsWorkbook, GeneratorOperationsSurviveTheSave) {
  fs::path file = Copy("xlwt_template.xls");
  Workbook& book = app.Open(file);
  Worksheet& tpl = book.Sheet("模版");
  tpl.Copy(tpl);
  Worksheet& report = book.ActiveSheet();
  report.SetName("考勤月報表");
  report.Rows("4:6").Copy();
  report.Rows(20).Insert(Shift::Down);  // rows 20-22: copies of 4-6
  app.ClearClipboard();
  report.Rows(8).Delete(Shift::Up);  // copies now at 19-21, the totals row at 13
  report.Cells(19, 2).SetValue("張三");
  report.Cells(20, 4).SetValue(9.25);
  report.Cells(30, 6).SetValue("=Sum($F$19:$F$21)");
  report.Cells(31, 8).SetValue(Date{45292.0});  // into an empty, General cell
  report.Cells(32, 8).SetValue(Date{45292.5});
  report.Cells(33, 8).SetValue(2.5);
  report.Rows(20).SetRowHeight(30);
  report.Columns(3).SetColumnWidth(20);
  report.PageSetup().SetPrintArea("$A$1:$F$40");
  report.PageSetup().SetPrintTitleRows("$1:$3");
  report.PageSetup().SetOrientation(kLandscape);
  report.PageSetup().SetPaperSize(kPaperA4);
  report.AddHPageBreak(report.Range("A25"));
  book.Save();
  app.CloseAll();

  ExpectChecks(file, R"json({
  "xlrd": [
    ["sheets", null, ["考勤月報表", "模版", "資料"]],
    ["value", "考勤月報表", "B19", "張三"], ["value", "考勤月報表", "D20", 9.25],
    ["value", "考勤月報表", "A1", "考勤月報表"], ["value", "考勤月報表", "B4", "E003"],
    ["value", "考勤月報表", "B8", "E008"], ["value", "考勤月報表", "A13", "合計"],
    ["fill", "考勤月報表", "A19", "A4"], ["fill", "考勤月報表", "A3", "B3"],
    ["fill", "考勤月報表", "A7", "模版!A7"], ["fill", "考勤月報表", "A13", "模版!A14"],
    ["fill", "考勤月報表", "A8", "模版!A9"],
    ["merged", "考勤月報表", "A1:F2"], ["merged", "模版", "A1:F2"],
    ["width", "考勤月報表", 2, 5120], ["width", "模版", 2, 3584],
    ["height", "考勤月報表", 19, 600], ["height", "考勤月報表", 0, 600],
    ["value", "模版", "B4", "E003"], ["value", "模版", "B9", "E008"],
    ["date", "考勤月報表", "H31"], ["date", "考勤月報表", "H32"], ["value", "考勤月報表", "H31", 45292],
    ["value", "考勤月報表", "H33", 2.5], ["cell_xf", "考勤月報表", "H33"], ["cell_xf", "考勤月報表", "H31"],
    ["print_area", "考勤月報表", "$A$1:$F$40"], ["print_titles", "考勤月報表", "$1:$3"]],
  "lo": [
    ["sheets", null, ["考勤月報表", "模版", "資料"]],
    ["formula", "考勤月報表", "F19", "=E19-D19"], ["formula", "考勤月報表", "F13", "=SUM($F$4:$F$12)"],
    ["formula", "考勤月報表", "F30", "=SUM($F$19:$F$21)"],
    ["formula", "考勤月報表", "C14", "=資料!B2*2"], ["formula", "模版", "C15", "=資料!B2*2"],
    ["formula", "模版", "B15", "=IF(F14>80,\"多\",\"少\")"],
    ["formula", "模版", "E15", "=VLOOKUP(\"E005\",B4:F13,3,FALSE())"],
    ["paper", "考勤月報表", 9], ["orientation", "考勤月報表", "landscape"],
    ["row_breaks", "考勤月報表", [7, 24]], ["row_breaks", "模版", [8]]]})json");
}

TEST_F(XlsWorkbook, CopiedSheetKeepsItsNotesUnderIdsOfItsOwn) {
  fs::path file = Copy("lo_drawing.xls");
  Workbook& book = app.Open(file);
  Worksheet& tpl = book.Sheet(1);
  tpl.Copy(tpl);
  book.ActiveSheet().SetName("報表");
  book.Save();
  app.CloseAll();
  auto saved = ReadXls(file);
  ASSERT_EQ(saved->sheets.size(), 2u);
  uint32_t ids[2];
  for (int i = 0; i < 2; ++i) {
    auto* ex = dynamic_cast<xls::XlsSheetExtras*>(saved->sheets[i]->extras.get());
    ASSERT_NE(ex, nullptr);
    ids[i] = xls::DrawingIds::DrawingOf(xls::BodyWithDrawing(*ex));
    EXPECT_NE(ids[i], 0u);
  }
  EXPECT_NE(ids[0], ids[1]) << "two sheets with one drawing id";
  ExpectChecks(file, R"json({
  "xlrd": [["sheets", null, ["報表", "模版"]],
    ["note", "報表", "B2", "填入員工編號"], ["note", "報表", "D5", "second note"],
    ["note", "模版", "B2", "填入員工編號"], ["note", "模版", "D5", "second note"]],
  "lo": [["note", "報表", "B2", "填入員工編號"], ["note", "模版", "D5", "second note"]]})json");
}

TEST_F(XlsWorkbook, KeptRangesFollowInsertedAndDeletedRows) {
  fs::path file = Copy("lo_drawing.xls");
  Workbook& book = app.Open(file);
  Worksheet& ws = book.Sheet(1);
  ws.Rows("5:7").Insert(Shift::Down);  // conditional format C10:C20 -> C13:C23
  ws.Rows(15).Delete(Shift::Up);       // -> C13:C22
  book.Save();
  app.CloseAll();
  ExpectChecks(file, R"json({
  "xlrd": [["note", "模版", "B2", "填入員工編號"], ["note", "模版", "D8", "second note"],
           ["value", "模版", "C13", 10]],
  "lo": [["cond_format", "模版", "C13:C22"], ["validation", "模版", "E13:E22"],
         ["note", "模版", "D8", "second note"]]})json");
}

TEST_F(XlsWorkbook, WhatTheFormatCannotHoldFailsTheSaveAndKeepsTheFile) {
  struct Case {
    const char* what;
    std::function<void(Worksheet&)> edit;
    const char* message;
  };
  const Case cases[] = {
      {"row past 65,536", [](Worksheet& ws) { ws.Data().CellAt(70000, 1).kind = CellKind::Number; },
       "65,536"},
      {"formula without a BIFF8 form",
       [](Worksheet& ws) { ws.Cells(3, 3).SetValue("=XLOOKUP(1,A1:A2,B1:B2)"); }, "cell C3"},
      {"more page breaks than Excel 97-2003 keeps",
       [](Worksheet& ws) {
         for (int32_t r = 2; r < 2000; r += 1) ws.Data().rowBreaks.push_back(r);
       },
       "1,026"},
      {"text too long",
       [](Worksheet& ws) {
         Cell& c = ws.Data().CellAt(2, 2);
         c.kind = CellKind::Text;
         c.text = std::string(40000, 'x');
       },
       "32,767"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::path file = tmp / "book.xls";
    fs::remove(file);
    fs::copy_file(kFixtures / "xlwt_template.xls", file);
    std::vector<uint8_t> before = Bytes(file);
    Workbook& book = app.Open(file);
    c.edit(book.Sheet(1));
    try {
      book.Save();
      ADD_FAILURE() << "saved";
    } catch (const Error& e) {
      EXPECT_EQ(e.Number(), 1004);
      EXPECT_NE(e.Description().find(c.message), std::string::npos) << e.Description();
    }
    app.CloseAll();
    EXPECT_EQ(Bytes(file), before) << "the file is left as it was";
  }
}

// What a template keeps beside its cells follows row edits as a spreadsheet moves it: notes,
// links and rules in deleted rows go with them (never to row 1), the picture moves with its
// rows, pasted blocks get their own copies. Each case edits a fresh copy of the template.
TEST_F(XlsWorkbook, KeptItemsFollowRowEditsAndPastes) {
  struct Case {
    const char* what;
    std::function<void(Worksheet&)> edit;
    const char* spec;  // check_blocks.py items for a block starting at row 1
  };
  const Case cases[] = {
      {"rows inserted above move everything down",
       [](Worksheet& ws) { ws.Rows("1:2").Insert(Shift::Down); },
       R"("notes": {"B5": "第一次上班打卡", "K10": "主管簽名"},
          "links": {"M10": "https://example.com/rules"}, "cond_formats": {"I6:I8": "cellIs", "J6:J8": "expression"},
          "validations": {"K10": "list", "H6:H8": "decimal"}, "pictures": ["C3"])"},
      {"the footer row deleted takes its note, link and list with it",
       [](Worksheet& ws) { ws.Rows(8).Delete(Shift::Up); },
       R"("notes": {"B3": "第一次上班打卡"}, "links": {},
          "cond_formats": {"I4:I6": "cellIs", "J4:J6": "expression"},
          "validations": {"H4:H6": "decimal"}, "pictures": ["C1"])"},
      {"the header deleted takes the picture and the heading's note",
       [](Worksheet& ws) { ws.Rows("1:3").Delete(Shift::Up); },
       R"("notes": {"K5": "主管簽名"}, "links": {"M5": "https://example.com/rules"},
          "cond_formats": {"I1:I3": "cellIs", "J1:J3": "expression"},
          "validations": {"K5": "list", "H1:H3": "decimal"}, "pictures": [])"},
      {"a pattern row copied into an inserted row widens its rules",
       [](Worksheet& ws) {
         ws.Rows(4).Copy();
         ws.Rows(4).Insert(Shift::Down);
       },
       R"("notes": {"B3": "第一次上班打卡", "K9": "主管簽名"},
          "links": {"M9": "https://example.com/rules"}, "cond_formats": {"I4:I7": "cellIs", "J4:J7": "expression"},
          "validations": {"K9": "list", "H4:H7": "decimal"}, "pictures": ["C1"])"},
      {"a block pasted below gets its own copy of everything",
       [](Worksheet& ws) {
         ws.Range("A1:M8").Copy();
         ws.Paste(ws.Range("A21"));
       },
       R"("notes": {"B3": "第一次上班打卡", "K8": "主管簽名", "B23": "第一次上班打卡",
                    "K28": "主管簽名"},
          "links": {"M8": "https://example.com/rules", "M28": "https://example.com/rules"},
          "cond_formats": {"I4:I6": "cellIs", "J4:J6": "expression", "I24:I26": "cellIs", "J24:J26": "expression"},
          "validations": {"K8": "list", "H4:H6": "decimal", "K28": "list", "H24:H26": "decimal"},
          "pictures": ["C1", "C21"])"},
      {"a copied block whose rows then move pastes what it held when copied",
       [](Worksheet& ws) {
         ws.Range("A1:M8").Copy();
         ws.Rows("1:2").Insert(Shift::Down);
         ws.Paste(ws.Range("A21"));
       },
       R"("notes": {"B5": "第一次上班打卡", "K10": "主管簽名", "B23": "第一次上班打卡",
                    "K28": "主管簽名"},
          "links": {"M10": "https://example.com/rules", "M28": "https://example.com/rules"},
          "cond_formats": {"I6:I8": "cellIs", "J6:J8": "expression", "I24:I26": "cellIs",
                           "J24:J26": "expression"},
          "validations": {"K10": "list", "H6:H8": "decimal", "K28": "list", "H24:H26": "decimal"},
          "pictures": ["C3", "C21"])"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::path file = tmp / "extras.xls";
    fs::remove(file);
    fs::copy_file(kFixtures / "lo_monthly_extras.xls", file);
    Workbook& book = app.Open(file);
    c.edit(book.Sheet(1));
    book.Save();
    app.CloseAll();
    std::ofstream(tmp / "blocks.json")
        << R"([{"sheet": "考勤月報表", "starts": [1], )" << c.spec << "}]";
    PyRun r = Python("check_blocks.py", Q(file) + " " + Q(tmp / "blocks.json"), tmp.Path());
    EXPECT_EQ(r.status, 0) << r.output;
  }
}

// Absolute rows in a conditional format's formula follow inserted rows as a cell formula's
// do; its relative parts stay offsets from the cell the rule applies to.
TEST_F(XlsWorkbook, AbsoluteRowsOfRuleFormulasFollowRowEdits) {
  auto book = ReadXls(kFixtures / "lo_monthly_extras.xls");
  auto* ex = dynamic_cast<xls::XlsSheetExtras*>(book->sheets[0]->extras.get());
  ASSERT_NE(ex, nullptr);
  // The rule on J4:J6 as $J$4>$I4: an absolute reference, then a relative one.
  const std::vector<uint8_t> tokens = {0x44, 3, 0, 0x09, 0x00, 0x4C, 0, 0, 0x08, 0x80, 0x0D};
  int patched = 0;
  for (xls::KeptRecord& k : ex->tail) {
    if (k.type != xls::rec::kCf || k.data.size() < 6 || xls::Load16(&k.data[2]) != 11) continue;
    std::copy(tokens.begin(), tokens.end(), k.data.end() - 11);
    ++patched;
  }
  ASSERT_EQ(patched, 1);
  fs::path file = tmp / "absolute.xls";
  WriteXls(*book, SheetsOf(*book), file);
  Workbook& wb = app.Open(file);
  Worksheet& ws = wb.Sheet(1);
  ws.Rows("1:2").Insert(Shift::Down);
  ws.Range("A1:M10").Copy();
  ws.Paste(ws.Range("A21"));
  wb.Save();
  app.CloseAll();
  ExpectChecks(file, R"({"lo": [["cond_format", "考勤月報表", "J6:J8 J26:J28", "$J$6>$I6"],
                                ["cond_format", "考勤月報表", "I6:I8 I26:I28", "2"]]})");
}

// A picture anchored to cells by both corners stretches with rows inserted inside it and
// shrinks with rows deleted inside it; its corners keep their cells.
TEST_F(XlsWorkbook, TwoCellPictureStretchesAndShrinksWithItsRows) {
  auto book = ReadXls(kFixtures / "lo_monthly_extras.xls");
  auto* ex = dynamic_cast<xls::XlsSheetExtras*>(book->sheets[0]->extras.get());
  ASSERT_NE(ex, nullptr);
  int pictures = 0;
  for (xls::DrawingObject& o : ex->drawing.objects) {
    auto a = xls::AnchorOf(o);
    if (!a || a->row1 != 0 || a->col1 != 2) continue;  // the logo at C1
    a->flags = 0;                                      // moves and sizes with its cells
    a->row2 = 4;                                       // down to row 5
    xls::SetAnchor(o, *a);
    ++pictures;
  }
  ASSERT_EQ(pictures, 1);
  fs::path file = tmp / "stretch.xls";
  WriteXls(*book, SheetsOf(*book), file);
  struct Step {
    std::function<void(Worksheet&)> edit;
    const char* picture;
  };
  const Step steps[] = {
      {[](Worksheet& ws) { ws.Rows("3:4").Insert(Shift::Down); }, "C1:C7"},
      {[](Worksheet& ws) { ws.Rows("2:4").Delete(Shift::Up); }, "C1:C4"},
      {[](Worksheet& ws) { ws.Rows("1:2").Insert(Shift::Down); }, "C3:C6"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.picture);
    Workbook& wb = app.Open(file);
    step.edit(wb.Sheet(1));
    wb.Save();
    app.CloseAll();
    std::ofstream(tmp / "blocks.json")
        << R"([{"sheet": "考勤月報表", "starts": [1], "pictures": [")" << step.picture << R"("]}])";
    PyRun r = Python("check_blocks.py", Q(file) + " " + Q(tmp / "blocks.json"), tmp.Path());
    EXPECT_EQ(r.status, 0) << r.output;
  }
}

// Blocks pasted one below the other, as the monthly report does: what a paste looks at of
// the sheet's kept records stays the same however many blocks came before, and every block
// gets its notes, link, rules and picture.
TEST_F(XlsWorkbook, PastingBelowEarlierBlocksLooksOnlyAtWhatItAdds) {
  constexpr int kBlocks = 400, kHeight = 36;
  fs::path file = Copy("lo_monthly_extras.xls");
  Workbook& book = app.Open(file);
  Worksheet& sheet = book.Sheet(1);
  auto* extras = dynamic_cast<xls::XlsSheetExtras*>(sheet.Data().extras.get());
  ASSERT_NE(extras, nullptr);
  std::vector<uint64_t> work;  // records looked at by each paste
  std::string starts = "1";
  for (int k = 1; k < kBlocks; ++k) {
    sheet.Range("A1:M8").Copy();
    const uint64_t before = extras->pasteVisits;
    sheet.Paste(sheet.Range("A" + std::to_string(k * kHeight + 1)));
    work.push_back(extras->pasteVisits - before);
    starts += ", " + std::to_string(k * kHeight + 1);
  }
  // The first pastes set the lists up; from then on each costs the same.
  for (size_t k = 10; k < work.size(); ++k)
    ASSERT_LE(work[k], work[9]) << "paste " << k + 1 << " looked at " << work[k]
                                << " records, paste 10 at " << work[9];
  book.Save();
  app.CloseAll();
  std::ofstream(tmp / "blocks.json") << R"([{"sheet": "考勤月報表", "starts": [)" << starts
                                     << R"(], "notes": {"B3": "第一次上班打卡", "K8": "主管簽名"},
      "links": {"M8": "https://example.com/rules"}, "pictures": ["C1"]}])";
  PyRun r = Python("check_blocks.py", Q(file) + " " + Q(tmp / "blocks.json"), tmp.Path());
  EXPECT_EQ(r.status, 0) << r.output;
}

// A block pasted onto a sheet that has no drawing yet brings one: its picture and notes,
// with the book's drawing group counting the new drawing and the picture's second use.
TEST_F(XlsWorkbook, BlockPastedOntoASheetWithoutDrawingBringsOne) {
  auto book = ReadXls(kFixtures / "lo_monthly_extras.xls");
  ASSERT_EQ(book->sheets.size(), 2u);
  auto* second = dynamic_cast<xls::XlsSheetExtras*>(book->sheets[1]->extras.get());
  ASSERT_NE(second, nullptr);
  second->drawing = xls::SheetDrawing{};  // 說明 as a sheet without drawing
  std::erase_if(second->body,
                [](const xls::KeptRecord& k) { return k.type == xls::kDrawingPlace; });
  fs::path file = tmp / "onto.xls";
  WriteXls(*book, SheetsOf(*book), file);
  ASSERT_EQ(xls::DrawingIds::DrawingOf(xls::BodyWithDrawing(
                *dynamic_cast<xls::XlsSheetExtras*>(ReadXls(file)->sheets[1]->extras.get()))),
            0u);
  Workbook& wb = app.Open(file);
  wb.Sheet(1).Range("A1:M8").Copy();
  wb.Sheet(2).Paste(wb.Sheet(2).Range("A11"));
  wb.Save();
  app.CloseAll();
  std::ofstream(tmp / "blocks.json") << R"([{"sheet": "說明", "starts": [11],
      "notes": {"B3": "第一次上班打卡", "K8": "主管簽名"},
      "links": {"M8": "https://example.com/rules"},
      "cond_formats": {"I4:I6": "cellIs", "J4:J6": "expression"},
      "validations": {"K8": "list", "H4:H6": "decimal"}, "pictures": ["C1"]},
    {"sheet": "考勤月報表", "starts": [1], "notes": {"B3": "第一次上班打卡", "K8": "主管簽名"},
      "pictures": ["C1"]}])";
  PyRun r = Python("check_blocks.py", Q(file) + " " + Q(tmp / "blocks.json"), tmp.Path());
  EXPECT_EQ(r.status, 0) << r.output;
  // The picture is stored once and used twice; two drawings of four shapes each.
  auto saved = ReadXls(file);
  auto* extras = dynamic_cast<xls::XlsBookExtras*>(saved->extras.get());
  ASSERT_NE(extras, nullptr);
  uint32_t pictures = 0, uses = 0, drawings = 0, shapes = 0;
  for (const xls::KeptRecord& k : extras->globals) {
    if (k.type != xls::rec::kMsoDrawingGroup) continue;
    xls::art::Walk(k.data, 0, k.data.size(), [&](size_t at, const xls::art::Header& h, int) {
      if (h.type == xls::art::kBse) {
        ++pictures;
        uses = xls::Load32(&k.data[at + 8 + 24]);
      } else if (h.type == xls::art::kFdgg) {
        shapes = xls::Load32(&k.data[at + 8 + 8]);
        drawings = xls::Load32(&k.data[at + 8 + 12]);
      }
      return true;
    });
  }
  EXPECT_EQ(pictures, 1u);
  EXPECT_EQ(uses, 2u);
  EXPECT_EQ(drawings, 2u);
  EXPECT_EQ(shapes, 8u);
}

// A copied sheet prints with titles of its own, also where the template's writer spelled the
// print names out instead of flagging them built-in (LibreOffice does).
TEST_F(XlsWorkbook, CopiedSheetKeepsPrintTitlesOfItsOwn) {
  fs::path file = Copy("lo_monthly_extras.xls");
  Workbook& book = app.Open(file);
  Worksheet& tpl = book.Sheet(1);
  tpl.SetName("模版");
  tpl.Copy(tpl);
  book.ActiveSheet().SetName("報表");
  book.Save();
  app.CloseAll();
  ExpectChecks(file, R"json({
  "xlrd": [["sheets", null, ["報表", "模版", "說明"]], ["print_titles", "報表", "$1:$3"],
           ["print_titles", "模版", "$1:$3"]],
  "lo": [["print_titles", "報表", "$1:$3"], ["print_titles", "模版", "$1:$3"]]})json");
}

// A formula whose tokens the decoder cannot read (a token of a later version) keeps them
// while its cell stays; moved by a row edit, the save fails naming the cell.
TEST_F(XlsWorkbook, FormulaTokensWithoutTextStayWithTheirCell) {
  const std::vector<uint8_t> unknown = {0x1E, 2, 0, 0x18, 0x55, 0, 0, 0, 0, 0x03};
  {
    auto book = ReadXls(kFixtures / "xlwt_template.xls");
    auto* extras = dynamic_cast<xls::XlsBookExtras*>(book->extras.get());
    ASSERT_NE(extras, nullptr);
    extras->formulaTokens["LATER"] = xls::TokenBytes{unknown, {}};
    Cell& c = book->sheets[0]->CellAt(3, 3);
    c.kind = CellKind::Formula;
    c.result = CellKind::Number;
    c.number = 7;
    c.formula = MakeFormula("LATER");
    WriteXls(*book, SheetsOf(*book), tmp / "later.xls");
  }
  auto tokensAt = [](const fs::path& file) {
    std::vector<uint8_t> bytes = Bytes(file);
    xls::CompoundFile cf = xls::CompoundFile::Parse(bytes);
    std::vector<uint8_t> stream = cf.Read(*cf.Find("Workbook"));
    xls::RecordReader reader(stream, 0);
    xls::Record r;
    while (reader.Next(r)) {
      if (r.type == xls::rec::kFormula && xls::Load16(r.data.data()) == 2 &&
          xls::Load16(r.data.data() + 2) == 2)
        return std::vector<uint8_t>(r.data.begin() + 22, r.data.end());
    }
    return std::vector<uint8_t>{};
  };
  ASSERT_EQ(tokensAt(tmp / "later.xls"), unknown);

  fs::path kept = tmp / "kept.xls", moved = tmp / "moved.xls";
  fs::copy_file(tmp / "later.xls", kept);
  fs::copy_file(tmp / "later.xls", moved);
  {
    Workbook& book = app.Open(kept);
    book.Sheet(1).Cells(20, 1).SetValue("edited");
    book.Save();
    app.CloseAll();
  }
  EXPECT_EQ(tokensAt(kept), unknown);
  // The engine cannot calculate it: after an edit its old result is not written back.
  ExpectChecks(kept,
               R"({"xlrd": [["value", "模版", "C3", ""], ["value", "模版", "A20", "edited"]]})");

  Workbook& book = app.Open(moved);
  book.Sheet(1).Rows(1).Insert(Shift::Down);
  try {
    book.Save();
    ADD_FAILURE() << "saved";
  } catch (const Error& e) {
    EXPECT_NE(e.Description().find("cell C4"), std::string::npos) << e.Description();
  }
  app.CloseAll();
}

// A sheet-local name whose formula is kept as read still belongs to its sheet when sheets
// are copied in front of it.
TEST_F(XlsWorkbook, KeptLocalNamesFollowTheirSheet) {
  {
    auto book = ReadXls(kFixtures / "xlwt_template.xls");
    auto* extras = dynamic_cast<xls::XlsBookExtras*>(book->extras.get());
    ASSERT_NE(extras, nullptr);
    // NAME "Odd1" on the second sheet (資料), formula: a token of a later version.
    xls::XlsBookExtras::NameRecord odd;
    odd.name = "Odd1";
    odd.localSheet = 1;
    odd.raw = true;
    odd.record.type = xls::rec::kName;
    odd.record.data = {0, 0, 0,   4,   6,   0,   0,    0,    2, 0, 0, 0, 0,
                       0, 0, 'O', 'd', 'd', '1', 0x18, 0x55, 0, 0, 0, 0};
    extras->names.push_back(odd);
    WriteXls(*book, SheetsOf(*book), tmp / "names.xls");
  }
  Workbook& book = app.Open(tmp / "names.xls");
  Worksheet& tpl = book.Sheet(1);
  tpl.Copy(tpl);
  book.ActiveSheet().SetName("報表");
  book.Save();
  app.CloseAll();
  auto saved = ReadXls(tmp / "names.xls");
  auto* extras = dynamic_cast<xls::XlsBookExtras*>(saved->extras.get());
  ASSERT_NE(extras, nullptr);
  int found = 0;
  for (const auto& n : extras->names) {
    if (n.name != "Odd1") continue;
    ++found;
    EXPECT_EQ(n.localSheet, 2) << "資料 stands third now";
  }
  EXPECT_EQ(found, 1);
  ExpectChecks(tmp / "names.xls", R"({"lo": [["sheets", null, ["報表", "模版", "資料"]]]})");
}

// A row holding nothing but its ROW record keeps its height, even one equal to the default.
TEST_F(XlsWorkbook, RowsWithoutCellsKeepTheirHeights) {
  auto book = ReadXls(kFixtures / "xlwt_template.xls");
  SheetData& sheet = *book->sheets[0];
  const double standard = sheet.defaultRowHeight;
  sheet.RowAt(40).height = standard;  // as read from a ROW record with the default height
  sheet.RowAt(41).height = 24;        // a height of its own without the custom flag
  sheet.RowAt(42).hidden = true;
  fs::path file = tmp / "rows.xls";
  WriteXls(*book, SheetsOf(*book), file);
  const std::string twips = std::to_string(std::lround(standard * 20));
  ExpectChecks(file, R"({"xlrd": [["height", "模版", 39, )" + twips +
                         R"(], ["height", "模版", 40, 480], ["height", "模版", 41, )" + twips +
                         "]]}");
  auto again = ReadXls(file);
  ASSERT_NE(again->sheets[0]->FindRow(42), nullptr);
  EXPECT_TRUE(again->sheets[0]->FindRow(42)->hidden);
  EXPECT_EQ(again->sheets[0]->FindRow(41)->height, 24);
}

// The generators' own steps meet the limits first: the step past a limit fails as an engine
// error, the ones before it stay, and the book saves.
TEST_F(XlsWorkbook, StepsPastAFormatLimitFailAndTheBookStillSaves) {
  fs::path file = Copy("xlwt_template.xls");
  Workbook& book = app.Open(file);
  Worksheet& ws = book.Sheet(1);
  int failed = 0;
  for (int32_t r = 2; r <= 1101; ++r) {
    try {
      ws.AddHPageBreak(ws.Range("A" + std::to_string(r * 2)));
    } catch (const Error& e) {
      EXPECT_EQ(e.Number(), 1004);
      ++failed;
    }
  }
  EXPECT_EQ(ws.HPageBreaks().size(), 1026u);
  EXPECT_EQ(failed, 1100 - 1026 + 1) << "the template's own break counts";
  ws.AddHPageBreak(ws.Range("A4"));  // one already there is no new break
  const Variant before = ws.Cells(2, 2).Value();
  EXPECT_THROW(ws.Cells(2, 2).SetValue(std::string(32768, 'x')), Error);
  EXPECT_EQ(ws.Cells(2, 2).Value().ToText(), before.ToText()) << "the cell keeps its value";
  ws.Cells(3, 2).SetValue(std::string(32767, 'y'));
  book.Save();
  app.CloseAll();
  // The template's break before row 9 and the first 1,025 added ones (rows 4, 6, ... 2052).
  std::string breaks = "8";
  for (int32_t row = 4; row <= 2052; row += 2) breaks += "," + std::to_string(row - 1);
  ExpectChecks(file, R"({"xlrd": [["value", "模版", "B3", ")" + std::string(32767, 'y') +
                         R"("]], "lo": [["row_breaks", "模版", [)" + Sorted(breaks) + "]]]}");
}

// The records a spreadsheet uses to find rows fast must point where they say: BOUNDSHEET at
// each sheet's BOF, INDEX at every DBCELL and at DEFCOLWIDTH, each DBCELL back at its first
// ROW record and at the first cell of each of its rows.
TEST(XlsStructure, IndexAndRowBlockOffsetsPointAtTheirRecords) {
  auto book = ReadXls(kFixtures / "xlwt_template.xls");
  SheetData& sheet = *book->sheets[0];
  for (int32_t r = 20; r < 150; ++r) {
    if (r % 7 == 0) {
      sheet.RowAt(r).height = 30;  // a row with a height and no cells
      sheet.RowAt(r).customHeight = true;
      continue;
    }
    Cell& c = sheet.CellAt(r, 1 + r % 5);
    c.kind = CellKind::Number;
    c.number = r;
  }
  std::vector<uint8_t> file = WriteXlsBytes(*book, SheetsOf(*book), "t.xls");
  xls::CompoundFile cf = xls::CompoundFile::Parse(file);
  std::vector<uint8_t> stream = cf.Read(*cf.Find("Workbook"));
  auto typeAt = [&](size_t at) { return xls::Load16(&stream[at]); };
  auto bodyAt = [&](size_t at) { return &stream[at + 4]; };

  std::vector<uint32_t> sheets;
  xls::RecordReader globals(stream);
  xls::Record rec;
  while (globals.Next(rec) && rec.type != xls::rec::kEof) {
    if (rec.type == xls::rec::kBoundSheet) sheets.push_back(xls::Load32(rec.data.data()));
  }
  ASSERT_EQ(sheets.size(), 2u);
  size_t blocksSeen = 0;
  for (uint32_t bof : sheets) {
    ASSERT_EQ(typeAt(bof), xls::rec::kBof);
    size_t index = bof + 4 + xls::Load16(&stream[bof + 2]);
    ASSERT_EQ(typeAt(index), xls::rec::kIndex);
    const uint8_t* ib = bodyAt(index);
    size_t blocks = (xls::Load16(&stream[index + 2]) - 16) / 4;
    EXPECT_EQ(typeAt(xls::Load32(ib + 12)), xls::rec::kDefColWidth);
    for (size_t b = 0; b < blocks; ++b) {
      size_t db = xls::Load32(ib + 16 + 4 * b);
      ASSERT_EQ(typeAt(db), xls::rec::kDbCell) << "block " << b;
      size_t firstRow = db - xls::Load32(bodyAt(db));
      ASSERT_EQ(typeAt(firstRow), xls::rec::kRow);
      size_t rowsInBlock = (xls::Load16(&stream[db + 2]) - 4) / 2;
      size_t previous = firstRow + 20;
      for (size_t i = 0; i < rowsInBlock; ++i) {
        size_t rowRecord = firstRow + 20 * i;
        ASSERT_EQ(typeAt(rowRecord), xls::rec::kRow);
        uint16_t rowIndex = xls::Load16(bodyAt(rowRecord));
        uint16_t offset = xls::Load16(bodyAt(db) + 4 + 2 * i);
        if (offset == 0) continue;  // a row without cells
        size_t cell = previous + offset;
        EXPECT_EQ(xls::Load16(bodyAt(cell)), rowIndex) << "row " << rowIndex;
        EXPECT_NE(typeAt(cell), xls::rec::kRow);
        previous = cell;
      }
      ++blocksSeen;
    }
  }
  EXPECT_GE(blocksSeen, 5u);
}

std::vector<uint8_t> WorkbookFile(const std::string& streamName, std::vector<uint8_t> stream) {
  return xls::BuildCompoundFile({xls::CompoundItem::Stream(streamName, std::move(stream))});
}

std::vector<uint8_t> Bof(uint16_t version) {
  std::vector<uint8_t> s;
  xls::ByteSink b(s);
  b.U16(xls::rec::kBof);
  b.U16(16);
  b.U16(version);
  b.U16(0x0005);
  b.Zeros(12);
  return s;
}

void Record(std::vector<uint8_t>& s, uint16_t type, std::vector<uint8_t> body) {
  xls::ByteSink b(s);
  b.U16(type);
  b.U16(uint16_t(body.size()));
  b.Bytes(body.data(), body.size());
}

std::vector<uint8_t> Cell16(uint16_t row, uint16_t col, std::vector<uint8_t> rest) {
  std::vector<uint8_t> b = {
      uint8_t(row), uint8_t(row >> 8), uint8_t(col), uint8_t(col >> 8), 15, 0};
  b.insert(b.end(), rest.begin(), rest.end());
  return b;
}

// The Workbook stream of one sheet S holding the given cell records.
std::vector<uint8_t> OneSheetStream(const std::vector<uint8_t>& cells) {
  std::vector<uint8_t> s = Bof(0x0600);
  size_t boundSheet = s.size() + 4;
  Record(s, xls::rec::kBoundSheet, {0, 0, 0, 0, 0, 0, 1, 0, 'S'});
  Record(s, xls::rec::kEof, {});
  xls::Store32(&s[boundSheet], uint32_t(s.size()));
  std::vector<uint8_t> sheetBof = Bof(0x0600);
  xls::Store16(&sheetBof[6], 0x0010);
  s.insert(s.end(), sheetBof.begin(), sheetBof.end());
  s.insert(s.end(), cells.begin(), cells.end());
  Record(s, xls::rec::kEof, {});
  return s;
}

// Files need not list rows in order, and a formula's text result may arrive after other
// cells of its row were added.
TEST(XlsReading, RowsOutOfOrderAndFormulaTextResults) {
  std::vector<uint8_t> s;
  std::vector<uint8_t> eight(8, 0);
  eight[0] = 0;  // 2.0 as a double: 0x4000000000000000
  eight[7] = 0x40;
  Record(s, xls::rec::kNumber, Cell16(5, 0, eight));
  Record(s, xls::rec::kNumber, Cell16(2, 0, eight));
  // FORMULA with a text result (type 0, 0xFFFF marker), tokens: ptgInt 7.
  Record(s, xls::rec::kFormula,
         Cell16(1, 3, {0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 3, 0, 0x1E, 7, 0}));
  for (uint16_t c = 0; c < 3; ++c) Record(s, xls::rec::kNumber, Cell16(1, c, eight));
  Record(s, xls::rec::kString, {3, 0, 0, 'a', 'b', 'c'});
  auto book = ReadXlsBytes(WorkbookFile("Workbook", OneSheetStream(s)), "t.xls");
  const SheetData& sheet = *book->sheets[0];
  ASSERT_EQ(sheet.rows.size(), 3u);
  EXPECT_EQ(sheet.rows[0].index, 2);
  EXPECT_EQ(sheet.rows[1].index, 3);
  EXPECT_EQ(sheet.rows[2].index, 6);
  const Cell* f = sheet.FindCell(2, 4);
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(f->kind, CellKind::Formula);
  EXPECT_EQ(f->formula->text, "7");
  EXPECT_EQ(f->result, CellKind::Text);
  EXPECT_EQ(f->text, "abc");
  EXPECT_EQ(sheet.FindCell(2, 1)->number, 2.0);
}

// Column IV is the format's last: a record placing a cell past it, alone or as one of a run,
// is refused and never lands in another column.
TEST(XlsRefusal, ACellPastColumnIvIsRefused) {
  const std::vector<uint8_t> two = {0, 0, 0, 0, 0, 0, 0, 0x40};
  std::vector<uint8_t> last;
  Record(last, xls::rec::kNumber, Cell16(0, 255, two));
  auto book = ReadXlsBytes(WorkbookFile("Workbook", OneSheetStream(last)), "t.xls");
  const Cell* iv = book->sheets[0]->FindCell(1, 256);
  ASSERT_NE(iv, nullptr);
  EXPECT_EQ(iv->number, 2.0);
  const struct {
    const char* what;
    uint16_t type;
    std::vector<uint8_t> body;
  } cases[] = {
      {"NUMBER", xls::rec::kNumber, Cell16(0, 256, two)},
      {"BLANK", xls::rec::kBlank, Cell16(0, 256, {})},
      // Columns 254 to 256: the last is one too far.
      {"MULRK", xls::rec::kMulRk, {0, 0, 254, 0, 15, 0, 6, 0, 0, 0, 15, 0,
                                   6, 0, 0,   0, 15, 0, 6, 0, 0, 0, 0,  1}},
      {"MULBLANK", xls::rec::kMulBlank, {0, 0, 255, 0, 15, 0, 15, 0, 0, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> cells;
    Record(cells, c.type, c.body);
    try {
      ReadXlsBytes(WorkbookFile("Workbook", OneSheetStream(cells)), "t.xls");
      ADD_FAILURE() << "read";
    } catch (const xls::XlsError& e) {
      EXPECT_EQ(e.Status(), xls::XlsStatus::DamagedRecord) << e.Description();
      EXPECT_NE(e.Description().find("cell outside the sheet"), std::string::npos)
          << e.Description();
    }
  }
}

TEST(XlsRefusal, OldEncryptedAndDamagedFilesEndInAClearError) {
  const std::string old =
      "Excel 5.0/95 workbooks are not supported; save the template as Excel 97-2003 or .xlsx";
  std::vector<uint8_t> encrypted = Bof(0x0600);
  xls::ByteSink(encrypted).U16(xls::rec::kFilePass);
  xls::ByteSink(encrypted).U16(6);
  xls::ByteSink(encrypted).Zeros(6);
  std::vector<uint8_t> biff4 = {0x09, 0x04, 0x06, 0x00, 0x00, 0x00, 0x10, 0x00, 0, 0};
  std::vector<uint8_t> truncated = Bof(0x0600);
  truncated.resize(10);
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
    xls::XlsStatus status;
    std::string message;
  } cases[] = {
      {"BIFF5 Book stream", WorkbookFile("Book", Bof(0x0500)), xls::XlsStatus::OldFormat, old},
      {"BIFF5 in a Workbook stream", WorkbookFile("Workbook", Bof(0x0500)),
       xls::XlsStatus::OldFormat, old},
      {"bare BIFF4", biff4, xls::XlsStatus::OldFormat, "Excel 4.0 workbooks are not supported"},
      {"password to open", WorkbookFile("Workbook", encrypted), xls::XlsStatus::Encrypted,
       "password"},
      {"no Workbook stream", WorkbookFile("Other", Bof(0x0600)), xls::XlsStatus::NoWorkbookStream,
       "Workbook stream"},
      {"globals cut short", WorkbookFile("Workbook", truncated), xls::XlsStatus::DamagedRecord,
       "BOF"},
      {"text file", std::vector<uint8_t>(100, 'a'), xls::XlsStatus::NotCompoundFile,
       "not a workbook"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      ReadXlsBytes(c.bytes, "t.xls");
      ADD_FAILURE() << "read";
    } catch (const xls::XlsError& e) {
      EXPECT_EQ(e.Status(), c.status) << e.Description();
      EXPECT_NE(e.Description().find(c.message), std::string::npos) << e.Description();
      EXPECT_EQ(e.Description().rfind("t.xls: ", 0), 0u) << "names the file";
    }
  }
}

}  // namespace
}  // namespace tally::sheet
