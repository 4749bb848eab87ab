#pragma once
// The operators of formulas on values: arithmetic, "&", comparisons, element by element over
// arrays; and the reference operators ":", " " and ",".

#include "spreadsheet/formula/parser.h"
#include "spreadsheet/formula/value.h"

namespace tally::sheet::formula {

Value ApplyUnary(Op op, const Value& a, bool date1904);
Value ApplyBinary(Op op, const Value& a, const Value& b, bool date1904);
Value ApplyRefOp(Op op, const Value& a, const Value& b);

}  // namespace tally::sheet::formula
