// Formula references: lexing, and how references move with row edits and pastes.

#include <gtest/gtest.h>

#include "automation/error.h"
#include "spreadsheet/formula/shift.h"
#include "spreadsheet/formula/tokenizer.h"

namespace tally::sheet::formula {
namespace {

// Exercises formula text without a workbook: a string is cut into tokens, its references are
// rewritten, and the result is compared as text. Shift returns the input when ShiftFormulaRows
// answers false, so a case where nothing moves compares with its own formula. The host is the
// sheet holding the formula, the edited one is the sheet whose rows change; both default to S, so
// unqualified references move. A positive count inserts rows at the given row, a negative one
// deletes them.
std::string Shift(const std::string& f, int32_t at, int32_t count, const std::string& host = "S",
                  const std::string& edited = "S") {
  std::string out;
  return ShiftFormulaRows(f, host, edited, RowEdit{at, count}, &out) ? out : f;
}

TEST(FormulaTokenizer, RendersEveryFormulaBackUnchanged) {
  for (const char* f :
       {"SUM($H6:$H36)", "'My sheet'!A1+Sheet2!$B$2*2", "IF(A1<>\"a\"\"b\",TRUE,#N/A)", "SUM(6:36)",
        "SUM(B:D)", "{1,2;3,4}", "A1:B2 B2:C3", "-A1%", "LOG10(A1)", "Sheet1:Sheet3!A1",
        "[1]Book!Name", "Table1[[#This Row],[Col]]", ".5+1E-3", "Name_1+_x", "'It''s'!A1",
        "#REF!+Sheet1!#REF!"}) {
    std::vector<Token> tokens = Tokenize(f);
    std::string out = f;
    // The callback leaves each Ref alone but returns true, so references are rendered from their
    // parsed form and must regain their $ signs and quotes.
    RewriteReferences(
        f, tokens, [](Ref&) { return true; }, &out);
    EXPECT_EQ(out, f) << f;
  }
}

TEST(FormulaTokenizer, FindsReferencesNotNamesOrFunctions) {
  auto refs = [](const std::string& f) {
    std::vector<std::string> out;
    for (const Token& t : Tokenize(f))
      if (t.kind == TokenKind::Reference) out.push_back(RenderRef(t.ref));
    return out;
  };
  // LOG10 before a parenthesis is a function; alone it is column LOG, row 10.
  EXPECT_EQ(refs("LOG10(A1)+LOG10"), (std::vector<std::string>{"A1", "LOG10"}));
  // XFE lies one past the last column, XFD, and ABCD has too many letters, so both stay names.
  EXPECT_EQ(refs("SUM(A1:B2)+XFE1+ABCD1"), (std::vector<std::string>{"A1:B2"}));
  EXPECT_EQ(refs("1:3+1.5"), (std::vector<std::string>{"1:3"}));
  EXPECT_EQ(refs("'a b'!$C$3"), (std::vector<std::string>{"'a b'!$C$3"}));
  EXPECT_EQ(refs("\"A1\"&B2"), (std::vector<std::string>{"B2"}));
}

TEST(FormulaTokenizer, RejectsBrokenTextWithPosition) {
  for (const char* f : {"\"open", "'Sheet!A1", "A1+`"}) {
    try {
      Tokenize(f);
      ADD_FAILURE() << f;
    } catch (const Error& e) {
      EXPECT_EQ(e.Number(), 1004);
      EXPECT_NE(e.Description().find("position"), std::string::npos) << e.Description();
    }
  }
}

struct ShiftCase {
  const char* formula;
  int32_t at, count;
  const char* expected;
};

class RowShift : public ::testing::TestWithParam<ShiftCase> {};

TEST_P(RowShift, MovesAsASpreadsheetDoes) {
  const ShiftCase& c = GetParam();
  EXPECT_EQ(Shift(c.formula, c.at, c.count), c.expected) << c.formula;
}

// Deleting at 4 with count -3 removes rows 4 to 6: in A5:A10 the start falls to the cut, row 4,
// and the end becomes 10 - 3 = 7.
INSTANTIATE_TEST_SUITE_P(
    Cases, RowShift,
    ::testing::Values(
        // Inserts: rows at or below the point move, $ or not; a span across it grows.
        ShiftCase{"A5+$B$5+A4", 5, 2, "A7+$B$7+A4"},
        ShiftCase{"SUM($H6:$H36)", 10, 3, "SUM($H6:$H39)"},
        ShiftCase{"SUM(H6:H36)", 6, 1, "SUM(H7:H37)"},
        ShiftCase{"SUM(H6:H36)", 37, 1, "SUM(H6:H36)"},
        ShiftCase{"SUM(6:36)+SUM(B:B)", 1, 1, "SUM(7:37)+SUM(B:B)"},
        // Deletes: references into deleted rows become #REF!, spans shrink.
        ShiftCase{"A5+A9", 5, -2, "#REF!+A7"}, ShiftCase{"SUM(A3:A10)", 5, -2, "SUM(A3:A8)"},
        ShiftCase{"SUM(A5:A6)", 5, -2, "SUM(#REF!)"}, ShiftCase{"SUM(A5:A10)", 4, -3, "SUM(A4:A7)"},
        ShiftCase{"SUM(A1:A4)", 5, -2, "SUM(A1:A4)"},
        // Pushing off the sheet.
        ShiftCase{"A1048576", 2, 1, "#REF!"}));

TEST(FormulaShift, OnlyReferencesIntoTheEditedSheetMove) {
  EXPECT_EQ(Shift("A5+Other!A5+'S'!A5", 1, 1, "S", "S"), "A6+Other!A5+S!A6");
  // Sheet names match regardless of case; the bare A5 belongs to Host and stays.
  EXPECT_EQ(Shift("A5+Other!A5", 1, 1, "Host", "other"), "A5+Other!A6");
}

TEST(FormulaShift, PasteMovesRelativePartsOnly) {
  EXPECT_EQ(OffsetFormula("SUM($H6:H$36)+A1+$A$1", 40, 1), "SUM($H46:I$36)+B41+$A$1");
  EXPECT_EQ(OffsetFormula("B7+C7", -1, 0), "B6+C6");
  // Row 0 does not exist, hence #REF!. Unlike a row edit, a paste also moves references to other
  // sheets.
  EXPECT_EQ(OffsetFormula("A1+Other!B2", -1, 0), "#REF!+Other!B1");
  EXPECT_EQ(OffsetFormula("SUM(2:3)+SUM(B:C)", 2, 2), "SUM(4:5)+SUM(D:E)");
}

TEST(FormulaShift, RenameFollowsQuotedAndPlainNames) {
  std::string out;
  ASSERT_TRUE(RenameSheetInFormula("'Old'!A1+old!B2+New!C3", "Old", "模版 1", &out));
  EXPECT_EQ(out, "'模版 1'!A1+'模版 1'!B2+New!C3");
}

TEST(FormulaShift, ReachKnowsRowsBelowAndOtherSheets) {
  // The whole column B:B does not raise lastRow; only A40 counts.
  Reach r = ReachOf("SUM(A1:A40)+B:B");
  EXPECT_EQ(r.lastRow, 40);
  EXPECT_FALSE(r.otherSheets);
  EXPECT_TRUE(ReachOf("X!A1").otherSheets);
}

}  // namespace
}  // namespace tally::sheet::formula
