#include "spreadsheet/cell_value.h"

#include <charconv>
#include <vector>

#include "automation/error.h"
#include "spreadsheet/formula/shift.h"
#include "spreadsheet/formula/tokenizer.h"

namespace tally::sheet {
namespace {

Variant FromKind(CellKind kind, const Cell& cell) {
  switch (kind) {
    case CellKind::Number:
      return Variant(cell.number);
    case CellKind::Text:
    case CellKind::Error:
      return Variant(cell.text);
    case CellKind::Bool:
      return Variant(cell.number != 0);
    default:
      return Variant();
  }
}

// Digits with an optional sign, fraction and exponent; no blanks, no leading zeros (so
// numbers that are really codes, such as 00123, stay text).
bool PlainNumber(const std::string& s, double* out) {
  size_t i = 0;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
  size_t digits = i;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
  if (i == digits) return false;
  if (s[digits] == '0' && i - digits > 1) return false;
  if (i < s.size() && s[i] == '.') {
    ++i;
    size_t f = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    if (i == f) return false;
  }
  if (i < s.size() && (s[i] == 'E' || s[i] == 'e')) {
    ++i;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
    size_t e = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    if (i == e) return false;
  }
  if (i != s.size()) return false;
  const char* begin = s.data() + (s[0] == '+' ? 1 : 0);
  auto r = std::from_chars(begin, s.data() + s.size(), *out);
  return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// What a spreadsheet refuses to take as a formula: text it cannot lex, parentheses or
// array braces that do not pair up. Its tokens are left in `tokens`.
void CheckFormula(std::string_view body, std::vector<formula::Token>& tokens) {
  int depth = 0, braces = 0;
  formula::Tokenize(body, tokens);
  for (const formula::Token& t : tokens) {
    if (t.kind == formula::TokenKind::OpenParen) ++depth;
    if (t.kind == formula::TokenKind::CloseParen && --depth < 0) break;
    if (t.kind == formula::TokenKind::ArrayOpen) ++braces;
    if (t.kind == formula::TokenKind::ArrayClose) --braces;
  }
  if (depth != 0 || braces != 0)
    throw Error(errc::kApplicationDefined,
                "formula =" + std::string(body) + ": parentheses or braces do not pair up");
}

}  // namespace

Variant CellValue(const Cell* cell) {
  if (!cell) return Variant();
  if (cell->kind == CellKind::Formula) return FromKind(cell->result, *cell);
  return FromKind(cell->kind, *cell);
}

std::string CellFormulaText(const Cell* cell) {
  if (cell && cell->kind == CellKind::Formula && cell->formula) return "=" + cell->formula->text;
  return CellValue(cell).ToText();
}

void ClearCellValue(Cell& cell) {
  cell.kind = CellKind::Empty;
  cell.result = CellKind::Empty;
  cell.number = 0;
  cell.text.clear();
  cell.formula.reset();
}

bool AssignCell(Cell& cell, const Variant& value, formula::Reach* reach) {
  switch (value.GetType()) {
    case Variant::Type::Empty:
    case Variant::Type::Null:
      ClearCellValue(cell);
      return false;
    case Variant::Type::Bool:
      ClearCellValue(cell);
      cell.kind = CellKind::Bool;
      cell.number = value.ToBool() ? 1 : 0;
      return false;
    case Variant::Type::Int16:
    case Variant::Type::Int32:
    case Variant::Type::Double:
    case Variant::Type::Date:
      cell.kind = CellKind::Number;
      cell.result = CellKind::Empty;
      cell.number = value.ToDouble();
      cell.text.clear();
      cell.formula.reset();
      return false;
    case Variant::Type::Text: {
      const std::string& s = value.Text();
      if (s.empty()) {
        ClearCellValue(cell);
        return false;
      }
      if (s.size() > 1 && s[0] == '=') {
        std::string_view body(s);
        body.remove_prefix(1);
        // Reused from formula to formula: a report writes tens of thousands of them.
        thread_local std::vector<formula::Token> tokens;
        CheckFormula(body, tokens);
        if (reach) *reach = formula::ReachOf(tokens);
        auto f = MakeFormula(std::string(body));
        ClearCellValue(cell);
        cell.kind = CellKind::Formula;
        cell.formula = std::move(f);
        return true;
      }
      double number;
      if (PlainNumber(s, &number)) {
        ClearCellValue(cell);
        cell.kind = CellKind::Number;
        cell.number = number;
        return false;
      }
      cell.kind = CellKind::Text;
      cell.result = CellKind::Empty;
      cell.number = 0;  // plain text: no runs of other fonts
      cell.text = s;
      cell.formula.reset();
      return false;
    }
    case Variant::Type::Object:
      throw Error(errc::kTypeMismatch, "an object cannot be stored in a cell");
  }
  return false;
}

}  // namespace tally::sheet
