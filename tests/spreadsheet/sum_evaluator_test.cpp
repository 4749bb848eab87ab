// Cached results of SUM totals: which formulas get one, what it is, and that readers taking
// the stored value (xlrd, openpyxl data_only) see it in saved files.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "spreadsheet/application.h"
#include "spreadsheet/formula/sum_evaluator.h"
#include "spreadsheet/model.h"
#include "spreadsheet/workbook.h"
#include "spreadsheet/worksheet.h"
#include "tests/common/scratch_folder.h"
#include "tests/common/shell_command.h"

namespace tally::sheet {
namespace {

namespace fs = std::filesystem;

void Put(SheetData& s, int32_t row, int32_t col, CellKind kind, double number = 0,
         std::string text = {}) {
  Cell& c = s.CellAt(row, col);
  c.kind = kind;
  c.number = number;
  c.text = std::move(text);
  if (kind == CellKind::Formula) {
    auto f = std::make_shared<Formula>();
    f->text = "1+1";
    c.result = CellKind::Number;
    c.formula = f;
    c.number = 2;
  }
}

// A1 1, A2 2.5, A3 text, A4 TRUE, A5 a formula, A6 #DIV/0!, B1 10, C1 100, C3 1000 with a
// styled blank in C2.
SheetData Numbers() {
  SheetData s;
  s.name = "S";
  Put(s, 1, 1, CellKind::Number, 1);
  Put(s, 2, 1, CellKind::Number, 2.5);
  Put(s, 3, 1, CellKind::Text, 0, "7");
  Put(s, 4, 1, CellKind::Bool, 1);
  Put(s, 5, 1, CellKind::Formula);
  Put(s, 6, 1, CellKind::Error, 0, "#DIV/0!");
  Put(s, 1, 2, CellKind::Number, 10);
  Put(s, 1, 3, CellKind::Number, 100);
  s.CellAt(2, 3).style = 3;
  Put(s, 3, 3, CellKind::Number, 1000);
  return s;
}

TEST(SumEvaluator, SumsPlainReferencesOfTheOwnSheetOnly) {
  const SheetData sheet = Numbers();
  const std::optional<double> none;
  struct Case {
    const char* formula;
    std::optional<double> expected;
  };
  const Case cases[] = {
      {"SUM(A1:A2)", 3.5},
      {"Sum($A$1:$A$4)", 3.5},  // text and bool ignored
      {"sum(A1)", 1},
      {"SUM(A2:A1)", 3.5},
      {"Sum(A1:A2,B1,C1:C3)", 1113.5},
      {"SUM($A1:A$2, $B$1 )", 13.5},
      {"SUM(A1:C1)", 111},
      {"SUM(E1:F9)", 0},  // nothing there
      {"SUM(A1,A1)", 2},
      {"SUM(A1:A5)", none},  // a formula in the range
      {"SUM(A5)", none},
      {"SUM(A6)", none},  // an error in the range
      {"SUM(A1:A6)", none},
      {"SUM(A1)+1", none},
      {"-SUM(A1)", none},
      {"SUM(A1)*SUM(B1)", none},
      {"SUM(S!A1)", none},
      {"SUM('Other'!A1:A2)", none},
      {"SUM(A:A)", none},
      {"SUM(1:2)", none},
      {"SUM(1,2)", none},
      {"SUM(A1,2)", none},
      {"SUMIF(A1:A2,1)", none},
      {"SUMSQ(A1)", none},
      {"SUM(MyTotal)", none},
      {"SUM()", none},
      {"SUM(A1,)", none},
      {"SUM((A1:A2))", none},
      {"SUM(A1:A2 A1)", none},
      {"SUM(#REF!)", none},
      {"SUM(ABS(A1))", none},
      {"A1", none},
      {"1+1", none},
      {"", none},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(formula::EvaluateSum(c.formula, sheet), c.expected) << c.formula;
  }
}

TEST(SumEvaluator, ResultsReadFromTheFileStandUntilValuesChange) {
  Cell c;
  c.kind = CellKind::Formula;
  auto f = std::make_shared<Formula>();
  f->text = "SUM(A1)";
  c.formula = f;
  EXPECT_TRUE(formula::WantsComputedResult(c, false)) << "no cached result";
  c.result = CellKind::Number;
  EXPECT_FALSE(formula::WantsComputedResult(c, false));
  EXPECT_TRUE(formula::WantsComputedResult(c, true));
  f->arrayRef = "B1:B2";
  EXPECT_FALSE(formula::WantsComputedResult(c, true)) << "array formulas stay as they are";
}

// xlrd and openpyxl data_only report the stored results of D1 (=Sum over numbers), D2
// (=SUM over a formula: no result of ours) and D3 (a result read from the file).
TEST(SumEvaluator, SavedTotalsReadBackInOutsideReaders) {
  const testing::ScratchFolder folder("sum-evaluator");
  for (const char* ext : {"xls", "xlsx"}) {
    for (bool edited : {false, true}) {
      SCOPED_TRACE(std::string(ext) + (edited ? " edited" : " as read"));
      // A template as read, its first sheet's cells replaced without the object model (which
      // would mark the values changed).
      Application app;
      const bool xls = std::string(ext) == "xls";
      Workbook& book = app.Open(xls ? fs::path(TALLY_XLS_FIXTURES) / "xlwt_template.xls"
                                    : fs::path(TALLY_SHEET_FIXTURES) / "template.xlsx");
      SheetData& s = book.Sheet(1).Data();
      s.rows = Numbers().rows;
      s.merged.clear();
      auto put = [&](int32_t row, const char* text, std::optional<double> cached) {
        Cell& c = s.CellAt(row, 4);
        c.kind = CellKind::Formula;
        auto f = std::make_shared<Formula>();
        f->text = text;
        if (cached) {
          c.result = CellKind::Number;
          c.number = *cached;
        }
        c.formula = f;
      };
      put(1, "Sum($A1:$A4,B1)", std::nullopt);
      put(2, "SUM(A1:A5)", std::nullopt);
      put(3, "SUM(C1:C3)", 99);  // as a file stored it
      book.Data().valuesChanged = edited;
      const fs::path path = folder / (std::string(edited ? "edited." : "read.") + ext);
      book.SaveAs(path);
      const std::string script =
          std::string(ext) == "xls"
              ? "import sys, xlrd\n"
                "s = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)\n"
                "print([s.cell(r, 3).value for r in range(3)])\n"
              : "import sys, openpyxl\n"
                "s = openpyxl.load_workbook(sys.argv[1], data_only=True).worksheets[0]\n"
                "print([s.cell(r, 4).value for r in range(1, 4)])\n";
      testing::CommandResult r =
          testing::RunCommand("/usr/bin/python3 -c " + testing::ShellQuoted(script) + " " +
                              testing::ShellQuoted(path.string()) + " 2>&1");
      ASSERT_EQ(r.status, 0) << r.output;
      // The total is 13.5 either way; D2 has no result (xls stores 0); D3 keeps the stored 99
      // until values change.
      std::string expected = std::string(ext) == "xls"
                                 ? (edited ? "[13.5, 0.0, 1100.0]\n" : "[13.5, 0.0, 99.0]\n")
                                 : (edited ? "[13.5, None, 1100]\n" : "[13.5, None, 99]\n");
      EXPECT_EQ(r.output, expected);
    }
  }
}

}  // namespace
}  // namespace tally::sheet
