#include "spreadsheet/formula/sum_evaluator.h"

#include <algorithm>
#include <vector>

#include "automation/ascii_case.h"
#include "automation/error.h"
#include "spreadsheet/formula/tokenizer.h"

namespace tally::sheet::formula {
namespace {

bool IsSum(std::string_view word) {
  return SameLetters(word, "sum");
}

// A cheap look at the first word, so other formulas are never tokenized.
bool StartsWithSum(std::string_view f) {
  size_t p = f.find_first_not_of(' ');
  return p != std::string_view::npos && f.size() - p >= 4 && IsSum(f.substr(p, 3));
}

// Adds the numbers of one area; false when a cell in it has no settled value.
bool AddArea(const SheetData& sheet, int32_t r1, int32_t c1, int32_t r2, int32_t c2, double* sum) {
  if (r1 > r2) std::swap(r1, r2);
  if (c1 > c2) std::swap(c1, c2);
  auto row = std::lower_bound(sheet.rows.begin(), sheet.rows.end(), r1,
                              [](const RowData& r, int32_t i) { return r.index < i; });
  for (; row != sheet.rows.end() && row->index <= r2; ++row) {
    auto cell = std::lower_bound(row->cells.begin(), row->cells.end(), c1,
                                 [](const Cell& c, int32_t i) { return c.column < i; });
    for (; cell != row->cells.end() && cell->column <= c2; ++cell) {
      switch (cell->kind) {
        case CellKind::Number:
          *sum += cell->number;
          break;
        case CellKind::Formula:
        case CellKind::Error:
          return false;
        default:
          break;
      }
    }
  }
  return true;
}

}  // namespace

std::optional<double> EvaluateSum(std::string_view formula, const SheetData& sheet) {
  if (!StartsWithSum(formula)) return std::nullopt;  // most formulas stop here, untokenized
  // Kept from formula to formula: a save evaluates one total after another.
  thread_local std::vector<Token> tokens;
  try {
    Tokenize(formula, tokens);
  } catch (const Error&) {
    return std::nullopt;
  }
  std::erase_if(tokens, [](const Token& t) { return t.kind == TokenKind::Space; });
  if (tokens.size() < 4 || tokens[0].kind != TokenKind::Function ||
      tokens[1].kind != TokenKind::OpenParen || tokens.back().kind != TokenKind::CloseParen)
    return std::nullopt;
  std::string_view name = formula.substr(tokens[0].begin, tokens[0].end - tokens[0].begin);
  if (!IsSum(name)) return std::nullopt;
  double sum = 0;
  // Arguments: reference (, reference)* between the parentheses.
  for (size_t i = 2; i + 1 < tokens.size(); i += 2) {
    const Token& t = tokens[i];
    if (t.kind != TokenKind::Reference || t.ref.hasSheet || t.ref.invalid) return std::nullopt;
    const TokenKind next = tokens[i + 1].kind;
    if (next != TokenKind::Comma && next != TokenKind::CloseParen) return std::nullopt;
    if (next == TokenKind::CloseParen && i + 2 != tokens.size()) return std::nullopt;
    if (next == TokenKind::Comma && i + 2 >= tokens.size() - 1) return std::nullopt;
    const Ref& r = t.ref;
    bool settled = false;
    if (r.kind == Ref::Kind::Cell)
      settled = AddArea(sheet, r.row1, r.col1, r.row1, r.col1, &sum);
    else if (r.kind == Ref::Kind::Area)
      settled = AddArea(sheet, r.row1, r.col1, r.row2, r.col2, &sum);
    if (!settled) return std::nullopt;
  }
  return sum;
}

bool WantsComputedResult(const Cell& cell, bool valuesChanged) {
  if (cell.kind != CellKind::Formula || !cell.formula || !cell.formula->arrayRef.empty())
    return false;
  return valuesChanged || cell.result == CellKind::Empty;
}

}  // namespace tally::sheet::formula
