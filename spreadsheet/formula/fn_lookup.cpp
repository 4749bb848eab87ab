// Lookup and reference functions.
#include <cmath>

#include "spreadsheet/formula/fn_impl.h"
#include "spreadsheet/formula/tokenizer.h"

namespace tally::sheet::formula::fn {
namespace {

bool SameKind(const Value& a, const Value& b) {
  return (a.IsNumber() && b.IsNumber()) || (a.IsText() && b.IsText()) || (a.IsBool() && b.IsBool());
}

bool EqualForLookup(const Value& x, const Value& v, bool wildcards) {
  if (!SameKind(x, v)) return false;
  if (x.IsText() && wildcards && x.str.find_first_of("*?~") != std::string::npos)
    return WildcardMatch(x.str, v.str);
  return CompareValues(x, v) == 0;
}

// Position (0-based) in `vec` of x: exact (mode 0), the largest value not above x (mode 1)
// or the smallest not below (mode -1) in sorted data; -1 when there is none.
int64_t Position(const std::vector<Value>& vec, const Value& x, int mode, bool wildcards) {
  if (mode == 0) {
    for (size_t i = 0; i < vec.size(); ++i)
      if (EqualForLookup(x, vec[i], wildcards)) return int64_t(i);
    return -1;
  }
  // Sorted data is searched by halves, as the spreadsheets do: on unsorted data the answer
  // is theirs too. Elements of another kind are stepped over toward the low end.
  int64_t found = -1, lo = 0, hi = int64_t(vec.size()) - 1;
  while (lo <= hi) {
    int64_t mid = lo + (hi - lo) / 2, probe = mid;
    while (probe >= lo && !SameKind(x, vec[size_t(probe)])) --probe;
    if (probe < lo) {
      lo = mid + 1;
      continue;
    }
    int c = CompareValues(vec[size_t(probe)], x);
    if (mode > 0 ? c <= 0 : c >= 0) {
      found = probe;
      lo = mid + 1;
    } else {
      hi = probe - 1;
    }
  }
  return found;
}

// A row or column of a grid as a list.
std::vector<Value> Line(const Grid& g, bool column, int32_t index) {
  std::vector<Value> out;
  int32_t n = column ? std::min(g.rows, g.usedRows) : std::min(g.cols, g.usedCols);
  for (int32_t i = 0; i < n; ++i) out.push_back(column ? g.At(i, index) : g.At(index, i));
  return out;
}

// Element (r, c) of a reference as a reference of its own, or of an array as its value.
Value Element(CallContext& cx, const Value& src, int32_t r, int32_t c) {
  if (src.IsRef()) {
    const Area3& a = src.areas[0];
    return Value::Ref(Area3{a.sheet, a.r1 + r, a.c1 + c, a.r1 + r, a.c1 + c});
  }
  (void)cx;
  return src.At(r, c);
}

Value LookupTable(CallContext& cx, std::span<const Value> a, bool vertical) {
  Value x = Scalar(cx, a[0]);
  if (x.IsError()) return x;
  if (a[1].IsError()) return a[1];
  if (!a[1].IsRef() && !a[1].IsArray()) return Value::Error(Err::NA);
  TALLY_NUM(idx, a[2]);
  bool approx = true;
  if (a.size() > 3 && a[3].kind != Value::Kind::Missing) {
    Value err;
    auto b = BoolArg(cx, a[3], &err);
    if (!b) return err;
    approx = *b;
  }
  Grid g = GridOf(cx, a[1]);
  int64_t k = Whole(idx);
  if (k < 1) return Value::Error(Err::Value);
  if (k > (vertical ? g.cols : g.rows)) return Value::Error(Err::Ref);
  std::vector<Value> keys = Line(g, vertical, 0);
  if (x.IsBlank()) x = Value::Number(0);
  int64_t p = Position(keys, x, approx ? 1 : 0, !approx);
  if (p < 0) return Value::Error(Err::NA);
  return vertical ? g.At(int32_t(p), k - 1) : g.At(k - 1, int32_t(p));
}

}  // namespace

TALLY_FN(VLookup) {
  return LookupTable(cx, a, true);
}
TALLY_FN(HLookup) {
  return LookupTable(cx, a, false);
}

TALLY_FN(Lookup) {
  Value x = Scalar(cx, a[0]);
  if (x.IsError()) return x;
  if (a[1].IsError()) return a[1];
  Grid g = GridOf(cx, a[1]);
  bool vertical = g.rows >= g.cols;
  std::vector<Value> keys = a.size() > 2 ? Line(g, vertical, 0) : Line(g, vertical, 0);
  if (a.size() == 2 && g.rows != 1 && g.cols != 1) keys = Line(g, vertical, 0);
  int64_t p = Position(keys, x, 1, false);
  if (p < 0) return Value::Error(Err::NA);
  if (a.size() > 2) {
    Grid r = GridOf(cx, a[2]);
    bool rv = r.rows >= r.cols;
    return rv ? r.At(int32_t(p), 0) : r.At(0, int32_t(p));
  }
  if (g.rows == 1 || g.cols == 1) return vertical ? g.At(int32_t(p), 0) : g.At(0, int32_t(p));
  return vertical ? g.At(int32_t(p), g.cols - 1) : g.At(g.rows - 1, int32_t(p));
}

TALLY_FN(Index) {
  const Value& src = a[0];
  if (src.IsError()) return src;
  Value err;
  auto r = NumArgOr(cx, a, 1, 0, &err);
  if (!r) return err;
  auto c = NumArgOr(cx, a, 2, 0, &err);
  if (!c) return err;
  auto areaNo = NumArgOr(cx, a, 3, 1, &err);
  if (!areaNo) return err;
  if (std::fabs(*r) > 2e9 || std::fabs(*c) > 2e9) return Value::Error(Err::Ref);
  int32_t row = int32_t(Whole(*r)), col = int32_t(Whole(*c));
  if (row < 0 || col < 0) return Value::Error(Err::Value);
  if (src.IsRef()) {
    size_t k = size_t(*areaNo);
    if (k < 1 || k > src.areas.size()) return Value::Error(Err::Ref);
    Area3 area = src.areas[k - 1];
    int32_t rows = area.r2 - area.r1 + 1, cols = area.c2 - area.c1 + 1;
    // One index into a single row or column counts along it.
    if (a.size() == 2 || (a.size() > 2 && a[2].kind == Value::Kind::Missing)) {
      if (rows == 1 && cols > 1) {
        col = row;
        row = 1;
      } else if (cols == 1) {
        col = 1;
      }
    }
    if (row > rows || col > cols) return Value::Error(Err::Ref);
    Area3 out = area;
    if (row > 0) out.r1 = out.r2 = area.r1 + row - 1;
    if (col > 0) out.c1 = out.c2 = area.c1 + col - 1;
    return Value::Ref(out);
  }
  int32_t rows = src.Rows(), cols = src.Cols();
  if (a.size() == 2 && rows == 1) {
    col = row;
    row = 1;
  }
  if (row > rows || col > cols) return Value::Error(Err::Ref);
  if (row == 0 || col == 0) return src.IsArray() ? src : src;
  return src.At(row - 1, col - 1);
}

TALLY_FN(Match) {
  Value x = Scalar(cx, a[0]);
  if (x.IsError()) return x;
  Value err;
  auto t = NumArgOr(cx, a, 2, 1, &err);
  if (!t) return err;
  if (a[1].IsError()) return a[1];
  Grid g = GridOf(cx, a[1]);
  if (g.rows != 1 && g.cols != 1) return Value::Error(Err::NA);
  std::vector<Value> vec = Line(g, g.cols == 1, 0);
  int mode = *t > 0 ? 1 : *t < 0 ? -1 : 0;
  if (x.IsBlank()) return Value::Error(Err::NA);
  int64_t p = Position(vec, x, mode, mode == 0);
  if (p < 0) return Value::Error(Err::NA);
  return Value::Number(double(p + 1));
}

namespace {
// XMATCH / XLOOKUP: modes 0 exact, -1 exact or next smaller, 1 exact or next larger,
// 2 wildcards; search 1 first to last, -1 last to first (binary searches as linear ones).
int64_t XPosition(const std::vector<Value>& vec, const Value& x, int mode, int search) {
  int64_t best = -1;
  size_t n = vec.size();
  for (size_t k = 0; k < n; ++k) {
    size_t i = search < 0 ? n - 1 - k : k;
    const Value& v = vec[i];
    if (EqualForLookup(x, v, mode == 2)) return int64_t(i);
    if (mode == 1 || mode == -1) {
      if (!SameKind(x, v)) continue;
      int c = CompareValues(v, x);
      if ((mode == 1 && c > 0 && (best < 0 || CompareValues(v, vec[size_t(best)]) < 0)) ||
          (mode == -1 && c < 0 && (best < 0 || CompareValues(v, vec[size_t(best)]) > 0)))
        best = int64_t(i);
    }
  }
  return best;
}
}  // namespace

TALLY_FN(XMatch) {
  Value x = Scalar(cx, a[0]);
  if (x.IsError()) return x;
  Value err;
  auto m = NumArgOr(cx, a, 2, 0, &err);
  if (!m) return err;
  auto s = NumArgOr(cx, a, 3, 1, &err);
  if (!s) return err;
  Grid g = GridOf(cx, a[1]);
  if (g.rows != 1 && g.cols != 1) return Value::Error(Err::Value);
  int64_t p = XPosition(Line(g, g.cols == 1, 0), x, int(std::clamp<int64_t>(Whole(*m), -3, 3)),
                        *s < 0 ? -1 : 1);
  if (p < 0) return Value::Error(Err::NA);
  return Value::Number(double(p + 1));
}

TALLY_FN(XLookup) {
  Value x = Scalar(cx, a[0]);
  if (x.IsError()) return x;
  Value err;
  auto m = NumArgOr(cx, a, 4, 0, &err);
  if (!m) return err;
  auto s = NumArgOr(cx, a, 5, 1, &err);
  if (!s) return err;
  Grid g = GridOf(cx, a[1]);
  if (g.rows != 1 && g.cols != 1) return Value::Error(Err::Value);
  bool vertical = g.cols == 1;
  int64_t p = XPosition(Line(g, vertical, 0), x, int(std::clamp<int64_t>(Whole(*m), -3, 3)),
                        *s < 0 ? -1 : 1);
  if (p < 0) {
    if (a.size() > 3 && a[3].kind != Value::Kind::Missing) return a[3];
    return Value::Error(Err::NA);
  }
  const Value& ret = a[2];
  if (ret.IsRef()) {
    Area3 r = ret.areas[0];
    if (vertical)
      r.r1 = r.r2 = r.r1 + int32_t(p);
    else
      r.c1 = r.c2 = r.c1 + int32_t(p);
    return Value::Ref(r);
  }
  return vertical ? Element(cx, ret, int32_t(p), 0) : Element(cx, ret, 0, int32_t(p));
}

TALLY_FN(Offset) {
  if (!a[0].IsRef()) return a[0].IsError() ? a[0] : Value::Error(Err::Value);
  TALLY_NUM(dr, a[1]);
  TALLY_NUM(dc, a[2]);
  const Area3& base = a[0].areas[0];
  Value err;
  auto h = NumArgOr(cx, a, 3, base.r2 - base.r1 + 1, &err);
  if (!h) return err;
  auto w = NumArgOr(cx, a, 4, base.c2 - base.c1 + 1, &err);
  if (!w) return err;
  int64_t r1 = base.r1 + Whole(dr), c1 = base.c1 + Whole(dc);
  int64_t hh = Whole(*h), ww = Whole(*w);
  if (hh == 0 || ww == 0) return Value::Error(Err::Ref);
  int64_t r2 = r1 + hh + (hh > 0 ? -1 : 1), c2 = c1 + ww + (ww > 0 ? -1 : 1);
  if (r2 < r1) std::swap(r1, r2);
  if (c2 < c1) std::swap(c1, c2);
  if (r1 < 1 || c1 < 1 || r2 > kMaxRowsXlsx || c2 > kMaxColumnsXlsx) return Value::Error(Err::Ref);
  return Value::Ref(Area3{base.sheet, int32_t(r1), int32_t(c1), int32_t(r2), int32_t(c2)});
}

TALLY_FN(Indirect) {
  TALLY_TEXT(text, a[0]);
  bool a1 = true;
  if (a.size() > 1 && a[1].kind != Value::Kind::Missing) {
    Value err;
    auto b = BoolArg(cx, a[1], &err);
    if (!b) return err;
    a1 = *b;
  }
  return cx.ReferenceFromText(text, a1);
}

TALLY_FN(Row) {
  if (a.empty() || a[0].kind == Value::Kind::Missing) return Value::Number(cx.row);
  if (!a[0].IsRef()) return Value::Error(Err::Value);
  return Value::Number(a[0].areas[0].r1);
}

TALLY_FN(Column) {
  if (a.empty() || a[0].kind == Value::Kind::Missing) return Value::Number(cx.col);
  if (!a[0].IsRef()) return Value::Error(Err::Value);
  return Value::Number(a[0].areas[0].c1);
}

TALLY_FN(Rows) {
  if (a[0].IsRef()) return Value::Number(a[0].areas[0].r2 - a[0].areas[0].r1 + 1);
  if (a[0].IsError()) return a[0];
  return Value::Number(a[0].Rows());
}

TALLY_FN(Columns) {
  if (a[0].IsRef()) return Value::Number(a[0].areas[0].c2 - a[0].areas[0].c1 + 1);
  if (a[0].IsError()) return a[0];
  return Value::Number(a[0].Cols());
}

TALLY_FN(Address) {
  TALLY_NUM(r, a[0]);
  TALLY_NUM(c, a[1]);
  Value err;
  auto absNum = NumArgOr(cx, a, 2, 1, &err);
  if (!absNum) return err;
  bool a1 = true;
  if (a.size() > 3 && a[3].kind != Value::Kind::Missing) {
    auto b = BoolArg(cx, a[3], &err);
    if (!b) return err;
    a1 = *b;
  }
  if (std::fabs(r) > 2e9 || std::fabs(c) > 2e9) return Value::Error(Err::Value);
  int32_t row = int32_t(Whole(r)), col = int32_t(Whole(c));
  int mode = int(std::clamp<int64_t>(Whole(*absNum), 0, 5));
  if (row < 1 || col < 1 || row > kMaxRowsXlsx || col > kMaxColumnsXlsx || mode < 1 || mode > 4)
    return Value::Error(Err::Value);
  bool absRow = mode == 1 || mode == 2, absCol = mode == 1 || mode == 3;
  std::string out;
  if (a.size() > 4 && a[4].kind != Value::Kind::Missing) {
    TALLY_TEXT(sheet, a[4]);
    out = QuoteSheetName(sheet) + "!";
  }
  if (a1) {
    out += (absCol ? "$" : "") + ColumnLetters(col) + (absRow ? "$" : "") + std::to_string(row);
  } else {
    out += "R" + (absRow ? std::to_string(row) : "[" + std::to_string(row) + "]");
    out += "C" + (absCol ? std::to_string(col) : "[" + std::to_string(col) + "]");
  }
  return Value::Text(out);
}

}  // namespace tally::sheet::formula::fn

namespace tally::sheet::formula::fn {

// CELL for what a formula's cells can tell: "address", "row", "col", "contents" (the
// French "adresse", "ligne", "colonne", "contenu" too, as files saved in that language carry).
TALLY_FN(Cell) {
  TALLY_TEXT(info, a[0]);
  if (a.size() < 2 || !a[1].IsRef()) return Value::Error(Err::Value);
  const Area3& r = a[1].areas[0];
  std::string what = LowerUtf8(info);
  if (what == "address" || what == "adresse")
    return Value::Text("$" + ColumnLetters(r.c1) + "$" + std::to_string(r.r1));
  if (what == "row" || what == "ligne") return Value::Number(r.r1);
  if (what == "col" || what == "colonne") return Value::Number(r.c1);
  if (what == "contents" || what == "contenu") return cx.CellAt(r.sheet, r.r1, r.c1);
  return Value::Error(Err::Value);
}

}  // namespace tally::sheet::formula::fn
