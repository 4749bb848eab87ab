#pragma once
// What the function implementations share: argument conversion, walking arguments the way
// aggregate functions take them, and the criteria of COUNTIF and its kin.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "spreadsheet/formula/functions.h"

namespace tally::sheet::formula {

// A reference's value where a single value is wanted: its one cell, or the cell of a row or
// column area in line with the formula's own cell; #VALUE! otherwise. An array gives its
// first element; other values are themselves.
Value Scalar(CallContext& cx, const Value& v);

// Scalar arguments converted as arithmetic converts them; on failure `err` gets the error
// value to return.
std::optional<double> NumArg(CallContext& cx, const Value& v, Value* err);
std::optional<std::string> TextArg(CallContext& cx, const Value& v, Value* err);
std::optional<bool> BoolArg(CallContext& cx, const Value& v, Value* err);
// Truncated toward zero, as functions take counts and positions.
std::optional<int64_t> IntArg(CallContext& cx, const Value& v, Value* err);
// The whole part of a number, held within +-9e15 so any count or position converts safely.
int64_t Whole(double x);
// An optional argument: absent or missing gives `fallback`.
std::optional<double> NumArgOr(CallContext& cx, std::span<const Value> args, size_t i,
                               double fallback, Value* err);

// A reference's cells or an array as a grid of values (a reference's rows and columns are
// cut at the sheet's last cell; Rows/Cols keep the full size). Scalars give a 1x1 grid.
struct Grid {
  int32_t rows = 0, cols = 0;  // full size
  int32_t usedRows = 0, usedCols = 0;
  std::vector<Value> cells;                     // usedRows x usedCols
  const Value& At(int32_t r, int32_t c) const;  // blank beyond the used part
};
Grid GridOf(CallContext& cx, const Value& v);

// How aggregate functions take values: from references and arrays only numbers (or, for the
// A forms, texts as 0 and booleans as 0 / 1); typed arguments convert.
struct Take {
  bool allValues = false;   // AVERAGEA, MAXA, MINA, COUNTA-like
  bool subtotal = false;    // SUBTOTAL: skip nested SUBTOTAL cells
  bool skipHidden = false;  // SUBTOTAL 101-111
};
// Appends the numbers; an error value met is returned (and the walk stops).
std::optional<Value> CollectNumbers(CallContext& cx, std::span<const Value> args, Take take,
                                    std::vector<double>& out);

// Criteria of COUNTIF, SUMIF and the like: "<>x", ">=5", "a*b?", 7, TRUE.
struct Criterion {
  enum class Cmp : uint8_t { Eq, Ne, Lt, Le, Gt, Ge };
  Cmp cmp = Cmp::Eq;
  Value operand;  // number, text, bool, error or blank
  bool wildcard = false;
};
Criterion MakeCriterion(CallContext& cx, const Value& v);
bool Matches(const Criterion& c, const Value& v, bool date1904);
// Wildcard match of * ? and ~ escapes, letter case ignored.
bool WildcardMatch(std::string_view pattern, std::string_view text);

// Walks the areas of a reference (or an array) with a callback per element, including blank
// cells when `blanks` is set (bounded by the sheet's used part).
void ForEachValue(CallContext& cx, const Value& v, bool blanks,
                  const std::function<void(int32_t r, int32_t c, const Value&)>& fn);

}  // namespace tally::sheet::formula
