// The compact cell: texts held in place or shared, formulas shared by copies, and the paste
// path that copies cells without copying what they hold.

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "spreadsheet/application.h"
#include "spreadsheet/clipboard.h"
#include "spreadsheet/codec.h"
#include "spreadsheet/model.h"
#include "spreadsheet/range.h"
#include "spreadsheet/workbook.h"
#include "spreadsheet/worksheet.h"
#include "tests/common/scratch_folder.h"

namespace tally::sheet {
namespace {

TEST(CellText, HoldsEveryLengthAndSurvivesCopiesMovesAndSelfAssignment) {
  // Around the inline limit, empty, with NULs inside, and long UTF-8.
  const std::vector<std::string> texts = {"",
                                          "a",
                                          "1234567",
                                          "12345678",
                                          std::string("a\0b", 3),
                                          "\xE5\xBC\xB5\xE4\xB8\x89",
                                          "\xE5\xBC\xB5\xE4\xB8\x89\xE4\xB8\x89",
                                          std::string(40000, 'x')};
  for (const std::string& s : texts) {
    CellText t = s;
    EXPECT_EQ(t.view(), s);
    EXPECT_EQ(t.size(), s.size());
    EXPECT_EQ(t.empty(), s.empty());
    CellText copy = t;
    CellText moved = std::move(t);
    EXPECT_EQ(copy, s);
    EXPECT_EQ(moved, s);
    EXPECT_TRUE(t.empty());  // NOLINT: a moved-from text is empty
    copy = copy;
    EXPECT_EQ(copy.str(), s);
    // Assigning a piece of itself: the new text is built before the old one goes.
    moved = std::string_view(moved).substr(moved.size() / 2);
    EXPECT_EQ(moved.view(), std::string_view(s).substr(s.size() / 2));
    moved.clear();
    EXPECT_TRUE(moved.empty());
  }
}

TEST(CellText, LongTextsAreSharedByCopiesAndShortOnesHeldInPlace) {
  CellText longer = std::string(100, 'n');
  CellText copy = longer;
  EXPECT_TRUE(copy.SharesBufferWith(longer));
  EXPECT_EQ(copy.view().data(), longer.view().data());
  CellText shortText = "short";
  CellText shortCopy = shortText;
  EXPECT_FALSE(shortCopy.SharesBufferWith(shortText));
  EXPECT_NE(shortCopy.view().data(), shortText.view().data());
  // A write to one copy leaves the others as they were.
  copy = "other";
  EXPECT_EQ(longer, std::string(100, 'n'));
  EXPECT_EQ(sizeof(CellText), 8u);
  EXPECT_LE(sizeof(Cell), 32u);
  EXPECT_EQ(sizeof(FormulaRef), 8u);
}

TEST(FormulaRef, CopiesShareOneFormulaAndTheLastHolderFreesIt) {
  FormulaRef f = MakeFormula("SUM(A1:A3)", "B1:B2");
  FormulaRef g = f;
  EXPECT_EQ(f, g);
  EXPECT_EQ(g->text, "SUM(A1:A3)");
  EXPECT_EQ((*g).arrayRef, "B1:B2");
  f.reset();
  EXPECT_FALSE(f);
  EXPECT_TRUE(g);
  EXPECT_EQ(g->text, "SUM(A1:A3)");  // ASan reports a use after free here if counts are off
  FormulaRef h;
  h = std::move(g);
  EXPECT_EQ(g, nullptr);
  EXPECT_EQ(h->text, "SUM(A1:A3)");
}

std::unique_ptr<BookData> OneSheet() {
  auto book = std::make_unique<BookData>();
  auto s = std::make_unique<SheetData>();
  s->name = "Tpl";
  book->sheets.push_back(std::move(s));
  return book;
}

class Paste : public ::testing::Test {
 protected:
  Application app;
  Workbook book{&app, "/nonexistent/book.xlsx", OneSheet()};
  Worksheet& ws = book.Sheet(1);
};

TEST_F(Paste, SharesTextsAndFormulasThatDoNotMoveAndReservesRowsExactly) {
  const std::string name = "a name longer than seven bytes";
  ws.Cells(1, 1).SetValue(Variant(name));
  ws.Cells(1, 2).SetValue(Variant("=$A$1"));      // nothing relative: the same formula
  ws.Cells(1, 3).SetValue(Variant("=A1&\"x\""));  // relative: a formula of its own
  ws.Cells(1, 4).SetValue(Variant(42.0));
  for (int32_t c = 5; c <= 9; ++c) ws.Data().CellAt(1, c).style = 3;  // styled blanks
  ws.Range("A1:I1").Copy();
  for (int32_t block = 1; block <= 3; ++block)
    ws.Paste(ws.Range("A" + std::to_string(1 + block * 2)));

  const SheetData& s = ws.Data();
  const Cell* original = s.FindCell(1, 1);
  for (int32_t row : {3, 5, 7}) {
    SCOPED_TRACE(row);
    const RowData* r = s.FindRow(row);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->cells.size(), 9u);
    EXPECT_EQ(r->cells.capacity(), r->cells.size());
    EXPECT_TRUE(s.FindCell(row, 1)->text.SharesBufferWith(original->text));
    EXPECT_EQ(s.FindCell(row, 2)->formula, s.FindCell(1, 2)->formula);
    EXPECT_NE(s.FindCell(row, 3)->formula, s.FindCell(1, 3)->formula);
    EXPECT_EQ(s.FindCell(row, 3)->formula->text, "A" + std::to_string(row) + "&\"x\"");
    EXPECT_EQ(s.FindCell(row, 4)->number, 42.0);
    EXPECT_EQ(s.FindCell(row, 9)->style, 3u);
  }
  // A value written into a pasted cell leaves the copied one alone.
  ws.Cells(3, 1).SetValue(Variant("new"));
  EXPECT_EQ(s.FindCell(1, 1)->text, name);
  EXPECT_EQ(s.FindCell(3, 1)->text, "new");
}

// A row's cells as (column, style, kind) including its blank runs, for comparisons.
std::vector<std::tuple<int32_t, uint32_t, CellKind>> Shown(const RowData& row) {
  std::vector<Cell> scratch;
  std::vector<std::tuple<int32_t, uint32_t, CellKind>> out;
  for (const Cell& c : CellsOf(row, scratch)) out.emplace_back(c.column, c.style, c.kind);
  return out;
}

TEST(BlankRuns, AWriteIntoARunMakesOneCellAndKeepsTheRestOfTheRun) {
  SheetData s;
  RowData& row = s.RowAt(2);
  AppendBlanks(row, 1, 3, 7);
  AppendBlanks(row, 4, 6, 7);  // touching, same style: one run
  AppendBlanks(row, 8, 9, 5);
  ASSERT_EQ(row.blanks.size(), 2u);
  EXPECT_EQ(row.blanks[0], (BlankRun{1, 6, 7}));
  EXPECT_EQ(s.FindCell(2, 4), nullptr);  // a blank holds no value
  EXPECT_EQ(s.LastColumn(), 9);
  EXPECT_EQ(s.LastRow(), 2);

  Cell& c = s.CellAt(2, 4);
  c.kind = CellKind::Number;
  c.number = 1;
  EXPECT_EQ(c.style, 7u);  // the blank's format stays with the value
  EXPECT_EQ(row.blanks, (std::vector<BlankRun>{{1, 3, 7}, {5, 6, 7}, {8, 9, 5}}));
  s.CellAt(2, 1);  // the ends of a run
  s.CellAt(2, 9);
  EXPECT_EQ(row.blanks, (std::vector<BlankRun>{{2, 3, 7}, {5, 6, 7}, {8, 8, 5}}));
  using T = std::tuple<int32_t, uint32_t, CellKind>;
  EXPECT_EQ(Shown(row), (std::vector<T>{{1, 7, CellKind::Empty},
                                        {2, 7, CellKind::Empty},
                                        {3, 7, CellKind::Empty},
                                        {4, 7, CellKind::Number},
                                        {5, 7, CellKind::Empty},
                                        {6, 7, CellKind::Empty},
                                        {8, 5, CellKind::Empty},
                                        {9, 5, CellKind::Empty}}));
}

// Runs are held out of line: a copied row has runs of its own, and a row whose runs were all
// taken reads as one without any.
TEST(BlankRuns, CopiesAreIndependentAndTakenRunsLeaveNone) {
  SheetData s;
  RowData& row = s.RowAt(1);
  EXPECT_FALSE(row.HasCells());
  EXPECT_EQ(row.FirstColumn(), 0);
  AppendBlanks(row, 2, 3, 4);
  RowData copy = row;
  s.CellAt(1, 2);
  EXPECT_EQ(copy.blanks, (std::vector<BlankRun>{{2, 3, 4}}));
  EXPECT_EQ(row.blanks, (std::vector<BlankRun>{{3, 3, 4}}));
  copy = row;
  EXPECT_EQ(copy.blanks, row.blanks);
  EXPECT_EQ(TakeBlank(row, 3), 4u);
  EXPECT_TRUE(row.blanks.empty());
  EXPECT_EQ(row.LastColumn(), 2);
  EXPECT_EQ(s.StyleAt(1, 3), 0u);
  EXPECT_EQ(TakeBlanks(copy, 1, 10), (std::vector<BlankRun>{{3, 3, 4}}));
  EXPECT_TRUE(copy.blanks.empty());
  std::vector<Cell> scratch;
  EXPECT_EQ(&CellsOf(copy, scratch), &copy.cells);
  AppendBlanks(copy, 5, 6, 1);  // a row emptied of runs takes new ones
  EXPECT_EQ(copy.LastColumn(), 6);
}

// A cell written into a row a paste gave exact room adds a little room, not as much again;
// a row filled cell by cell across the widest sheet still moves its cells a few dozen times.
TEST(CellStore, RowsGrowByALittleAndLongRowsGeometrically) {
  SheetData s;
  RowData& row = s.RowAt(1);
  row.cells.resize(8);
  for (int32_t c = 1; c <= 8; ++c) row.cells[size_t(c - 1)].column = StoredColumn(c * 2);
  row.cells.shrink_to_fit();
  s.CellAt(1, 3);
  EXPECT_EQ(row.cells.size(), 9u);
  EXPECT_LE(row.cells.capacity(), 11u);
  EXPECT_EQ(row.cells[1].column, 3);

  RowData& wide = s.RowAt(2);
  int moves = 0;
  for (int32_t c = 1; c <= 16384; ++c) {
    const Cell* before = wide.cells.data();
    s.CellAt(2, c);
    moves += wide.cells.data() != before;
  }
  EXPECT_EQ(wide.cells.size(), 16384u);
  EXPECT_LE(moves, 40);
}

TEST_F(Paste, CopiesBlankRunsClippedToTheAreaAndClearsThoseOfTheDestination) {
  SheetData& s = ws.Data();
  AppendBlanks(s.RowAt(1), 1, 100, 4);
  ws.Cells(1, 50).SetValue(Variant("x"));
  AppendBlanks(s.RowAt(5), 1, 10, 9);  // the destination's own blanks give way
  ws.Range("C1:Z1").Copy();
  ws.Paste(ws.Range("E5"));
  const RowData& dest = *s.FindRow(5);
  EXPECT_TRUE(dest.cells.empty());
  EXPECT_EQ(dest.blanks, (std::vector<BlankRun>{{1, 4, 9}, {5, 28, 4}}));
  // Rows copied whole bring all of their runs and the cell between them.
  ws.Range("1:1").Copy();
  ws.Paste(ws.Range("A9"));
  EXPECT_EQ(s.FindRow(9)->blanks, s.FindRow(1)->blanks);
  EXPECT_EQ(s.FindCell(9, 50)->text, "x");
}

TEST_F(Paste, CellsShiftedDownInABandTakeTheirBlanksAlong) {
  SheetData& s = ws.Data();
  AppendBlanks(s.RowAt(3), 1, 6, 2);
  ws.Range("B2:C2").Insert(Shift::Down);
  EXPECT_EQ(s.FindRow(3)->blanks, (std::vector<BlankRun>{{1, 1, 2}, {4, 6, 2}}));
  EXPECT_EQ(s.FindRow(4)->blanks, (std::vector<BlankRun>{{2, 3, 2}}));
}

// Blanks written by either codec come back as runs of the same columns and styles, and a
// written file holds each blank as a cell of its own.
TEST(BlankRuns, SurviveBothFormatsAndAreReadAsRuns) {
  tally::testing::ScratchFolder tmp;
  const std::filesystem::path fixtures[] = {
      std::filesystem::path(TALLY_SHEET_FIXTURES) / "template.xlsx",
      std::filesystem::path(TALLY_XLS_FIXTURES) / "xlwt_template.xls"};
  for (const auto& fixture : fixtures) {
    SCOPED_TRACE(fixture.filename().string());
    auto book = ReadWorkbookFile(fixture);
    SheetData& sheet = *book->sheets[0];
    const int32_t top = sheet.LastRow() + 1;
    for (int32_t r = top; r < top + 3; ++r) {
      AppendBlanks(sheet.RowAt(r), 1, 200, 1);
      sheet.CellAt(r, 100).kind = CellKind::Number;
      sheet.CellAt(r, 100).number = r;
    }
    const auto file = tmp / fixture.filename().string();
    WriteWorkbookFile(*book, SheetsOf(*book), file);
    auto again = ReadWorkbookFile(file);
    const SheetData& s = *again->sheets[0];
    for (int32_t r = top; r < top + 3; ++r) {
      SCOPED_TRACE(r);
      const RowData* row = s.FindRow(r);
      ASSERT_NE(row, nullptr);
      EXPECT_EQ(row->cells.size(), 1u);
      EXPECT_EQ(row->cells.capacity(), row->cells.size());
      EXPECT_EQ(row->blanks, (std::vector<BlankRun>{{1, 99, 1}, {101, 200, 1}}));
      EXPECT_EQ(Shown(*row), Shown(*sheet.FindRow(r)));
    }
  }
}

}  // namespace
}  // namespace tally::sheet
