// Formula tokens and A1 text: every kind of operand, operator and function call compiles
// and reads back to the same text; token streams as spreadsheet programs write them decode
// to the right text; what has no BIFF8 form fails with a reason.

#include <gtest/gtest.h>

#include "spreadsheet/xls/book_links.h"
#include "spreadsheet/xls/formula_decoder.h"
#include "spreadsheet/xls/formula_encoder.h"
#include "spreadsheet/xls/function_table.h"
#include "spreadsheet/xls/xls_error.h"

namespace tally::sheet::xls {
namespace {

class Formulas : public ::testing::Test {
 protected:
  Formulas() : links({"模版", "Data Sheet", "Sheet3"}, {}, {}, {"Rates", "_xlfn.IFERROR"}) {}

  std::string RoundTrip(const std::string& text) {
    CompiledFormula f = CompileFormula(text, links);
    return DecodeFormula(f.tokens, f.extra, links, FormulaSite{});
  }
  BookLinks links;
};

TEST_F(Formulas, TextSurvivesCompileAndDecode) {
  const char* cases[] = {
      "A1",
      "$A$1",
      "A$1",
      "$A1",
      "IV65536",
      "B2:$C$10",
      "$A:$C",
      "A:A",
      "$3:$5",
      "1:1",
      "1+2*3",
      "(1+2)*3",
      "2^3^2",
      "-2^2",
      "-(2^2)",
      "50%",
      "A1&\"x\"\"y\"",
      "1<2",
      "1<=2",
      "1<>2",
      "1>=2",
      "1=2",
      "1>2",
      "TRUE",
      "FALSE",
      "#DIV/0!",
      "#N/A",
      "#REF!",
      "0.5",
      "1.5E+20",
      "123456",
      "70000",
      "\"中文\"",
      "SUM(A1:A3)",
      "SUM(A1,B2,C3:D4)",
      "SUM((A1,B2))",
      "IF(A1>0,\"yes\",\"no\")",
      "IF(A1,1)",
      "IF(A1,,2)",
      "ROUND(A1/3,2)",
      "COUNT(A1:A10)",
      "AVERAGE(A1:A10)",
      "MAX(A1,B1)",
      "MIN(A1:B2)",
      "VLOOKUP(A1,$B$1:$D$20,3,FALSE)",
      "TEXT(A1,\"yyyy-mm-dd\")",
      "DATE(2024,1,31)",
      "NOW()",
      "PI()",
      "SUMPRODUCT(A1:A3*B1:B3)",
      "INDEX(A1:C3,2,2)",
      "SUM(OFFSET(A1,1,1,2,2))",
      "模版!A1",
      "'Data Sheet'!$B$2:C3",
      "SUM(模版:Sheet3!A1)",
      "Rates*2",
      "_xlfn.IFERROR(1/0,0)",
      "{1,2;3,4}",
      "{\"a\",TRUE,-1.5}",
      "SUM(A1:INDEX(B1:B9,3))",
      "ISERROR(1/0)",
      "SUM(A1:B2 B2:C3)",
      "A1:B2 B2:C3",
      "A1 B1",
  };
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(RoundTrip(text), text);
  }
}

TEST_F(Formulas, EquivalentSpellingsReadBackInTheCanonicalForm) {
  const std::pair<const char*, const char*> cases[] = {
      {"Sum($H6:$H36)", "SUM($H6:$H36)"}, {" 1 + 2 ", "1+2"},         {"a1:b2", "A1:B2"},
      {"'模版'!A1", "模版!A1"},           {"sheet3!a1", "Sheet3!A1"}, {"rates", "Rates"},
  };
  for (auto [in, out] : cases) {
    SCOPED_TRACE(in);
    EXPECT_EQ(RoundTrip(in), out);
  }
}

TEST_F(Formulas, TokensAsSpreadsheetProgramsWriteThem) {
  struct Case {
    std::vector<uint8_t> tokens;
    FormulaSite site;
    const char* text;
  };
  const Case cases[] = {
      // SUM(A1:A3) with the one-argument SUM attribute.
      {{0x25, 0, 0, 2, 0, 0x00, 0xC0, 0x00, 0xC0, 0x19, 0x10, 0, 0}, {}, "SUM(A1:A3)"},
      // IF(A1,1,2) with its jump attributes.
      {{0x44, 0, 0,    0x00, 0xC0, 0x19, 0x02, 7, 0, 0x1E, 1, 0, 0x19, 0x08,
        10,   0, 0x1E, 2,    0,    0x19, 0x08, 3, 0, 0x42, 3, 1, 0},
       {},
       "IF(A1,1,2)"},
      // Shared formula token: B(row-1) relative to the cell C5 -> B4.
      {{0x4C, 0xFF, 0xFF, 0xFF, 0xC0}, {4, 2}, "B4"},
      // Area relative in a shared formula at D10: rows -1..+1, columns 0..+1 -> D9:E11.
      {{0x2D, 0xFF, 0xFF, 1, 0, 0, 0xC0, 1, 0xC0}, {9, 3}, "D9:E11"},
      // (1+2)*3 written without a parenthesis token still needs its parentheses.
      {{0x1E, 1, 0, 0x1E, 2, 0, 0x03, 0x1E, 3, 0, 0x05}, {}, "(1+2)*3"},
      // 1-(2-3) likewise.
      {{0x1E, 1, 0, 0x1E, 2, 0, 0x1E, 3, 0, 0x04, 0x04}, {}, "1-(2-3)"},
      // Spaces kept as attributes are dropped.
      {{0x19, 0x40, 0, 2, 0x1E, 1, 0, 0x14}, {}, "1%"},
      // ROUND as a fixed call, wide string argument.
      {{0x17, 2, 1, 0x2D, 0x4E, 0x87, 0x65, 0x41, 0x20, 0}, {}, "LEN(\"中文\")"},
      // A label in a formula given by its cell (radical, quoted): the cell C4, plus 1.
      {{0x18, 0x0A, 3, 0, 0x02, 0x40, 0x1E, 1, 0, 0x03}, {}, "C4+1"},
      // A row label summed: SUM over the label cell B2.
      {{0x18, 0x02, 1, 0, 0x01, 0x80, 0x19, 0x10, 0, 0}, {}, "SUM(B2)"},
      // A label list and a pivot field name have no cell: names nothing defines.
      {{0x18, 0x01, 7, 0, 0, 0}, {}, "_xlelf_label7"},
      {{0x18, 0x1D, 2, 0, 0, 0, 0x1E, 2, 0, 0x05}, {}, "_xlpivot_name2*2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(DecodeFormula(c.tokens, {}, links, c.site), c.text);
  }
}

TEST_F(Formulas, IfCarriesJumpsAndCallsHaveTheirForms) {
  CompiledFormula f = CompileFormula("IF(A1,1,2)", links);
  const std::vector<uint8_t> expected = {0x44, 0,    0,    0x00, 0xC0, 0x19, 0x02, 7,    0,
                                         0x1E, 1,    0,    0x19, 0x08, 10,   0,    0x1E, 2,
                                         0,    0x19, 0x08, 3,    0,    0x42, 3,    1,    0};
  EXPECT_EQ(f.tokens, expected);
  // Fixed-argument functions are ptgFunc, variable ones ptgFuncVar with the count.
  EXPECT_EQ(CompileFormula("ROUND(1,2)", links).tokens.back(), 0);
  EXPECT_EQ(CompileFormula("ROUND(1,2)", links).tokens[6], 0x41);
  std::vector<uint8_t> sum = CompileFormula("SUM(A1:A2,B1)", links).tokens;
  EXPECT_EQ(sum[sum.size() - 4], 0x42);
  EXPECT_EQ(sum[sum.size() - 3], 2);
  // References inside function arguments are of reference class, outside of value class.
  EXPECT_EQ(CompileFormula("A1+1", links).tokens[0], 0x44);
  EXPECT_EQ(sum[0], 0x25);
  // Array-taking functions get array-class operands.
  EXPECT_EQ(CompileFormula("SUMPRODUCT(A1:A3)", links).tokens[0], 0x65);
}

TEST_F(Formulas, WhatBiff8CannotExpressIsRefused) {
  const std::pair<const char*, XlsStatus> cases[] = {
      {"XLOOKUP(1,A1:A3,B1:B3)", XlsStatus::BadFormula},
      {"NoSuchName+1", XlsStatus::BadFormula},
      {"Missing!A1", XlsStatus::BadFormula},
      {"A70000", XlsStatus::FormatLimit},
      {"XFD1", XlsStatus::FormatLimit},
      {"ROUND(1)", XlsStatus::BadFormula},
      {"SUM(1", XlsStatus::BadFormula},
      {"1+", XlsStatus::BadFormula},
      {"\"unterminated", XlsStatus::BadFormula},
      {"0:3", XlsStatus::BadFormula},  // no row 0: numbers, which a range cannot join
  };
  for (auto [text, status] : cases) {
    SCOPED_TRACE(text);
    try {
      CompileFormula(text, links);
      ADD_FAILURE() << "compiled";
    } catch (const XlsError& e) {
      EXPECT_EQ(e.Status(), status) << e.Description();
      EXPECT_FALSE(e.Description().empty());
    }
  }
}

TEST_F(Formulas, BrokenTokenStreamsAreErrors) {
  const std::vector<std::vector<uint8_t>> cases = {
      {0x03},                       // operator without operands
      {0x1E, 1},                    // token cut short
      {0x1E, 1, 0, 0x1E, 2, 0},     // two values left
      {0xFF},                       // unknown token
      {0x41, 0xFF, 0x7F},           // unknown function
      {0x23, 9, 0, 0, 0},           // undefined name
      {0x20, 0, 0, 0, 0, 0, 0, 0},  // array constant without its data
      {0x18, 0x0A, 1, 0},           // extended token cut short
      {0x18, 0x55, 0, 0, 0, 0},     // unknown extended token
  };
  for (const auto& t : cases) {
    EXPECT_THROW(DecodeFormula(t, {}, links, FormulaSite{}), XlsError);
  }
}

TEST(FunctionTable, NamesAndIndicesAgree) {
  const std::pair<const char*, int> known[] = {
      {"COUNT", 0},    {"IF", 1},      {"SUM", 4},       {"AVERAGE", 5},      {"MIN", 6},
      {"MAX", 7},      {"ROUND", 27},  {"TEXT", 48},     {"DATE", 65},        {"VLOOKUP", 102},
      {"COUNTA", 169}, {"SUMIF", 345}, {"COUNTIF", 346}, {"SUMPRODUCT", 228}, {"VARA", 367}};
  for (auto [name, index] : known) {
    const FunctionInfo* f = FunctionByName(name);
    ASSERT_NE(f, nullptr) << name;
    EXPECT_EQ(f->index, index) << name;
    EXPECT_EQ(FunctionByIndex(uint16_t(index)), f);
  }
  EXPECT_EQ(FunctionByName("round")->maxArgs, 2);
  EXPECT_EQ(FunctionByName("NoSuchFunction"), nullptr);
}

}  // namespace
}  // namespace tally::sheet::xls
