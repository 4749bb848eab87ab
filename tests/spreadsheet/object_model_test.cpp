// The object model on in-memory books: cells, row edits across sheets, clipboard, sheet
// copies and names, address errors.

#include <gtest/gtest.h>

#include <map>

#include "automation/error.h"
#include "automation/registry.h"
#include "spreadsheet/application.h"
#include "spreadsheet/clipboard.h"
#include "spreadsheet/model.h"
#include "spreadsheet/workbook.h"
#include "spreadsheet/worksheet.h"

namespace tally::sheet {
namespace {

// Runs the spreadsheet object model against workbooks that are mostly built in memory, then checks
// what its ranges, sheets and names report afterwards. The helper here makes a BookData holding
// one empty sheet per given name. The fixture hands that to a Workbook, and the tests write
// through Worksheet and Range calls, edit rows, copy, paste or rename, and read values and
// formulas back. Some tests reach into Data() to plant merged areas, styles or defined names, or
// to inspect them. The clipboard belongs to the Application, so a copy on one sheet can be pasted
// on another. The last tests use a real Application to open and close files.
std::unique_ptr<BookData> Book(std::vector<std::string> names,
                               FileFormat format = FileFormat::Xlsx) {
  auto book = std::make_unique<BookData>();
  book->format = format;
  for (auto& n : names) {
    auto s = std::make_unique<SheetData>();
    s->name = n;
    book->sheets.push_back(std::move(s));
  }
  return book;
}

// GoogleTest builds a new fixture for every TEST_F, so cells, names and the clipboard start empty
// in each test.
class ObjectModel : public ::testing::Test {
 protected:
  Application app;
  // The path does not exist on purpose: the contents come from the BookData passed in, so tests on
  // this fixture need no file. Saving this book would need a real path.
  Workbook book{&app, "/nonexistent/book.xlsx", Book({"Tpl", "Other"})};
  // Sheet positions count from 1. Members initialise in declaration order, so these references
  // have to stay below the book, and the book below the application whose address it takes.
  Worksheet& tpl = book.Sheet(1);
  Worksheet& other = book.Sheet(2);

