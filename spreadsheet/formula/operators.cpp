#include "spreadsheet/formula/operators.h"

#include <algorithm>
#include <cmath>

namespace tally::sheet::formula {
namespace {

Value Scalar2(Op op, const Value& a, const Value& b, bool date1904) {
  if (op >= Op::Eq && op <= Op::Ge) {
    if (a.IsError()) return a;
    if (b.IsError()) return b;
    int c = CompareValues(a, b);
    switch (op) {
      case Op::Eq:
        return Value::Bool(c == 0);
      case Op::Ne:
        return Value::Bool(c != 0);
      case Op::Lt:
        return Value::Bool(c < 0);
      case Op::Le:
        return Value::Bool(c <= 0);
      case Op::Gt:
        return Value::Bool(c > 0);
      default:
        return Value::Bool(c >= 0);
    }
  }
  if (op == Op::Concat) {
    Err e = Err::Value;
    auto x = ToText(a, &e);
    if (!x) return Value::Error(e);
    auto y = ToText(b, &e);
    if (!y) return Value::Error(e);
    return Value::Text(*x + *y);
  }
  Err e = Err::Value;
  auto x = ToNumber(a, &e, date1904);
  if (!x) return Value::Error(e);
  auto y = ToNumber(b, &e, date1904);
  if (!y) return Value::Error(e);
  switch (op) {
    case Op::Add:
      return Value::Number(*x + *y);
    case Op::Sub: {
      double d = *x - *y;
      // Differences that are zero to 15 digits are zero, as the spreadsheets show them.
      if (d != 0 && std::fabs(d) < std::fabs(*x) * 1e-15) d = 0;
      return Value::Number(d);
    }
    case Op::Mul:
      return Value::Number(*x * *y);
    case Op::Div:
      if (*y == 0) return Value::Error(Err::Div0);
      return Value::Number(*x / *y);
    case Op::Pow:
      if (*x == 0 && *y == 0) return Value::Error(Err::Num);
      if (*x == 0 && *y < 0) return Value::Error(Err::Div0);
      return Value::Number(std::pow(*x, *y));
    default:
      return Value::Error(Err::Value);
  }
}

}  // namespace

Value ApplyBinary(Op op, const Value& a, const Value& b, bool date1904) {
  if (!a.IsArray() && !b.IsArray()) return Scalar2(op, a, b, date1904);
  ArrayData out;
  out.rows = std::max(a.Rows(), b.Rows());
  out.cols = std::max(a.Cols(), b.Cols());
  out.cells.reserve(size_t(out.rows) * out.cols);
  for (int32_t r = 0; r < out.rows; ++r)
    for (int32_t c = 0; c < out.cols; ++c)
      out.cells.push_back(Scalar2(op, a.At(r, c), b.At(r, c), date1904));
  return Value::Array(std::move(out));
}

Value ApplyUnary(Op op, const Value& a, bool date1904) {
  if (a.IsArray()) {
    ArrayData out;
    out.rows = a.Rows();
    out.cols = a.Cols();
    for (const Value& v : a.arr->cells) out.cells.push_back(ApplyUnary(op, v, date1904));
    return Value::Array(std::move(out));
  }
  if (op == Op::Plus) return a;
  Err e = Err::Value;
  auto x = ToNumber(a, &e, date1904);
  if (!x) return Value::Error(e);
  return Value::Number(op == Op::Neg ? -*x : *x / 100);
}

Value ApplyRefOp(Op op, const Value& a, const Value& b) {
  if (a.IsError()) return a;
  if (b.IsError()) return b;
  if (!a.IsRef() || !b.IsRef()) return Value::Error(Err::Value);
  if (op == Op::Union) {
    Value v = a;
    v.areas.insert(v.areas.end(), b.areas.begin(), b.areas.end());
    return v;
  }
  const Area3& x = a.areas.front();
  const Area3& y = b.areas.front();
  if (x.sheet != y.sheet) return Value::Error(Err::Value);
  if (op == Op::Range) {
    Area3 r{x.sheet, std::min(x.r1, y.r1), std::min(x.c1, y.c1), std::max(x.r2, y.r2),
            std::max(x.c2, y.c2)};
    for (const Area3& more : a.areas) {
      r.r1 = std::min(r.r1, more.r1), r.c1 = std::min(r.c1, more.c1);
      r.r2 = std::max(r.r2, more.r2), r.c2 = std::max(r.c2, more.c2);
    }
    return Value::Ref(r);
  }
  Area3 r{x.sheet, std::max(x.r1, y.r1), std::max(x.c1, y.c1), std::min(x.r2, y.r2),
          std::min(x.c2, y.c2)};
  if (r.r1 > r.r2 || r.c1 > r.c2) return Value::Error(Err::Null);
  return Value::Ref(r);
}

}  // namespace tally::sheet::formula
