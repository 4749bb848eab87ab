#pragma once
// Lexer of A1-notation formula text (without the leading "="), as the xlsx files and the
// object model carry it. References come out parsed; everything else keeps its text, so
// Render(Tokenize(f)) == f for every formula.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tally::sheet::formula {

inline constexpr int32_t kMaxRowsXlsx = 1048576;
inline constexpr int32_t kMaxColumnsXlsx = 16384;

enum class TokenKind : uint8_t {
  Number,
  String,     // "text" with "" for a quote, as written
  Bool,       // TRUE, FALSE
  Error,      // #REF!, #N/A, ...
  Reference,  // cell, area, whole rows or columns, optionally on another sheet
  Name,       // defined name, table reference, external reference, anything else textual
  Function,   // a name directly followed by "(" (the parenthesis is a token of its own)
  Operator,   // + - * / ^ & = <> < > <= >= % and the range ":" between references
  OpenParen,
  CloseParen,
  Comma,
  Semicolon,  // row separator inside array constants
  ArrayOpen,
  ArrayClose,
  Space,
};

struct Ref {
  enum class Kind : uint8_t { Cell, Area, Rows, Columns };
  Kind kind = Kind::Cell;
  bool hasSheet = false;
  std::string sheet;      // unquoted; when hasSheet
  std::string lastSheet;  // "" unless a 3-D span Sheet1:Sheet3!A1
  // Cell: row1/col1. Area: both corners. Rows: row1..row2. Columns: col1..col2.
  int32_t row1 = 0, col1 = 0, row2 = 0, col2 = 0;
  bool absRow1 = false, absCol1 = false, absRow2 = false, absCol2 = false;
  bool invalid = false;  // #REF! (written as Sheet!#REF! when it has a sheet)
};

struct Token {
  TokenKind kind;
  uint32_t begin, end;  // byte range in the source text
  Ref ref;              // Reference only
};

// Error 1004 naming the position on text that no spreadsheet would accept (an unterminated
// string or quoted sheet name, an unknown character).
std::vector<Token> Tokenize(std::string_view formula);
// The same into a vector the caller keeps, so that a loop over many formulas reuses it.
void Tokenize(std::string_view formula, std::vector<Token>& tokens);

// Text of a reference in A1 form, with the sheet quoted where needed.
std::string RenderRef(const Ref& ref);
// 'It''s' for names that need quotes, the name itself otherwise.
std::string QuoteSheetName(std::string_view name);
// Sheet names compare without regard to ASCII letter case, as spreadsheets do.
bool SameSheetName(std::string_view a, std::string_view b);

// Rebuilds a formula: tokens whose reference fn changes (fn returns true) are rendered anew,
// every other byte is copied. Returns false (out untouched) when nothing changed.
bool RewriteReferences(std::string_view formula, const std::vector<Token>& tokens,
                       const std::function<bool(Ref&)>& fn, std::string* out);

// Column letters <-> numbers ("A" = 1); 0 when the letters are not a column.
int32_t ColumnFromLetters(std::string_view letters);
std::string ColumnLetters(int32_t column);

}  // namespace tally::sheet::formula