  std::string F(Worksheet& ws, int32_t r, int32_t c) { return ws.Cells(r, c).Formula(); }
  void Set(Worksheet& ws, int32_t r, int32_t c, Variant v) { ws.Cells(r, c).SetValue(v); }
};

// SetValue chooses the cell's kind from the content. Text that starts with an equals sign becomes
// a formula, "42" becomes the number 42, "00123" stays text because of its leading zeros, and a
// Date reads back as its plain serial number.
TEST_F(ObjectModel, CellsStoreWhatASpreadsheetStores) {
  Set(tpl, 1, 1, "text");
  Set(tpl, 1, 2, 12.5);
  Set(tpl, 1, 3, true);
  Set(tpl, 1, 4, "=Sum($H6:$H36)");
  Set(tpl, 1, 5, "42");
  Set(tpl, 1, 6, "00123");
  Set(tpl, 1, 7, Date{38412.0});
  EXPECT_EQ(tpl.Cells(1, 1).Value(), Variant("text"));
  EXPECT_EQ(tpl.Cells(1, 2).Value(), Variant(12.5));
  EXPECT_EQ(tpl.Cells(1, 3).Value(), Variant(true));
  EXPECT_TRUE(tpl.Cells(1, 4).Value().IsEmpty()) << "no cached result for a new formula";
  EXPECT_EQ(F(tpl, 1, 4), "=Sum($H6:$H36)");
  EXPECT_EQ(tpl.Cells(1, 5).Value(), Variant(42.0));
  EXPECT_EQ(tpl.Cells(1, 6).Value(), Variant("00123")) << "codes keep their zeros";
  EXPECT_EQ(tpl.Cells(1, 7).Value(), Variant(38412.0));
  // Writing an empty string clears the cell: it reads back as empty, not as a text of length zero.
  Set(tpl, 1, 1, "");
  EXPECT_TRUE(tpl.Cells(1, 1).Value().IsEmpty());
  // Formulas are checked when written. An unclosed string, an unclosed parenthesis and a surplus
  // closing one each raise an Error at the assignment.
  EXPECT_THROW(Set(tpl, 1, 8, "=SUM(\"A"), Error);
  EXPECT_THROW(Set(tpl, 1, 8, "=SUM(A1"), Error);
  EXPECT_THROW(Set(tpl, 1, 8, "=A1)"), Error);
}

TEST_F(ObjectModel, FormulaValueIsTheCachedResult) {
  // Fills the cell directly, because a formula written through SetValue has no cached result. The
  // kind says formula, while result says which kind of value is cached, here the one in number.
  // MakeFormula takes the text without the equals sign, and Formula() puts it in front.
  Cell& c = tpl.Data().CellAt(2, 2);
  c.result = CellKind::Number;
  c.kind = CellKind::Formula;
  c.formula = MakeFormula("1+1");
  c.number = 2;
  EXPECT_EQ(tpl.Cells(2, 2).Value(), Variant(2.0));
  EXPECT_EQ(F(tpl, 2, 2), "=1+1");
}

TEST_F(ObjectModel, AddressesOutsideTheSheetFail) {
  // Runs one call and demands error 1004. A call that returns normally is reported by ADD_FAILURE,
  // and an exception of another type escapes the lambda and fails the test.
  auto expect1004 = [](auto fn) {
    try {
      fn();
      ADD_FAILURE() << "no error";
    } catch (const Error& e) {
      EXPECT_EQ(e.Number(), 1004) << e.Description();
    }
  };
  expect1004([&] { tpl.Cells(0, 1); });
  expect1004([&] { tpl.Cells(1, 16385); });
  expect1004([&] { tpl.Rows(0); });
  expect1004([&] { tpl.Rows("0:3"); });
  expect1004([&] { tpl.Range("A1:$H"); });
  expect1004([&] { tpl.Range("A-1"); });
  expect1004([&] { tpl.Range("A1:-1"); });
  // The limits follow the book's format. An .xlsx sheet ends at column 16384, an .xls sheet at row
  // 65536 and column 256. IW is column 9 * 26 + 23 = 257, one too far.
  Workbook xls(&app, "/nonexistent/b.xls", Book({"S"}, FileFormat::Xls));
  expect1004([&] { xls.Sheet(1).Cells(65537, 1); });
  expect1004([&] { xls.Sheet(1).Cells(1, 257); });
  expect1004([&] { xls.Sheet(1).Range("IW1"); });
  // Address() gives a normal form: upper case with dollar signs on both parts, and whole rows or
  // columns without the other coordinate.
  EXPECT_EQ(tpl.Range("a1:$h40").Address(), "$A$1:$H$40");
  EXPECT_EQ(tpl.Rows("6:36").Address(), "$6:$36");
  EXPECT_EQ(tpl.Range("B:D").Address(), "$B:$D");
}

TEST_F(ObjectModel, InsertingRowsMovesEverythingBelow) {
  Set(tpl, 5, 1, "a5");
  Set(tpl, 9, 2, "=SUM(B5:B8)+$B$9");
  Set(tpl, 2, 2, "=B5+B1");  // stays, points below
  // The unqualified B5 means the sheet Other itself, so the insert in Tpl moves Tpl!B5 to Tpl!B7
  // and leaves this one alone.
  Set(other, 1, 1, "=Tpl!B5+B5");
  tpl.Rows(5).SetRowHeight(30);
  tpl.Data().merged.push_back(Area{5, 1, 6, 3});
  tpl.PageSetup().SetPrintArea("A1:H10");
  tpl.PageSetup().SetPrintTitleRows("5:6");
  tpl.AddHPageBreak(tpl.Range("A7"));
  book.Data().names.push_back(DefinedName{"Block", -1, "Tpl!$A$5:$C$8", false, ""});

  // Two rows go in above row 5, so whatever stood at row 5 or below moves down by 2: cells,
  // heights, merges, page breaks, title rows and defined names. The print area A1:H10 spans the
  // insertion point, so its end alone moves and it grows to row 12.
  tpl.Rows("5:6").Insert(Shift::Down);

  EXPECT_EQ(tpl.Cells(7, 1).Value(), Variant("a5"));
  EXPECT_TRUE(tpl.Cells(5, 1).Value().IsEmpty());
  EXPECT_EQ(F(tpl, 11, 2), "=SUM(B7:B10)+$B$11");
  EXPECT_EQ(F(tpl, 2, 2), "=B7+B1");
  EXPECT_EQ(F(other, 1, 1), "=Tpl!B7+B5");
  EXPECT_EQ(tpl.Rows(7).RowHeight(), 30);
  EXPECT_EQ(tpl.Rows(5).RowHeight(), tpl.Data().defaultRowHeight);
  EXPECT_EQ(tpl.Data().merged, (std::vector<Area>{{7, 1, 8, 3}}));
  EXPECT_EQ(tpl.PageSetup().PrintArea(), "$A$1:$H$12");
  EXPECT_EQ(tpl.PageSetup().PrintTitleRows(), "$7:$8");
  EXPECT_EQ(tpl.HPageBreaks(), (std::vector<int32_t>{9}));
  EXPECT_EQ(book.Data().names[0].formula, "Tpl!$A$7:$C$10");
}

TEST_F(ObjectModel, DeletingRowsGivesRefErrorsAndShrinks) {
  Set(tpl, 3, 1, "=A10+A5+SUM(A4:A12)");
  Set(tpl, 10, 1, 7.0);
  Set(other, 1, 1, "=Tpl!A5");
  tpl.Data().merged.push_back(Area{5, 1, 5, 4});
  tpl.Data().merged.push_back(Area{8, 1, 9, 2});
  tpl.AddHPageBreak(tpl.Range("A6"));
  tpl.AddHPageBreak(tpl.Range("A12"));
  tpl.PageSetup().SetPrintArea("A5:D6");

  // Deleting rows 5 to 7 treats references in three ways. A10 lies below and becomes A7, A5 lies
  // inside and becomes #REF!, and the range A4:A12 loses three rows and becomes A4:A9.
  tpl.Rows("5:7").Delete(Shift::Up);

  EXPECT_EQ(F(tpl, 3, 1), "=A7+#REF!+SUM(A4:A9)");
  EXPECT_EQ(tpl.Cells(7, 1).Value(), Variant(7.0));
  EXPECT_EQ(F(other, 1, 1), "=Tpl!#REF!");
  // The merge in row 5 went with its row, and the one at rows 8 to 9 moved up to 5 to 6. The page
  // breaks behave alike: the one at row 6 is gone and the one at row 12 is now at 9.
  EXPECT_EQ(tpl.Data().merged, (std::vector<Area>{{5, 1, 6, 2}}));
  EXPECT_EQ(tpl.HPageBreaks(), (std::vector<int32_t>{9}));
  EXPECT_EQ(tpl.PageSetup().PrintArea(), "") << "a wholly deleted print area is gone";
}

TEST_F(ObjectModel, InsertingCopiedRowsLikeTheDayExpansion) {
  // Weekday, Saturday, Sunday patterns at rows 6..8, total in row 9.
  for (int32_t r = 6; r <= 8; ++r) {
    Set(tpl, r, 2, "=C" + std::to_string(r) + "+$A$1");
    // The heights 16, 17 and 18 mark the patterns, so the check at the end can tell which one each
    // day was copied from.
    tpl.Rows(r).SetRowHeight(10.0 + r);
  }
  Set(tpl, 9, 2, "=SUM(B6:B8)");
  Set(tpl, 6, 1, "ref");
  const int32_t days = 5;
  for (int32_t i = 1; i <= days; ++i) {
    // After i - 1 inserts the patterns start at row 6 + (i - 1), and i % 3 picks one of them. For
    // i = 4 they stand at rows 9 to 11, so the source is 6 + 3 + 1 = 10, the second pattern.
    int32_t source = 6 + (i - 1) + (i % 3);  // some pattern, at its moved position
    tpl.Rows(std::to_string(source) + ":" + std::to_string(source)).Copy();
    // With a copy pending, Insert opens the row and fills it with the copied one. It goes in
    // directly above the first pattern, so the total's range shifts down as a whole instead of
    // widening over the new days.
    tpl.Rows(6 + i - 1).Insert(Shift::Down);
    Set(tpl, 6 + i - 1, 1, std::to_string(i));
  }
  // The same row number is deleted three times because the next pattern moves up into row 11 after
  // each deletion. The total ends there, right below the five days.
  for (int k = 0; k < 3; ++k) tpl.Rows(6 + days).Delete(Shift::Up);
  for (int32_t i = 1; i <= days; ++i) {
    int32_t r = 6 + i - 1;
    EXPECT_EQ(F(tpl, r, 2), "=C" + std::to_string(r) + "+$A$1") << r;
    EXPECT_EQ(tpl.Rows(r).RowHeight(), 10.0 + 6 + (i % 3)) << r;
  }
  EXPECT_EQ(F(tpl, 6 + days, 2), "=SUM(#REF!)") << "its rows were the patterns, now deleted";
  EXPECT_EQ(tpl.Data().LastRow(), 6 + days);
}

TEST_F(ObjectModel, CopiedRowsFormulaFollowsTheMovedSource) {
  // The copied row stands below the insertion point and points above it.
  Set(tpl, 7, 1, "=A5");
  tpl.Rows("7:7").Copy();
  tpl.Rows(6).Insert();
  // The source moved to row 8 (still =A5); pasted at row 6 it reads two rows up.
  EXPECT_EQ(F(tpl, 8, 1), "=A5");
  // The paste offset is measured from where the source stands after the insert. From row 8 to row
  // 6 is two rows up, so A5 becomes A3; measured from the old row 7 it would wrongly be A4.
  EXPECT_EQ(F(tpl, 6, 1), "=A3");
}

TEST_F(ObjectModel, PasteBringsValuesFormulasStylesAndMerges) {
  Set(tpl, 1, 1, "head");
  tpl.Data().CellAt(1, 1).style = 7;
  Set(tpl, 2, 2, "=SUM($A1:A1)+B1");
  tpl.Data().merged.push_back(Area{1, 1, 1, 3});
  tpl.Rows(2).SetRowHeight(33);
  Set(other, 41, 2, "old");
  Set(other, 42, 1, "stays outside");
  tpl.Range("A1:C2").Copy();
  // A single cell is enough as the target: it marks the top left corner, and the block takes the
  // size of the copy, here A41:C42. Relative rows in formulas move by 40, and the column held by a
  // dollar sign stays.
  other.Paste(other.Range("A41"));
  EXPECT_EQ(other.Cells(41, 1).Value(), Variant("head"));
  EXPECT_EQ(other.Data().FindCell(41, 1)->style, 7u);
  EXPECT_TRUE(other.Cells(41, 2).Value().IsEmpty()) << "blanks of the copy overwrite";
  EXPECT_EQ(F(other, 42, 2), "=SUM($A41:A41)+B41");
  // A42 lies inside the target block A41:C42, so the blank A2 of the copy clears the text written
  // there before.
  EXPECT_TRUE(other.Cells(42, 1).Value().IsEmpty());
  EXPECT_EQ(other.Data().merged, (std::vector<Area>{{41, 1, 41, 3}}));
  EXPECT_EQ(other.Rows(42).RowHeight(), other.Data().defaultRowHeight)
      << "a range paste leaves heights to the caller";
  other.Range("A1").Copy();
  // Clearing the clipboard drops the pending copy, so a paste has nothing to work with and raises
  // an Error.
  app.ClearClipboard();
  EXPECT_THROW(other.Paste(other.Range("B1")), Error);
}

TEST_F(ObjectModel, WholeRowPasteBringsHeights) {
  Set(tpl, 3, 1, 1.0);
  tpl.Rows(3).SetRowHeight(40);
  tpl.Rows("3:3").Copy();
  other.Paste(other.Range("A10"));
  EXPECT_EQ(other.Rows(10).RowHeight(), 40);
  // A copy of whole rows has to land in column A. From column B a full row would run past the last
  // column of the sheet.
  EXPECT_THROW(other.Paste(other.Range("B10")), Error);
}

// Copy after copy without clearing, as a report copies its block: each copy holds its own
// rows only, whatever the one before held (whole rows with heights, more rows, formulas).
TEST_F(ObjectModel, EachCopyHoldsItsOwnRowsOnly) {
  for (int32_t r = 1; r <= 3; ++r) Set(tpl, r, 1, "row" + std::to_string(r));
  Set(tpl, 3, 2, "=A1+1");
  tpl.Rows(2).SetRowHeight(25);
  tpl.Rows("1:3").Copy();
  other.Paste(other.Range("A10"));
  // A single-cell copy right after a three-row one. The formula moves from row 3 to row 20, so A1
  // becomes A18, and neither the cell beside it nor the one below may receive anything.
  tpl.Range("B3:B3").Copy();
  other.Paste(other.Range("B20"));
  tpl.Range("A1:A2").Copy();
  other.Paste(other.Range("C30"));
  EXPECT_EQ(other.Rows(11).RowHeight(), 25);
  EXPECT_EQ(F(other, 12, 2), "=A10+1");
  EXPECT_EQ(F(other, 20, 2), "=A18+1");
  EXPECT_TRUE(other.Cells(21, 2).Value().IsEmpty());
  EXPECT_TRUE(other.Cells(20, 1).Value().IsEmpty());
  EXPECT_EQ(other.Cells(30, 3).Value(), Variant("row1"));
  EXPECT_EQ(other.Cells(31, 3).Value(), Variant("row2"));
  EXPECT_TRUE(other.Cells(32, 3).Value().IsEmpty()) << "no row of an earlier copy comes along";
  // Row 2 had height 25 in the first copy. The last copy is a plain range, so the height may not
  // reach row 31 with it.
  EXPECT_EQ(other.Rows(31).RowHeight(), other.Data().defaultRowHeight);
}

// Formulas written after a row edit built the sheet's formula index are known to it: the
// next edit moves those that reach below their row, in this sheet and from another.
TEST_F(ObjectModel, FormulasWrittenAfterARowEditFollowTheNextOne) {
  Set(tpl, 1, 1, "=A9");
  tpl.Rows(5).Insert(Shift::Down);
  Set(tpl, 2, 1, "=SUM(B8:B9)");
  Set(tpl, 3, 1, "=B1");
  Set(other, 1, 1, "=Tpl!B8");
  // One formula written to several cells is adjusted per cell as in a fill: C2 gets =D7 and C3
  // gets =D8. The second insert then moves them to D8 and D9.
  tpl.Range("C2:C3").SetValue(Variant("=D7"));
  tpl.Rows(5).Insert(Shift::Down);
  EXPECT_EQ(F(tpl, 1, 1), "=A11");
  EXPECT_EQ(F(tpl, 2, 1), "=SUM(B9:B10)");
  EXPECT_EQ(F(tpl, 3, 1), "=B1");
  EXPECT_EQ(F(other, 1, 1), "=Tpl!B9");
  EXPECT_EQ(F(tpl, 2, 3), "=D8");
  EXPECT_EQ(F(tpl, 3, 3), "=D9");
}

TEST_F(ObjectModel, CellsShiftWithinTheirColumnsOnly) {
  Set(tpl, 5, 2, "b5");
  Set(tpl, 5, 4, "d5");
  Set(tpl, 1, 1, "=B5+D5+SUM(B5:C9)+SUM(A5:D5)");
  // Only columns B and C shift, by two rows. B5 and B5:C9 lie within that band and follow it. D5
  // lies outside, and A5:D5 reaches beyond it, so both keep their rows.
  tpl.Range("B3:C4").Insert(Shift::Down);
  EXPECT_EQ(tpl.Cells(7, 2).Value(), Variant("b5"));
  EXPECT_EQ(tpl.Cells(5, 4).Value(), Variant("d5"));
  EXPECT_EQ(F(tpl, 1, 1), "=B7+D5+SUM(B7:C11)+SUM(A5:D5)") << "only references inside B:C move";
  tpl.Range("B3:C4").Delete(Shift::Up);
  EXPECT_EQ(tpl.Cells(5, 2).Value(), Variant("b5"));
  EXPECT_EQ(F(tpl, 1, 1), "=B5+D5+SUM(B5:C9)+SUM(A5:D5)");
  tpl.Range("B5").Delete(Shift::Up);
  EXPECT_EQ(F(tpl, 1, 1), "=#REF!+D5+SUM(B5:C9)+SUM(A5:D5)") << "B:C is wider than the band";
  // A merged area crossing the band cannot be split.
  tpl.Data().merged.push_back(Area{8, 1, 8, 2});
  EXPECT_THROW(tpl.Range("B2").Insert(Shift::Down), Error);
  EXPECT_THROW(tpl.Range("B2").Insert(Shift::Up), Error);
}

TEST_F(ObjectModel, SheetCopyStandsBeforeAndBecomesActive) {
  Set(tpl, 1, 1, "x");
  Set(other, 1, 1, "=Tpl!A1");
  book.Data().names.push_back(DefinedName{"Local", 0, "Tpl!$A$1", false, ""});
  book.Data().names.push_back(DefinedName{"_xlnm.Print_Titles", 0, "Tpl!$1:$3", false, ""});
  // Mixes two sheets in one formula: in the copy's version the part on Tpl is redirected, while
  // the part on Other must stay as written.
  book.Data().names.push_back(DefinedName{"Elsewhere", 0, "Other!$B$2+Tpl!C3", false, ""});
  book.Data().names.push_back(DefinedName{"Book", -1, "Tpl!$A$1", false, ""});
  tpl.PageSetup().SetPrintArea("A1:B2");
  tpl.PageSetup().SetPrintTitleRows("$1:$2");
  // The argument is the sheet the copy is placed in front of, here the source itself. The copy
  // takes position 1 and the source moves to 2, while the reference tpl still points at the same
  // object.
  tpl.Copy(tpl);
  ASSERT_EQ(book.SheetCount(), 3);
  Worksheet& copy = book.Sheet(1);
  EXPECT_EQ(copy.Name(), "Tpl (2)");
  EXPECT_EQ(&book.ActiveSheet(), &copy);
  EXPECT_EQ(&book.Sheet(2), &tpl);
  EXPECT_EQ(copy.Cells(1, 1).Value(), Variant("x"));
  EXPECT_EQ(copy.PageSetup().PrintArea(), "$A$1:$B$2");
  EXPECT_EQ(copy.PageSetup().PrintTitleRows(), "$1:$2");
  copy.Cells(1, 1).SetValue("changed");
  EXPECT_EQ(tpl.Cells(1, 1).Value(), Variant("x"));
  // The local name now exists for both sheets, at their new positions.
  // The copy's local names point at the copy; the original's and the book's stay.
  std::map<std::pair<std::string, int32_t>, std::string> names;
  // Keyed by name and sheet together, since a local name now occurs once per sheet. localSheet
  // counts from 0, unlike Sheet(), and -1 marks a name of the whole book. A map makes the order of
  // the list irrelevant.
  for (const DefinedName& n : book.Data().names) names[{n.name, n.localSheet}] = n.formula;
  // The copy's name needs quotes in a formula because it holds a space and parentheses. Comparing
  // the whole map also shows that the print area set through PageSetup adds no entry to this list.
  const std::map<std::pair<std::string, int32_t>, std::string> expected = {
      {{"Local", 0}, "'Tpl (2)'!$A$1"},
      {{"Local", 1}, "Tpl!$A$1"},
      {{"_xlnm.Print_Titles", 0}, "'Tpl (2)'!$1:$3"},
      {{"_xlnm.Print_Titles", 1}, "Tpl!$1:$3"},
      {{"Elsewhere", 0}, "Other!$B$2+'Tpl (2)'!C3"},
      {{"Elsewhere", 1}, "Other!$B$2+Tpl!C3"},
      {{"Book", -1}, "Tpl!$A$1"}};
  EXPECT_EQ(names, expected);
  // Renaming the copy renames what points at it.
  copy.SetName("Report");
  for (const DefinedName& n : book.Data().names)
    if (n.localSheet == 0) {
      EXPECT_NE(n.formula.find("Report!"), std::string::npos) << n.name;
    }
}

TEST_F(ObjectModel, SheetNamesAreUniqueAndValid) {
  // The same sheet is written once bare and once in quotes. A rename has to find both forms, and
  // it writes the new name without quotes where none are needed.
  Set(other, 1, 1, "=Tpl!A1+'Tpl'!B2");
  tpl.SetName("模版");
  EXPECT_EQ(F(other, 1, 1), "=模版!A1+模版!B2");
  EXPECT_EQ(&book.Sheet("模版"), &tpl);
  // Names clash regardless of case, may not be empty or hold characters such as : / [ ] * ?, and
  // may have at most 31 characters. The last entry has 32.
  for (const char* bad : {"other", "OTHER", "", "a:b", "a/b", "a[b]", "a*", "a?",
                          "12345678901234567890123456789012"}) {
    EXPECT_THROW(tpl.SetName(bad), Error) << bad;
  }
  // A change of case alone is allowed, because a sheet does not clash with its own name.
  tpl.SetName("TPL");
  tpl.SetName("tpl");
  EXPECT_EQ(tpl.Name(), "tpl");
  EXPECT_THROW(book.Sheet(3), Error);
  EXPECT_THROW(book.Sheet("missing"), Error);
}

TEST_F(ObjectModel, RowHeightsAndColumnWidths) {
  tpl.Columns(3).SetColumnWidth(20);
  EXPECT_EQ(tpl.Columns(3).ColumnWidth(), 20);
  EXPECT_EQ(tpl.Columns(2).ColumnWidth(), tpl.Data().defaultColumnWidth);
  // A width set on a few cells applies to the whole of every column they touch, so column C loses
  // its earlier 20.
  tpl.Range("B1:D1").SetColumnWidth(5);
  EXPECT_EQ(tpl.Columns(3).ColumnWidth(), 5);
  // Zero is a valid height and is kept as such, not replaced by the default. A height of 500 is
  // over the limit and is refused.
  tpl.Rows("2:3").SetRowHeight(0);
  EXPECT_EQ(tpl.Rows(3).RowHeight(), 0);
  EXPECT_THROW(tpl.Rows(1).SetRowHeight(500), Error);
}

TEST(SheetApplication, AnswersItsProgId) {
  auto object = CreateObject("Excel.Application");
  // The registry returns a general object pointer, so the cast is what proves that this ProgID
  // creates the spreadsheet Application.
  EXPECT_NE(std::dynamic_pointer_cast<Application>(object), nullptr);
}

TEST(SheetApplication, SheetsOfAClosedWorkbookRaiseErrorsNotCrashes) {
  Application app;
  Workbook& book = app.Open(TALLY_SHEET_FIXTURES "/template.xlsx");
  Worksheet& sheet = book.ActiveSheet();
  // The local variable named sheet does not hide the namespace here, because a name in front of ::
  // is looked up among namespaces and types only.
  sheet::Range cell = sheet.Cells(1, 1);
  // The references and the range taken above are used after the close. The objects behind them
  // therefore have to outlive it and answer with an Error, or these calls would touch freed
  // memory.
  app.CloseActiveWindow();
  EXPECT_EQ(app.ActiveWorkbook(), nullptr);
  EXPECT_THROW(sheet.PageSetup().SetPaperSize(9), Error);
  EXPECT_THROW(cell.Value(), Error);
  EXPECT_THROW(sheet.Cells(1, 1), Error);
  EXPECT_THROW(book.Save(), Error);
  Workbook& again = app.Open(TALLY_SHEET_FIXTURES "/template.xlsx");
  // Opening the same file again has to give a new object. If the closed one were reused, old
  // references would come back to life on the new book.
  EXPECT_NE(&again, &book);
  app.Quit();
  EXPECT_THROW(again.ActiveSheet(), Error);
}

TEST(SheetApplication, OpeningAMissingFileNamesIt) {
  Application app;
  try {
    app.Open("/nonexistent/folder/report.xlsx");
    FAIL();
  } catch (const Error& e) {
    EXPECT_EQ(e.Number(), 1004);
    EXPECT_NE(e.Description().find("/nonexistent/folder/report.xlsx"), std::string::npos);
  }
  // A failed open leaves no half-opened workbook behind as the active one.
  EXPECT_EQ(app.ActiveWorkbook(), nullptr);
}

}  // namespace
}  // namespace tally::sheet
