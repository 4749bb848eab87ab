// The calculation engine against results a spreadsheet application calculated: the function
// families of fixtures/functions_lo.xlsx (made and recalculated by LibreOffice with
// calc/make_calc_fixtures.py), in both formats; circles, formulas without a result, results
// held per cell, and what outside readers see in saved files.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <string>

#include "spreadsheet/application.h"
#include "spreadsheet/cell_value.h"
#include "spreadsheet/codec.h"
#include "spreadsheet/formula/calculator.h"
#include "spreadsheet/formula/functions.h"
#include "spreadsheet/formula/tokenizer.h"
#include "spreadsheet/formula/value.h"
#include "spreadsheet/model.h"
#include "spreadsheet/workbook.h"
#include "spreadsheet/worksheet.h"
#include "spreadsheet/xls/xls_codec.h"
#include "tests/common/scratch_folder.h"
#include "tests/common/shell_command.h"

namespace tally::sheet {
namespace {

namespace fs = std::filesystem;

const fs::path kCalcFixtures = fs::path(TALLY_SHEET_FIXTURES) / ".." / "calc" / "fixtures";

std::vector<SheetData*> Sheets(BookData& book) {
  std::vector<SheetData*> out;
  for (auto& s : book.sheets) out.push_back(s.get());
  return out;
}

struct Shown {
  CellKind kind = CellKind::Empty;
  double number = 0;
  std::string text;
};

std::string Describe(const Shown& v) {
  switch (v.kind) {
    case CellKind::Number:
      return formula::NumberText(v.number);
    case CellKind::Bool:
      return v.number ? "TRUE" : "FALSE";
    case CellKind::Text:
      return "\"" + v.text + "\"";
    case CellKind::Error:
      return v.text;
    default:
      return "(no result)";
  }
}

bool Same(const Shown& a, const Shown& b) {
  if (a.kind != b.kind) return false;
  if (a.kind == CellKind::Number || a.kind == CellKind::Bool)
    return std::fabs(a.number - b.number) <= 1e-12 * std::max(1.0, std::fabs(a.number));
  return a.text == b.text;
}

// Where LibreOffice parts from the spreadsheet semantics the engine keeps (those of the
// application the reports were made for), with the value that application gives.
struct Divergence {
  const char* why;
  Shown expected;
};
const std::map<std::string, Divergence>& Divergences() {
  static const std::map<std::string, Divergence> kCases = {
      {"math!A3", {"typed texts convert in SUM's arguments", {CellKind::Number, 4, ""}}},
      {"math!A18", {"COUNT skips booleans in references", {CellKind::Number, 13, ""}}},
      {"math!A37", {"LARGE past the count is #NUM!", {CellKind::Error, 0, "#NUM!"}}},
      {"math!A49", {"MROUND of unlike signs is #NUM!", {CellKind::Error, 0, "#NUM!"}}},
      {"math!A68", {"0^0 is #NUM!", {CellKind::Error, 0, "#NUM!"}}},
      {"math!A71", {"SQRT of a negative is #NUM!", {CellKind::Error, 0, "#NUM!"}}},
      {"math!A74", {"LN(0) is #NUM!", {CellKind::Error, 0, "#NUM!"}}},
      {"logic!A32", {"booleans sort after texts", {CellKind::Bool, 1, ""}}},
      {"logic!A55", {"TYPE of a boolean is 4", {CellKind::Number, 4, ""}}},
      {"text!A25", {"上午/下午 is the zh-TW AM/PM code", {CellKind::Text, 0, "上午 6:00"}}},
      {"text!A49", {"TRUE as text is \"TRUE\"", {CellKind::Text, 0, "a1TRUE"}}},
      {"text!A69", {"TRUE as text is \"TRUE\"", {CellKind::Text, 0, "a1.5TRUE"}}},
      {"dates!A4", {"the 1900 system has 29 February 1900", {CellKind::Number, 60, ""}}},
      {"dates!A13", {"serial 60 is 29 February 1900", {CellKind::Number, 29, ""}}},
      {"dates!A49", {"times with PM read", {CellKind::Number, 0.77083333333333337, ""}}},
      {"lookup!A4", {"approximate lookups search by halves", {CellKind::Text, 0, "apple pie"}}},
      {"lookup!A6", {"a column past the table is #REF!", {CellKind::Error, 0, "#REF!"}}},
      {"lookup!A39", {"SUM skips booleans in references", {CellKind::Number, 45304, ""}}},
      {"dates!A9/1904", {"dates before the system are #NUM!", {CellKind::Error, 0, "#NUM!"}}},
  };
  return kCases;
}

// Every formula's stored result against the engine's, for the sheets of `family`.
std::map<std::string, Shown> StoredResults(const BookData& book) {
  std::map<std::string, Shown> stored;
  for (const auto& s : book.sheets)
    for (const RowData& r : s->rows)
      for (const Cell& c : r.cells)
        if (c.kind == CellKind::Formula)
          stored[s->name + "!" + formula::ColumnLetters(c.column) + std::to_string(r.index)] =
              Shown{c.result, c.number, c.text.str()};
  return stored;
}

void ExpectAgreement(BookData& book, const std::string& family, const std::string& suffix,
                     std::map<std::string, Shown> stored, int least = 30) {
  std::vector<SheetData*> sheets = Sheets(book);
  formula::Calculator calc(sheets, book.names, book.date1904);
  calc.Run();
  int checked = 0;
  for (const formula::Outcome& o : calc.Outcomes()) {
    const SheetData& s = *sheets[size_t(o.sheet)];
    if (s.name != family) continue;
    std::string where = s.name + "!" + formula::ColumnLetters(o.column) + std::to_string(o.row);
    const Cell* label = s.FindCell(o.row, 2);
    std::string text = label ? label->text.str() : "";
    Shown mine{o.kind, o.number, o.text};
    auto d = Divergences().find(where + suffix);
    const Shown& want = d != Divergences().end() ? d->second.expected : stored[where];
    EXPECT_TRUE(Same(mine, want)) << where << " =" << text << ": calculated " << Describe(mine)
                                  << ", expected " << Describe(want)
                                  << (d != Divergences().end()
                                          ? std::string(" (") + d->second.why + ")"
                                          : std::string(" (LibreOffice)"));
    ++checked;
  }
  EXPECT_GE(checked, least) << family;
}

bool NewerThanXls(const std::string& text) {
  std::string upper = formula::UpperUtf8(text);
  for (const formula::FunctionDef& f : formula::AllFunctions())
    if (f.index < 0 && upper.find(std::string(f.name) + "(") != std::string::npos) return true;
  return false;
}

class FunctionFamily : public ::testing::TestWithParam<const char*> {
 protected:
  // Cases a family has at least (array formulas are fewer).
  int Least() const { return std::string(GetParam()) == "arrays" ? 8 : 30; }
};

TEST_P(FunctionFamily, AgreesWithTheSpreadsheetsResults) {
  auto book = ReadWorkbookFile(kCalcFixtures / "functions_lo.xlsx");
  ExpectAgreement(*book, GetParam(), "", StoredResults(*book), Least());
}

// The same workbook through the .xls codec: formulas compiled with the function table and
// decoded again, results of every kind written and read back.
TEST_P(FunctionFamily, AgreesAfterTheXlsRoundTrip) {
  const testing::ScratchFolder folder;
  auto lo = ReadWorkbookFile(kCalcFixtures / "functions_lo.xlsx");
  // The fixture's sheets in an .xls book, in its default cell format.
  auto book = ReadXls(fs::path(TALLY_XLS_FIXTURES) / "xlwt_template.xls");
  ClonePtr<FormatExtras> extras = book->sheets[0]->extras;
  book->sheets.clear();
  book->names.clear();
  for (const auto& s : lo->sheets) {
    auto copy = std::make_unique<SheetData>(*s);
    copy->extras = extras;
    copy->columns.clear();
    for (RowData& r : copy->rows) {
      r.hasStyle = false;
      for (Cell& c : r.cells) {
        c.style = 0;
        // Functions newer than the format have no .xls form of their own.
        if (c.kind == CellKind::Formula && NewerThanXls(c.formula->text)) ClearCellValue(c);
      }
    }
    book->sheets.push_back(std::move(copy));
  }
  WriteXls(*book, SheetsOf(*book), folder / "functions.xls");
  auto back = ReadXls(folder / "functions.xls");
  ExpectAgreement(*back, GetParam(), "", StoredResults(*lo), Least() * 5 / 6);
}

INSTANTIATE_TEST_SUITE_P(Families, FunctionFamily,
                         ::testing::Values("math", "logic", "text", "dates", "lookup", "arrays"));

// Functions LibreOffice 7.4 lacks (XLOOKUP, XMATCH): each beside a formula of functions it
// has that gives the same, whose result it calculated (sheet "newer" of the fixture).
TEST(Calculator, NewerLookupsAgreeWithTheirEquivalents) {
  auto book = ReadWorkbookFile(kCalcFixtures / "functions_lo.xlsx");
  SheetData* newer = nullptr;
  for (auto& s : book->sheets)
    if (s->name == "newer") newer = s.get();
  ASSERT_NE(newer, nullptr);
  std::map<int32_t, Shown> expected;
  for (const RowData& r : newer->rows) {
    const Cell* a = newer->FindCell(r.index, 1);
    const Cell* b = newer->FindCell(r.index, 2);
    if (!a || a->kind != CellKind::Formula || !b) continue;
    expected[r.index] = Shown{a->result, a->number, a->text.str()};
    AssignCell(newer->CellAt(r.index, 3), Variant("=" + b->text.str()));
  }
  ASSERT_GE(expected.size(), 10u);
  formula::Calculator calc(Sheets(*book), book->names, false);
  calc.Run();
  int checked = 0;
  for (const formula::Outcome& o : calc.Outcomes()) {
    if (book->sheets[size_t(o.sheet)].get() != newer || o.column != 3) continue;
    Shown mine{o.kind, o.number, o.text};
    EXPECT_TRUE(Same(mine, expected[o.row]))
        << "=" << newer->FindCell(o.row, 2)->text << ": " << Describe(mine) << ", expected "
        << Describe(expected[o.row]);
    ++checked;
  }
  EXPECT_EQ(checked, int(expected.size()));
}

TEST(Calculator, TheDateSystemOf1904) {
  auto book = ReadWorkbookFile(kCalcFixtures / "dates1904_lo.xlsx");
  ASSERT_TRUE(book->date1904);
  ExpectAgreement(*book, "dates", "/1904", StoredResults(*book), 9);
}

// A small book built in the model: sheet S with the cells given, formulas with "=".
struct SmallBook {
  BookData book;
  SmallBook(std::initializer_list<std::pair<const char*, const char*>> cells) {
    auto s = std::make_unique<SheetData>();
    s->name = "S";
    auto other = std::make_unique<SheetData>();
    other->name = "Other Sheet";
    other->CellAt(1, 1).kind = CellKind::Number;
    other->CellAt(1, 1).number = 5;
    for (auto [where, value] : cells) {
      std::vector<formula::Token> t = formula::Tokenize(where);
      AssignCell(s->CellAt(t[0].ref.row1, t[0].ref.col1), Variant(std::string(value)));
    }
    book.sheets.push_back(std::move(s));
    book.sheets.push_back(std::move(other));
  }
  const formula::Outcome& At(formula::Calculator& calc, int32_t row, int32_t col) {
    for (const formula::Outcome& o : calc.Outcomes())
      if (o.sheet == 0 && o.row == row && o.column == col) return o;
    throw std::runtime_error("no formula there");
  }
};

TEST(Calculator, CirclesGetTheErrorTheirCellsAreGivenAndOthersStayRight) {
  SmallBook b({{"A1", "=B1+1"},
               {"B1", "=A1+1"},
               {"C1", "=A1*2"},
               {"D1", "=D1"},
               {"E1", "=5"},
               {"F1", "=E1*2"},
               {"G1", "=COLUMNS(A1:H1)"}});
  formula::Calculator calc(Sheets(b.book), b.book.names, false);
  calc.Run();
  struct Case {
    int32_t col;
    const char* value;
    bool circular;
  };
  const Case cases[] = {{1, "#VALUE!", true},
                        {2, "#VALUE!", true},
                        {3, "#VALUE!", false},
                        {4, "#VALUE!", true},
                        {6, "10", false},
                        // Reads no value of its own area: no circle.
                        {7, "8", false}};
  for (const Case& c : cases) {
    const formula::Outcome& o = b.At(calc, 1, c.col);
    std::string got = o.kind == CellKind::Number ? formula::NumberText(o.number) : o.text;
    EXPECT_EQ(got, c.value) << "column " << c.col;
    EXPECT_EQ(o.circular, c.circular) << "column " << c.col;
  }
}

TEST(Calculator, WhatCannotBeCalculatedHasNoResultAndSaysWhy) {
  SmallBook b({{"A1", "=NOSUCH(1)"},
               {"A2", "=A1+1"},
               {"A3", "=SUM(A1:A2)"},
               {"A4", "=IFERROR(A1,0)"},
               {"A5", "=NPV(0.1,1,2)"},
               {"A6", "='Other Sheet'!A1*2"},
               {"A7", "=[1]Sheet1!A1"},
               {"A8", "=INDIRECT(\"A6\")"}});
  // Nesting no spreadsheet would take is refused, not followed to the end of the stack.
  AssignCell(b.book.sheets[0]->CellAt(9, 1),
             Variant("=" + std::string(600, '(') + "1" + std::string(600, ')')));
  formula::Calculator calc(Sheets(b.book), b.book.names, false);
  calc.Run();
  struct Case {
    int32_t row;
    const char* why;  // "" when it has a result
  };
  const Case cases[] = {
      {1, "unknown function NOSUCH"},
      {2, "depends on S!A1, which has no result"},
      {3, "depends on S!A1, which has no result"},
      {4, "depends on S!A1, which has no result"},
      {5, "function NPV is not calculated here"},
      {6, ""},
      {7, "table or external reference [1]Sheet1!A1"},
      {8, ""},
      {9, "cannot read the formula: formula nested too deep"},
  };
  for (const Case& c : cases) {
    const formula::Outcome& o = b.At(calc, c.row, 1);
    EXPECT_EQ(o.why, c.why) << "A" << c.row;
    EXPECT_EQ(o.kind == CellKind::Empty, *c.why != 0) << "A" << c.row;
  }
  EXPECT_EQ(b.At(calc, 6, 1).number, 10);
  EXPECT_TRUE(b.At(calc, 8, 1).isVolatile);
  EXPECT_EQ(b.At(calc, 8, 1).number, 10);
  // Applied after an edit: no stale result stays with what cannot be calculated.
  Cell& a1 = b.book.sheets[0]->CellAt(1, 1);
  a1.result = CellKind::Number;
  a1.number = 42;
  calc.Apply(false);
  EXPECT_EQ(a1.result, CellKind::Empty);
  EXPECT_EQ(b.book.sheets[0]->CellAt(6, 1).result, CellKind::Number);
}

// An array formula's other cells are made when its results are applied; making one moves
// the cells of its row, formulas among them, whose results are applied as well.
TEST(Calculator, ArrayResultsFillCellsMadeBesideOtherFormulas) {
  SmallBook b({{"B1", "1"}, {"B2", "2"}, {"C2", "=B2*10"}, {"D2", "=\"text of some length\""}});
  SheetData& s = *b.book.sheets[0];
  Cell& a1 = s.CellAt(1, 1);
  a1.kind = CellKind::Formula;
  a1.formula = MakeFormula("B1:B2*2", "A1:A2");
  ASSERT_EQ(s.FindCell(2, 1), nullptr);
  formula::Calculator calc(Sheets(b.book), b.book.names, false);
  calc.Run();
  calc.Apply(false);
  const Cell* a2 = s.FindCell(2, 1);
  ASSERT_NE(a2, nullptr);
  EXPECT_EQ(a2->kind, CellKind::Number);
  EXPECT_EQ(a2->number, 4);
  EXPECT_EQ(s.FindCell(1, 1)->result, CellKind::Number);
  EXPECT_EQ(s.FindCell(1, 1)->number, 2);
  EXPECT_EQ(s.FindCell(2, 3)->result, CellKind::Number);
  EXPECT_EQ(s.FindCell(2, 3)->number, 20);
  EXPECT_EQ(s.FindCell(2, 4)->result, CellKind::Text);
  EXPECT_EQ(s.FindCell(2, 4)->text, "text of some length");
  EXPECT_EQ(b.At(calc, 1, 1).number, 2);
}

// Counts, positions and dates far out of range end in the error a spreadsheet gives, without
// walking day by day to them or converting them past an integer's range.
TEST(Calculator, HugeArgumentsEndInErrors) {
  struct Case {
    const char* formula;
    const char* result;
  };
  const Case cases[] = {
      {"=WORKDAY(0,1E9)", "#NUM!"},
      {"=NETWORKDAYS(0,1E15)", "#NUM!"},
      {"=FACT(1E300)", "#NUM!"},
      {"=REPT(\"x\",1E300)", "#VALUE!"},
      {"=LARGE({1,2},1E300)", "#NUM!"},
      {"=INDEX(A1:A3,1E300)", "#REF!"},
      {"=OFFSET(A1,1E300,0)", "#REF!"},
      {"=DATE(1E300,1,1)", "#NUM!"},
      {"=EDATE(1,1E300)", "#NUM!"},
      {"=TEXT(1E300,\"yyyy\")", "#VALUE!"},
      {"=VLOOKUP(1,A1:B3,1E300)", "#REF!"},
      {"=MID(\"abc\",1E300,2)", ""},
  };
  for (const Case& c : cases) {
    SmallBook b({{"D1", c.formula}});
    formula::Calculator calc(Sheets(b.book), b.book.names, false);
    calc.Run();
    const formula::Outcome& o = b.At(calc, 1, 4);
    EXPECT_EQ(o.text, c.result) << c.formula;
  }
}

// Copies of one formula (the same text but for its relative references) each read their own
// cells: absolute parts stay, texts that look like references are texts, whole rows and
// columns move along one axis only, and a copy may be calculated before the first one is.
TEST(Calculator, CopiesOfOneFormulaReadTheirOwnCells) {
  SmallBook b({{"A1", "1"},
               {"A2", "2"},
               {"A3", "3"},
               {"B1", "=A1*10"},
               {"B2", "=A2*10"},
               {"B3", "=A3*10"},
               {"C1", "=$A$1+A2"},
               {"C2", "=$A$1+A3"},
               {"C3", "=A$1+$A3"},
               {"D3", "=B$1+$A3"},
               {"D1", "=\"A1\"&A1"},
               {"D2", "=\"A1\"&A2"},
               {"E1", "=SUM(A:A)"},
               {"E2", "=SUM(B:B)"},
               {"F5", "=SUM(1:1)"},
               {"F6", "=SUM(2:2)"},
               {"G1", "='Other Sheet'!A1+A1"},
               {"G2", "='Other Sheet'!A2+A2"},
               {"H1", "=H2+1"},
               {"H2", "=H3+1"},
               {"H3", "=100"}});
  formula::Calculator calc(Sheets(b.book), b.book.names, false);
  calc.Run();
  struct Case {
    const char* cell;
    const char* value;
  };
  const Case cases[] = {{"B1", "10"},  {"B2", "20"},  {"B3", "30"},  {"C1", "3"},   {"C2", "4"},
                        {"C3", "4"},   {"D3", "13"},  {"D1", "A11"}, {"D2", "A12"}, {"E1", "6"},
                        {"E2", "60"},  {"F5", "128"}, {"F6", "189"}, {"G1", "6"},   {"G2", "2"},
                        {"H1", "102"}, {"H2", "101"}, {"H3", "100"}};
  for (const Case& c : cases) {
    const formula::Ref r = formula::Tokenize(c.cell)[0].ref;
    const formula::Outcome& o = b.At(calc, r.row1, r.col1);
    std::string got = o.kind == CellKind::Number ? formula::NumberText(o.number) : o.text;
    EXPECT_EQ(got, c.value) << c.cell;
  }
}

// Cells sharing one Formula (copies) keep results of their own.
TEST(Calculator, ResultsAreHeldPerCell) {
  SmallBook b({{"A1", "1"}, {"A2", "2"}, {"B1", "=ROW()*10"}});
  SheetData& s = *b.book.sheets[0];
  s.CellAt(2, 2) = s.CellAt(1, 2);  // the same shared Formula
  s.CellAt(2, 2).column = 2;
  ASSERT_EQ(s.FindCell(1, 2)->formula, s.FindCell(2, 2)->formula);
  formula::CalculateBook(b.book, Sheets(b.book));
  EXPECT_EQ(CellValue(s.FindCell(1, 2)), Variant(10.0));
  EXPECT_EQ(CellValue(s.FindCell(2, 2)), Variant(20.0));
  // "No result" and an empty-text result are told apart.
  Cell empty = *s.FindCell(1, 2);
  empty.result = CellKind::Text;
  empty.text.clear();
  EXPECT_EQ(CellValue(&empty), Variant(std::string()));
  empty.result = CellKind::Empty;
  EXPECT_EQ(CellValue(&empty), Variant());
}

// Readers that take stored values (xlrd, openpyxl data_only) see every result kind the
// engine calculated, in both formats; a formula it cannot calculate has none (xlsx) or an
// empty text marked for calculation (xls), never its template's old result.
TEST(Calculator, SavedResultsOfEveryKindReadBackInOutsideReaders) {
  const testing::ScratchFolder folder("calc-results");
  for (const char* ext : {"xls", "xlsx"}) {
    SCOPED_TRACE(ext);
    Application app;
    const bool xls = std::string(ext) == "xls";
    Workbook& book = app.Open(xls ? fs::path(TALLY_XLS_FIXTURES) / "xlwt_template.xls"
                                  : fs::path(TALLY_SHEET_FIXTURES) / "template.xlsx");
    Worksheet& ws = book.Sheet(1);
    const char* formulas[] = {"=1.5*2",         "=\"總\"&\"計\"", "=1>0",  "=1/0",
                              "=LEFT(\"a\",0)", "=NPV(0.1,Z1)",   "=Z1+Z2"};
    for (int32_t i = 0; i < 7; ++i)
      ws.Cells(30 + i, 26).SetValue(Variant(std::string(formulas[i])));
    ws.Cells(1, 26).SetValue(Variant(2.0));
    ws.Cells(2, 26).SetValue(Variant(3.0));
    // An old result on the unknown function, as if a template had stored one.
    Cell& old = ws.Data().CellAt(35, 26);
    old.result = CellKind::Number;
    old.number = 99;
    const fs::path path = folder / (std::string("results.") + ext);
    book.SaveAs(path);
    const std::string script =
        xls ? "import sys, xlrd\n"
              "s = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)\n"
              "print([(s.cell(r, 25).ctype, s.cell(r, 25).value) for r in range(29, 36)])\n"
            : "import sys, openpyxl\n"
              "s = openpyxl.load_workbook(sys.argv[1], data_only=True).worksheets[0]\n"
              "print([s.cell(r, 26).value for r in range(30, 37)])\n";
    testing::CommandResult r =
        testing::RunCommand("/usr/bin/python3 -c " + testing::ShellQuoted(script) + " " +
                            testing::ShellQuoted(path.string()) + " 2>&1");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output,
              xls ? "[(2, 3.0), (1, '總計'), (4, 1), (5, 7), (1, ''), (1, ''), (2, 5.0)]\n"
                  : "[3, '總計', True, '#DIV/0!', None, None, 5]\n");
  }
}

}  // namespace
}  // namespace tally::sheet
