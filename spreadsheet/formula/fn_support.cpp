#include "spreadsheet/formula/fn_support.h"

#include <algorithm>
#include <cmath>

namespace tally::sheet::formula {

Value Scalar(CallContext& cx, const Value& v) {
  if (v.IsArray()) return v.arr->cells.empty() ? Value::Error(Err::Value) : v.arr->cells[0];
  if (!v.IsRef()) return v;
  if (v.areas.size() != 1) return Value::Error(Err::Value);
  const Area3& a = v.areas[0];
  if (a.r1 == a.r2 && a.c1 == a.c2) return cx.CellAt(a.sheet, a.r1, a.c1);
  if (a.c1 == a.c2 && cx.row >= a.r1 && cx.row <= a.r2) return cx.CellAt(a.sheet, cx.row, a.c1);
  if (a.r1 == a.r2 && cx.col >= a.c1 && cx.col <= a.c2) return cx.CellAt(a.sheet, a.r1, cx.col);
  return Value::Error(Err::Value);
}

std::optional<double> NumArg(CallContext& cx, const Value& v, Value* err) {
  Value s = Scalar(cx, v);
  Err e = Err::Value;
  if (auto d = ToNumber(s, &e, cx.date1904)) return d;
  *err = Value::Error(e);
  return std::nullopt;
}

std::optional<std::string> TextArg(CallContext& cx, const Value& v, Value* err) {
  Value s = Scalar(cx, v);
  Err e = Err::Value;
  if (auto t = ToText(s, &e)) return t;
  *err = Value::Error(e);
  return std::nullopt;
}

std::optional<bool> BoolArg(CallContext& cx, const Value& v, Value* err) {
  Value s = Scalar(cx, v);
  Err e = Err::Value;
  if (auto b = ToBool(s, &e)) return b;
  *err = Value::Error(e);
  return std::nullopt;
}

std::optional<int64_t> IntArg(CallContext& cx, const Value& v, Value* err) {
  auto d = NumArg(cx, v, err);
  if (!d) return std::nullopt;
  if (std::fabs(*d) > 9e15) {
    *err = Value::Error(Err::Num);
    return std::nullopt;
  }
  return int64_t(std::trunc(*d));
}

int64_t Whole(double x) {
  if (!std::isfinite(x)) return 0;
  return int64_t(std::clamp(std::trunc(x), -9e15, 9e15));
}

std::optional<double> NumArgOr(CallContext& cx, std::span<const Value> args, size_t i,
                               double fallback, Value* err) {
  if (i >= args.size() || args[i].kind == Value::Kind::Missing) return fallback;
  return NumArg(cx, args[i], err);
}

const Value& Grid::At(int32_t r, int32_t c) const {
  static const Value kBlank;
  if (r < 0 || c < 0 || r >= usedRows || c >= usedCols) return kBlank;
  return cells[size_t(r) * usedCols + c];
}

Grid GridOf(CallContext& cx, const Value& v) {
  Grid g;
  if (v.IsArray()) {
    g.rows = g.usedRows = v.arr->rows;
    g.cols = g.usedCols = v.arr->cols;
    g.cells = v.arr->cells;
    return g;
  }
  if (!v.IsRef()) {
    g.rows = g.cols = g.usedRows = g.usedCols = 1;
    g.cells.push_back(v);
    return g;
  }
  const Area3& a = v.areas.front();
  g.rows = a.r2 - a.r1 + 1;
  g.cols = a.c2 - a.c1 + 1;
  g.usedRows = std::max(0, std::min(a.r2, cx.LastRow(a.sheet)) - a.r1 + 1);
  g.usedCols = std::max(0, std::min(a.c2, cx.LastColumn(a.sheet)) - a.c1 + 1);
  g.cells.assign(size_t(g.usedRows) * g.usedCols, Value());
  cx.ForEachCell(a, [&](int32_t r, int32_t c, const Value& x) {
    if (r - a.r1 < g.usedRows && c - a.c1 < g.usedCols)
      g.cells[size_t(r - a.r1) * g.usedCols + (c - a.c1)] = x;
  });
  return g;
}

void ForEachValue(CallContext& cx, const Value& v, bool blanks,
                  const std::function<void(int32_t r, int32_t c, const Value&)>& fn) {
  if (v.IsArray()) {
    for (int32_t r = 0; r < v.arr->rows; ++r)
      for (int32_t c = 0; c < v.arr->cols; ++c) fn(r, c, v.arr->cells[size_t(r) * v.arr->cols + c]);
    return;
  }
  if (!v.IsRef()) {
    fn(0, 0, v);
    return;
  }
  for (const Area3& a : v.areas) {
    if (!blanks) {
      cx.ForEachCell(a, [&](int32_t r, int32_t c, const Value& x) { fn(r - a.r1, c - a.c1, x); });
      continue;
    }
    Grid g = GridOf(cx, Value::Ref(a));
    for (int32_t r = 0; r < g.usedRows; ++r)
      for (int32_t c = 0; c < g.usedCols; ++c) fn(r, c, g.At(r, c));
  }
}

std::optional<Value> CollectNumbers(CallContext& cx, std::span<const Value> args, Take take,
                                    std::vector<double>& out) {
  std::optional<Value> error;
  for (const Value& a : args) {
    if (a.IsRef() || a.IsArray()) {
      for (const Area3& area : a.areas) {
        cx.ForEachCell(area, [&](int32_t r, int32_t c, const Value& x) {
          if (error) return;
          if (take.skipHidden && cx.RowHidden(area.sheet, r)) return;
          if (take.subtotal && cx.IsSubtotal(area.sheet, r, c)) return;
          if (x.IsNumber()) {
            out.push_back(x.num);
          } else if (x.IsError()) {
            error = x;
          } else if (take.allValues && x.IsBool()) {
            out.push_back(x.num);
          } else if (take.allValues && x.IsText()) {
            out.push_back(0);
          }
        });
      }
      if (a.IsArray()) {
        for (const Value& x : a.arr->cells) {
          if (error) break;
          if (x.IsNumber())
            out.push_back(x.num);
          else if (x.IsError())
            error = x;
          else if (take.allValues && x.IsBool())
            out.push_back(x.num);
          else if (take.allValues && x.IsText())
            out.push_back(0);
        }
      }
      if (error) return error;
      continue;
    }
    if (a.kind == Value::Kind::Missing) continue;
    Value e;
    auto d = NumArg(cx, a, &e);
    if (!d) return e;
    out.push_back(*d);
  }
  return std::nullopt;
}

bool WildcardMatch(std::string_view pattern, std::string_view text) {
  std::u32string p = Utf8ToU32(UpperUtf8(pattern)), t = Utf8ToU32(UpperUtf8(text));
  // Iterative matching with backtracking on the last star.
  size_t i = 0, j = 0, star = std::u32string::npos, mark = 0;
  while (j < t.size()) {
    if (i < p.size() && p[i] == U'~' && i + 1 < p.size() && p[i + 1] == t[j]) {
      i += 2;
      ++j;
    } else if (i < p.size() && (p[i] == U'?' || (p[i] == t[j] && p[i] != U'*' && p[i] != U'~'))) {
      ++i;
      ++j;
    } else if (i < p.size() && p[i] == U'*') {
      star = i++;
      mark = j;
    } else if (star != std::u32string::npos) {
      i = star + 1;
      j = ++mark;
    } else {
      return false;
    }
  }
  while (i < p.size() && p[i] == U'*') ++i;
  return i == p.size();
}

Criterion MakeCriterion(CallContext& cx, const Value& v) {
  Criterion c;
  Value s = Scalar(cx, v);
  if (!s.IsText()) {
    c.operand = s.IsBlank() ? Value::Number(0) : s;
    return c;
  }
  std::string_view t = s.str;
  static const std::pair<std::string_view, Criterion::Cmp> kOps[] = {
      {"<=", Criterion::Cmp::Le}, {">=", Criterion::Cmp::Ge}, {"<>", Criterion::Cmp::Ne},
      {"<", Criterion::Cmp::Lt},  {">", Criterion::Cmp::Gt},  {"=", Criterion::Cmp::Eq}};
  for (auto [op, cmp] : kOps) {
    if (t.starts_with(op)) {
      c.cmp = cmp;
      t.remove_prefix(op.size());
      break;
    }
  }
  if (t.empty()) {
    c.operand = Value();  // "=" and "<>": blank or not blank
    return c;
  }
  if (auto d = ParseNumberText(t, cx.date1904)) {
    c.operand = Value::Number(*d);
  } else if (CompareTextCaseless(t, "TRUE") == 0 || CompareTextCaseless(t, "FALSE") == 0) {
    c.operand = Value::Bool(CompareTextCaseless(t, "TRUE") == 0);
  } else if (auto e = ErrFromText(t)) {
    c.operand = Value::Error(*e);
  } else {
    c.operand = Value::Text(std::string(t));
    c.wildcard = (c.cmp == Criterion::Cmp::Eq || c.cmp == Criterion::Cmp::Ne) &&
                 t.find_first_of("*?~") != std::string_view::npos;
  }
  return c;
}

bool Matches(const Criterion& c, const Value& v, bool date1904) {
  using Cmp = Criterion::Cmp;
  const Value& o = c.operand;
  if (o.IsBlank()) {
    // "=" matches empty cells (and empty texts); "<>" everything else.
    bool empty = v.IsBlank() || (v.IsText() && v.str.empty());
    return c.cmp == Cmp::Ne ? !empty : c.cmp == Cmp::Eq ? empty : false;
  }
  if (c.cmp == Cmp::Eq || c.cmp == Cmp::Ne) {
    bool eq;
    if (o.IsText()) {
      eq = v.IsText() &&
           (c.wildcard ? WildcardMatch(o.str, v.str) : CompareTextCaseless(o.str, v.str) == 0);
    } else if (o.IsNumber()) {
      Err e;
      std::optional<double> d;
      if (v.IsNumber())
        d = v.num;
      else if (v.IsText())
        d = ParseNumberText(v.str, date1904);
      (void)e;
      eq = d && Round15(*d) == Round15(o.num);
    } else if (o.IsBool()) {
      eq = v.IsBool() && v.num == o.num;
    } else {
      eq = v.IsError() && v.err == o.err;
    }
    return c.cmp == Cmp::Eq ? eq : !eq;
  }
  // Ordering compares like kinds only.
  int r;
  if (o.IsNumber() && v.IsNumber()) {
    r = CompareValues(v, o);
  } else if (o.IsText() && v.IsText()) {
    r = CompareTextCaseless(v.str, o.str);
  } else if (o.IsBool() && v.IsBool()) {
    r = v.num < o.num ? -1 : v.num > o.num ? 1 : 0;
  } else {
    return false;
  }
  switch (c.cmp) {
    case Cmp::Lt:
      return r < 0;
    case Cmp::Le:
      return r <= 0;
    case Cmp::Gt:
      return r > 0;
    case Cmp::Ge:
      return r >= 0;
    default:
      return false;
  }
}

}  // namespace tally::sheet::formula
