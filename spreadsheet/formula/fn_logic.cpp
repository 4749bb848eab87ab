// Logical and information functions.
#include <cmath>

#include "spreadsheet/formula/fn_impl.h"

namespace tally::sheet::formula::fn {
namespace {

// The truth of each argument the way AND and OR take them: from references and arrays only
// numbers and booleans count; a typed text that is no boolean is #VALUE!.
Value Truths(CallContext& cx, std::span<const Value> a, std::vector<bool>& out) {
  for (const Value& x : a) {
    if (x.IsRef() || x.IsArray()) {
      Value err;
      ForEachValue(cx, x, false, [&](int32_t, int32_t, const Value& v) {
        if (v.IsError() && err.IsBlank()) err = v;
        if (v.IsNumber() || v.IsBool()) out.push_back(v.num != 0);
      });
      if (err.IsError()) return err;
      continue;
    }
    if (x.kind == Value::Kind::Missing) continue;
    Value err;
    auto b = BoolArg(cx, x, &err);
    if (!b) return err;
    out.push_back(*b);
  }
  if (out.empty()) return Value::Error(Err::Value);
  return Value();
}

bool IsErrorValue(CallContext& cx, const Value& v) {
  return Scalar(cx, v).IsError();
}

}  // namespace

TALLY_FN(If) {
  Value err;
  auto c = BoolArg(cx, a[0], &err);
  if (!c) return err;
  if (*c) return a[1].kind == Value::Kind::Missing ? Value::Number(0) : a[1];
  if (a.size() < 3) return Value::Bool(false);
  return a[2].kind == Value::Kind::Missing ? Value::Number(0) : a[2];
}

TALLY_FN(Ifs) {
  if (a.size() % 2) return Value::Error(Err::Value);
  for (size_t i = 0; i + 1 < a.size(); i += 2) {
    Value err;
    auto c = BoolArg(cx, a[i], &err);
    if (!c) return err;
    if (*c) return a[i + 1];
  }
  return Value::Error(Err::NA);
}

TALLY_FN(IfError) {
  return IsErrorValue(cx, a[0]) ? a[1] : a[0];
}

TALLY_FN(IfNa) {
  Value s = Scalar(cx, a[0]);
  return s.IsError() && s.err == Err::NA ? a[1] : a[0];
}

TALLY_FN(And) {
  std::vector<bool> t;
  if (Value e = Truths(cx, a, t); e.IsError()) return e;
  for (bool b : t)
    if (!b) return Value::Bool(false);
  return Value::Bool(true);
}

TALLY_FN(Or) {
  std::vector<bool> t;
  if (Value e = Truths(cx, a, t); e.IsError()) return e;
  for (bool b : t)
    if (b) return Value::Bool(true);
  return Value::Bool(false);
}

TALLY_FN(Xor) {
  std::vector<bool> t;
  if (Value e = Truths(cx, a, t); e.IsError()) return e;
  bool x = false;
  for (bool b : t) x = x != b;
  return Value::Bool(x);
}

TALLY_FN(Not) {
  Value err;
  auto b = BoolArg(cx, a[0], &err);
  if (!b) return err;
  return Value::Bool(!*b);
}

TALLY_FN(True) {
  return Value::Bool(true);
}
TALLY_FN(False) {
  return Value::Bool(false);
}

TALLY_FN(Switch) {
  Value x = Scalar(cx, a[0]);
  if (x.IsError()) return x;
  size_t i = 1;
  for (; i + 1 < a.size(); i += 2) {
    Value c = Scalar(cx, a[i]);
    if (c.IsError()) return c;
    if (CompareValues(x, c) == 0 && x.kind == c.kind) return a[i + 1];
  }
  return i < a.size() ? a[i] : Value::Error(Err::NA);
}

TALLY_FN(Choose) {
  TALLY_NUM(i, a[0]);
  int64_t k = Whole(i);
  if (k < 1 || size_t(k) >= a.size()) return Value::Error(Err::Value);
  return a[size_t(k)].kind == Value::Kind::Missing ? Value::Number(0) : a[size_t(k)];
}

TALLY_FN(IsBlank) {
  return Value::Bool(Scalar(cx, a[0]).IsBlank());
}
TALLY_FN(IsNumber) {
  return Value::Bool(Scalar(cx, a[0]).IsNumber());
}
TALLY_FN(IsText) {
  return Value::Bool(Scalar(cx, a[0]).IsText());
}
TALLY_FN(IsNonText) {
  return Value::Bool(!Scalar(cx, a[0]).IsText());
}
TALLY_FN(IsLogical) {
  return Value::Bool(Scalar(cx, a[0]).IsBool());
}
TALLY_FN(IsError) {
  return Value::Bool(IsErrorValue(cx, a[0]));
}
TALLY_FN(IsErr) {
  Value s = Scalar(cx, a[0]);
  return Value::Bool(s.IsError() && s.err != Err::NA);
}
TALLY_FN(IsNa) {
  Value s = Scalar(cx, a[0]);
  return Value::Bool(s.IsError() && s.err == Err::NA);
}
TALLY_FN(IsRef) {
  return Value::Bool(a[0].IsRef());
}

namespace {
Value Parity(CallContext& cx, const Value& v, bool even) {
  Value s = Scalar(cx, v);
  if (s.IsBool()) return Value::Error(Err::Value);
  TALLY_NUM(x, s);
  bool isEven = std::fmod(std::trunc(std::fabs(x)), 2) == 0;
  return Value::Bool(isEven == even);
}
}  // namespace

TALLY_FN(IsEven) {
  return Parity(cx, a[0], true);
}
TALLY_FN(IsOdd) {
  return Parity(cx, a[0], false);
}
TALLY_FN(Na) {
  return Value::Error(Err::NA);
}

TALLY_FN(ErrorType) {
  Value s = Scalar(cx, a[0]);
  if (!s.IsError()) return Value::Error(Err::NA);
  switch (s.err) {
    case Err::Null:
      return Value::Number(1);
    case Err::Div0:
      return Value::Number(2);
    case Err::Value:
      return Value::Number(3);
    case Err::Ref:
      return Value::Number(4);
    case Err::Name:
      return Value::Number(5);
    case Err::Num:
      return Value::Number(6);
    case Err::NA:
      return Value::Number(7);
  }
  return Value::Error(Err::NA);
}

TALLY_FN(Type) {
  const Value& v = a[0];
  if (v.IsArray()) return Value::Number(64);
  if (v.IsRef() && (v.areas.size() > 1 || v.areas[0].Cells() > 1)) return Value::Number(16);
  Value s = Scalar(cx, v);
  switch (s.kind) {
    case Value::Kind::Text:
      return Value::Number(2);
    case Value::Kind::Bool:
      return Value::Number(4);
    case Value::Kind::Error:
      return Value::Number(16);
    default:
      return Value::Number(1);
  }
}

}  // namespace tally::sheet::formula::fn
