// Math and statistics functions.
#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>
#include <random>

#include "spreadsheet/formula/fn_impl.h"

namespace tally::sheet::formula::fn {
namespace {

Value Numbers(CallContext& cx, std::span<const Value> a, Take take, std::vector<double>& out) {
  if (auto e = CollectNumbers(cx, a, take, out)) return *e;
  return Value();
}

double Sum(const std::vector<double>& v) {
  double s = 0;
  for (double d : v) s += d;
  return s;
}

// x rounded to `digits` decimals the way spreadsheets do: the decimal written value counts,
// not its binary neighbour (ROUND(2.675, 2) is 2.68).
double RoundTo(double x, double digits, int mode /*0 half away, 1 up, -1 down*/) {
  int64_t n = std::clamp<int64_t>(Whole(digits), -16, 15);
  if (n < -15) return 0;
  double p = std::pow(10.0, std::abs(n));
  double scaled = n >= 0 ? x * p : x / p;
  scaled = Round15(scaled);
  double r;
  if (mode == 0)
    r = std::round(scaled);
  else if (mode > 0)
    r = scaled < 0 ? -std::ceil(-scaled) : std::ceil(scaled);
  else
    r = std::trunc(scaled);
  return n >= 0 ? r / p : r * p;
}

// Pairs of (range, criterion) from position `from` on; all must match for a cell offset.
struct CriteriaSet {
  std::vector<Grid> ranges;
  std::vector<Criterion> criteria;
};

std::optional<Value> MakeCriteria(CallContext& cx, std::span<const Value> a, size_t from,
                                  CriteriaSet& set) {
  if ((a.size() - from) % 2 != 0 || a.size() <= from) return Value::Error(Err::Value);
  for (size_t i = from; i + 1 < a.size(); i += 2) {
    if (a[i].IsError()) return a[i];
    if (!a[i].IsRef() && !a[i].IsArray()) return Value::Error(Err::Value);
    set.ranges.push_back(GridOf(cx, a[i]));
    set.criteria.push_back(MakeCriterion(cx, a[i + 1]));
  }
  for (const Grid& g : set.ranges)
    if (g.rows != set.ranges[0].rows || g.cols != set.ranges[0].cols)
      return Value::Error(Err::Value);
  return std::nullopt;
}

// Offsets (r, c) of the cells meeting every criterion, within the first range's size; cells
// past the sheet's used part are blank, so they are looked at once only if blank matches.
void Matching(CallContext& cx, const CriteriaSet& set,
              const std::function<void(int32_t, int32_t)>& fn) {
  const Grid& g0 = set.ranges[0];
  int32_t rows = 0, cols = 0;
  for (const Grid& g : set.ranges) {
    rows = std::max(rows, g.usedRows);
    cols = std::max(cols, g.usedCols);
  }
  for (int32_t r = 0; r < rows && r < g0.rows; ++r) {
    for (int32_t c = 0; c < cols && c < g0.cols; ++c) {
      bool all = true;
      for (size_t k = 0; k < set.ranges.size() && all; ++k)
        all = Matches(set.criteria[k], set.ranges[k].At(r, c), cx.date1904);
      if (all) fn(r, c);
    }
  }
}

// Cells beyond every range's used part are blank in all: how many of them there are when
// blank meets every criterion (counted, never visited).
int64_t BlankTail(CallContext& cx, const CriteriaSet& set) {
  Value blank;
  for (const Criterion& c : set.criteria)
    if (!Matches(c, blank, cx.date1904)) return 0;
  const Grid& g0 = set.ranges[0];
  int32_t rows = 0, cols = 0;
  for (const Grid& g : set.ranges) {
    rows = std::max(rows, g.usedRows);
    cols = std::max(cols, g.usedCols);
  }
  rows = std::min(rows, g0.rows);
  cols = std::min(cols, g0.cols);
  return int64_t(g0.rows) * g0.cols - int64_t(rows) * cols;
}

// The values a *IFS function aggregates: cells of `target` at the matching offsets.
Value IfsValues(CallContext& cx, const Value& target, const CriteriaSet& set,
                std::vector<double>& out) {
  Grid t = GridOf(cx, target);
  Value err;
  Matching(cx, set, [&](int32_t r, int32_t c) {
    const Value& v = t.At(r, c);
    if (v.IsNumber())
      out.push_back(v.num);
    else if (v.IsError() && err.IsBlank())
      err = v;
  });
  return err;
}

Value Aggregate(const std::vector<double>& v, int kind);

}  // namespace

TALLY_FN(Sum) {
  std::vector<double> v;
  if (Value e = Numbers(cx, a, {}, v); e.IsError()) return e;
  return Value::Number(Sum(v));
}

TALLY_FN(SumSq) {
  std::vector<double> v;
  if (Value e = Numbers(cx, a, {}, v); e.IsError()) return e;
  double s = 0;
  for (double d : v) s += d * d;
  return Value::Number(s);
}

TALLY_FN(Product) {
  std::vector<double> v;
  if (Value e = Numbers(cx, a, {}, v); e.IsError()) return e;
  if (v.empty()) return Value::Number(0);
  double p = 1;
  for (double d : v) p *= d;
  return Value::Number(p);
}

TALLY_FN(Average) {
  std::vector<double> v;
  if (Value e = Numbers(cx, a, {}, v); e.IsError()) return e;
  if (v.empty()) return Value::Error(Err::Div0);
  return Value::Number(Sum(v) / double(v.size()));
}

TALLY_FN(AverageA) {
  std::vector<double> v;
  if (Value e = Numbers(cx, a, Take{true}, v); e.IsError()) return e;
  if (v.empty()) return Value::Error(Err::Div0);
  return Value::Number(Sum(v) / double(v.size()));
}

TALLY_FN(Count) {
  double n = 0;
  for (const Value& x : a) {
    if (x.IsError() && x.err == Err::Ref) return x;  // a reference to deleted cells
    if (x.IsRef() || x.IsArray()) {
      ForEachValue(cx, x, false, [&](int32_t, int32_t, const Value& v) { n += v.IsNumber(); });
    } else if (x.IsNumber() || x.IsBool() || (x.IsText() && ParseNumberText(x.str, cx.date1904))) {
      ++n;
    }
  }
  return Value::Number(n);
}

TALLY_FN(CountA) {
  double n = 0;
  for (const Value& x : a) {
    if (x.IsError() && x.err == Err::Ref) return x;
    if (x.IsRef() || x.IsArray()) {
      ForEachValue(cx, x, false, [&](int32_t, int32_t, const Value& v) { n += !v.IsBlank(); });
    } else if (x.kind != Value::Kind::Missing) {
      ++n;
    }
  }
  return Value::Number(n);
}

TALLY_FN(CountBlank) {
  if (a[0].IsError()) return a[0];
  if (!a[0].IsRef()) return Value::Error(Err::Value);
  double filled = 0;
  ForEachValue(cx, a[0], false, [&](int32_t, int32_t, const Value& v) {
    filled += !(v.IsBlank() || (v.IsText() && v.str.empty()));
  });
  return Value::Number(double(a[0].areas[0].Cells()) - filled);
}

namespace {
Value MaxMin(CallContext& cx, std::span<const Value> a, bool all, bool max) {
  std::vector<double> v;
  if (Value e = Numbers(cx, a, Take{all}, v); e.IsError()) return e;
  if (v.empty()) return Value::Number(0);
  return Value::Number(max ? *std::max_element(v.begin(), v.end())
                           : *std::min_element(v.begin(), v.end()));
}
}  // namespace

TALLY_FN(Max) {
  return MaxMin(cx, a, false, true);
}
TALLY_FN(MaxA) {
  return MaxMin(cx, a, true, true);
}
TALLY_FN(Min) {
  return MaxMin(cx, a, false, false);
}
TALLY_FN(MinA) {
  return MaxMin(cx, a, true, false);
}

TALLY_FN(Median) {
  std::vector<double> v;
  if (Value e = Numbers(cx, a, {}, v); e.IsError()) return e;
  if (v.empty()) return Value::Error(Err::Num);
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return Value::Number(n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2);
}

namespace {
Value Kth(CallContext& cx, std::span<const Value> a, bool large) {
  std::vector<double> v;
  if (Value e = Numbers(cx, a.subspan(0, 1), {}, v); e.IsError()) return e;
  TALLY_NUM(k, a[1]);
  int64_t i = Whole(std::ceil(std::min(k, 1e15)));
  if (i < 1 || size_t(i) > v.size()) return Value::Error(Err::Num);
  std::sort(v.begin(), v.end());
  return Value::Number(large ? v[v.size() - size_t(i)] : v[size_t(i) - 1]);
}
}  // namespace

TALLY_FN(Large) {
  return Kth(cx, a, true);
}
TALLY_FN(Small) {
  return Kth(cx, a, false);
}

TALLY_FN(Rank) {
  TALLY_NUM(x, a[0]);
  if (!a[1].IsRef() && !a[1].IsArray()) return Value::Error(Err::Value);
  std::vector<double> v;
  if (Value e = Numbers(cx, a.subspan(1, 1), {}, v); e.IsError()) return e;
  Value err;
  auto order = NumArgOr(cx, a, 2, 0, &err);
  if (!order) return err;
  double rank = 1;
  bool found = false;
  for (double d : v) {
    if (d == x) found = true;
    if (*order == 0 ? d > x : d < x) ++rank;
  }
  if (!found) return Value::Error(Err::NA);
  return Value::Number(rank);
}

TALLY_FN(Round) {
  TALLY_NUM(x, a[0]);
  TALLY_NUM(n, a[1]);
  return Value::Number(RoundTo(x, n, 0));
}
TALLY_FN(RoundUp) {
  TALLY_NUM(x, a[0]);
  TALLY_NUM(n, a[1]);
  return Value::Number(RoundTo(x, n, 1));
}
TALLY_FN(RoundDown) {
  TALLY_NUM(x, a[0]);
  TALLY_NUM(n, a[1]);
  return Value::Number(RoundTo(x, n, -1));
}

TALLY_FN(MRound) {
  TALLY_NUM(x, a[0]);
  TALLY_NUM(m, a[1]);
  if (m == 0) return Value::Number(0);
  if ((x > 0 && m < 0) || (x < 0 && m > 0)) return Value::Error(Err::Num);
  return Value::Number(std::round(Round15(x / m)) * m);
}

TALLY_FN(Int) {
  TALLY_NUM(x, a[0]);
  return Value::Number(std::floor(x));
}

TALLY_FN(Trunc) {
  TALLY_NUM(x, a[0]);
  Value err;
  auto n = NumArgOr(cx, a, 1, 0, &err);
  if (!n) return err;
  return Value::Number(RoundTo(x, *n, -1));
}

TALLY_FN(Mod) {
  TALLY_NUM(x, a[0]);
  TALLY_NUM(d, a[1]);
  if (d == 0) return Value::Error(Err::Div0);
  double r = x - d * std::floor(x / d);
  if (std::fabs(r - d) < std::fabs(d) * 1e-15) r = 0;
  return Value::Number(r);
}

TALLY_FN(Abs) {
  TALLY_NUM(x, a[0]);
  return Value::Number(std::fabs(x));
}

TALLY_FN(Sign) {
  TALLY_NUM(x, a[0]);
  return Value::Number(x > 0 ? 1 : x < 0 ? -1 : 0);
}

TALLY_FN(Ceiling) {
  TALLY_NUM(x, a[0]);
  Value err;
  auto s = NumArgOr(cx, a, 1, x < 0 ? -1 : 1, &err);
  if (!s) return err;
  if (*s == 0 || x == 0) return Value::Number(0);
  if (x > 0 && *s < 0) return Value::Error(Err::Num);
  double q = Round15(x / *s);
  return Value::Number(std::ceil(q) * *s);
}

TALLY_FN(Floor) {
  TALLY_NUM(x, a[0]);
  Value err;
  auto s = NumArgOr(cx, a, 1, x < 0 ? -1 : 1, &err);
  if (!s) return err;
  if (x == 0) return Value::Number(0);
  if (*s == 0) return Value::Error(Err::Div0);
  if (x > 0 && *s < 0) return Value::Error(Err::Num);
  double q = Round15(x / *s);
  return Value::Number(std::floor(q) * *s);
}

TALLY_FN(Power) {
  TALLY_NUM(x, a[0]);
  TALLY_NUM(y, a[1]);
  if (x == 0 && y == 0) return Value::Error(Err::Num);
  if (x == 0 && y < 0) return Value::Error(Err::Div0);
  return Value::Number(std::pow(x, y));
}

TALLY_FN(Sqrt) {
  TALLY_NUM(x, a[0]);
  if (x < 0) return Value::Error(Err::Num);
  return Value::Number(std::sqrt(x));
}

TALLY_FN(Exp) {
  TALLY_NUM(x, a[0]);
  return Value::Number(std::exp(x));
}

TALLY_FN(Ln) {
  TALLY_NUM(x, a[0]);
  if (x <= 0) return Value::Error(Err::Num);
  return Value::Number(std::log(x));
}

TALLY_FN(Log) {
  TALLY_NUM(x, a[0]);
  Value err;
  auto b = NumArgOr(cx, a, 1, 10, &err);
  if (!b) return err;
  if (x <= 0 || *b <= 0) return Value::Error(Err::Num);
  if (*b == 1) return Value::Error(Err::Div0);
  return Value::Number(std::log(x) / std::log(*b));
}

TALLY_FN(Log10) {
  TALLY_NUM(x, a[0]);
  if (x <= 0) return Value::Error(Err::Num);
  return Value::Number(std::log10(x));
}

TALLY_FN(Pi) {
  return Value::Number(3.14159265358979323846);
}

TALLY_FN(Even) {
  TALLY_NUM(x, a[0]);
  double r = std::ceil(std::fabs(x) / 2) * 2;
  return Value::Number(x < 0 ? -r : r);
}

TALLY_FN(Odd) {
  TALLY_NUM(x, a[0]);
  double r = std::ceil((std::fabs(x) - 1) / 2) * 2 + 1;
  return Value::Number(x < 0 ? -r : r);
}

TALLY_FN(Fact) {
  TALLY_NUM(x, a[0]);
  if (x < 0) return Value::Error(Err::Num);
  if (x > 170) return Value::Error(Err::Num);  // past the largest double
  double r = 1;
  for (int64_t i = 2; i <= Whole(x); ++i) r *= double(i);
  return Value::Number(r);
}

namespace {
std::mt19937_64& Rng() {
  static std::mt19937_64 rng{std::random_device{}()};
  return rng;
}
}  // namespace

TALLY_FN(Rand) {
  return Value::Number(std::uniform_real_distribution<double>(0, 1)(Rng()));
}

TALLY_FN(RandBetween) {
  TALLY_NUM(lo, a[0]);
  TALLY_NUM(hi, a[1]);
  double l = std::ceil(lo), h = std::floor(hi);
  if (l > h) return Value::Error(Err::Num);
  return Value::Number(std::floor(std::uniform_real_distribution<double>(l, h + 1)(Rng())));
}

TALLY_FN(SumProduct) {
  std::vector<Grid> grids;
  for (const Value& v : a) {
    if (v.IsError()) return v;
    grids.push_back(GridOf(cx, v));
  }
  const Grid& g0 = grids[0];
  for (const Grid& g : grids)
    if (g.rows != g0.rows || g.cols != g0.cols) return Value::Error(Err::Value);
  int32_t rows = 0, cols = 0;
  for (const Grid& g : grids) {
    rows = std::max(rows, g.usedRows);
    cols = std::max(cols, g.usedCols);
  }
  double sum = 0;
  for (int32_t r = 0; r < rows; ++r) {
    for (int32_t c = 0; c < cols; ++c) {
      double p = 1;
      for (const Grid& g : grids) {
        const Value& v = g.At(r, c);
        if (v.IsError()) return v;
        p *= v.IsNumber() ? v.num : 0;
      }
      sum += p;
    }
  }
  return Value::Number(sum);
}

TALLY_FN(CountIf) {
  CriteriaSet set;
  std::array<Value, 2> args{a[0], a[1]};
  if (auto e = MakeCriteria(cx, args, 0, set)) return *e;
  double n = 0;
  Matching(cx, set, [&](int32_t, int32_t) { ++n; });
  return Value::Number(n + double(BlankTail(cx, set)));
}

TALLY_FN(CountIfs) {
  CriteriaSet set;
  if (auto e = MakeCriteria(cx, a, 0, set)) return *e;
  double n = 0;
  Matching(cx, set, [&](int32_t, int32_t) { ++n; });
  return Value::Number(n + double(BlankTail(cx, set)));
}

namespace {
// SUMIF / AVERAGEIF: criteria on the first range, values from the optional third one (of
// the first range's size, from its top-left cell).
Value IfOne(CallContext& cx, std::span<const Value> a, std::vector<double>& out) {
  CriteriaSet set;
  std::array<Value, 2> args{a[0], a[1]};
  if (auto e = MakeCriteria(cx, args, 0, set)) return *e;
  Value target = a[0];
  if (a.size() > 2 && a[2].kind != Value::Kind::Missing) {
    if (a[2].IsError()) return a[2];
    if (!a[2].IsRef()) return Value::Error(Err::Value);
    target = a[2];
    Area3& t = target.areas[0];
    const Area3& s = a[0].areas.empty() ? t : a[0].areas[0];
    t.r2 = t.r1 + (s.r2 - s.r1);
    t.c2 = t.c1 + (s.c2 - s.c1);
  }
  return IfsValues(cx, target, set, out);
}

Value IfsMany(CallContext& cx, std::span<const Value> a, std::vector<double>& out) {
  if (a[0].IsError()) return a[0];
  if (!a[0].IsRef() && !a[0].IsArray()) return Value::Error(Err::Value);
  CriteriaSet set;
  if (auto e = MakeCriteria(cx, a, 1, set)) return *e;
  Grid t = GridOf(cx, a[0]);
  if (t.rows != set.ranges[0].rows || t.cols != set.ranges[0].cols) return Value::Error(Err::Value);
  return IfsValues(cx, a[0], set, out);
}
}  // namespace

TALLY_FN(SumIf) {
  std::vector<double> v;
  if (Value e = IfOne(cx, a, v); e.IsError()) return e;
  return Value::Number(Sum(v));
}
TALLY_FN(AverageIf) {
  std::vector<double> v;
  if (Value e = IfOne(cx, a, v); e.IsError()) return e;
  if (v.empty()) return Value::Error(Err::Div0);
  return Value::Number(Sum(v) / double(v.size()));
}
TALLY_FN(SumIfs) {
  std::vector<double> v;
  if (Value e = IfsMany(cx, a, v); e.IsError()) return e;
  return Value::Number(Sum(v));
}
TALLY_FN(AverageIfs) {
  std::vector<double> v;
  if (Value e = IfsMany(cx, a, v); e.IsError()) return e;
  if (v.empty()) return Value::Error(Err::Div0);
  return Value::Number(Sum(v) / double(v.size()));
}
TALLY_FN(MaxIfs) {
  std::vector<double> v;
  if (Value e = IfsMany(cx, a, v); e.IsError()) return e;
  return Value::Number(v.empty() ? 0 : *std::max_element(v.begin(), v.end()));
}
TALLY_FN(MinIfs) {
  std::vector<double> v;
  if (Value e = IfsMany(cx, a, v); e.IsError()) return e;
  return Value::Number(v.empty() ? 0 : *std::min_element(v.begin(), v.end()));
}

namespace {
Value Aggregate(const std::vector<double>& v, int kind) {
  size_t n = v.size();
  double s = Sum(v);
  auto variance = [&](bool sample) -> std::optional<double> {
    if (n < (sample ? 2u : 1u)) return std::nullopt;
    double mean = s / double(n), q = 0;
    for (double d : v) q += (d - mean) * (d - mean);
    return q / double(sample ? n - 1 : n);
  };
  switch (kind) {
    case 1:
      return n ? Value::Number(s / double(n)) : Value::Error(Err::Div0);
    case 2:
    case 3:
      return Value::Number(double(n));
    case 4:
      return Value::Number(n ? *std::max_element(v.begin(), v.end()) : 0);
    case 5:
      return Value::Number(n ? *std::min_element(v.begin(), v.end()) : 0);
    case 6: {
      double p = n ? 1 : 0;
      for (double d : v) p *= d;
      return Value::Number(p);
    }
    case 7:
    case 8: {
      auto var = variance(kind == 7);
      return var ? Value::Number(std::sqrt(*var)) : Value::Error(Err::Div0);
    }
    case 9:
      return Value::Number(s);
    case 10:
    case 11: {
      auto var = variance(kind == 10);
      return var ? Value::Number(*var) : Value::Error(Err::Div0);
    }
    default:
      return Value::Error(Err::Value);
  }
}
}  // namespace

TALLY_FN(Subtotal) {
  TALLY_NUM(f, a[0]);
  int kind = int(std::clamp<int64_t>(Whole(f), -1, 1000));
  bool skipHidden = kind > 100;
  if (skipHidden) kind -= 100;
  if (kind < 1 || kind > 11) return Value::Error(Err::Value);
  std::vector<double> v;
  Take take{false, true, skipHidden};
  if (kind == 3) {
    double n = 0;
    for (const Value& x : a.subspan(1)) {
      for (const Area3& area : x.areas) {
        cx.ForEachCell(area, [&](int32_t r, int32_t c, const Value& y) {
          if ((skipHidden && cx.RowHidden(area.sheet, r)) || cx.IsSubtotal(area.sheet, r, c))
            return;
          n += !y.IsBlank();
        });
      }
    }
    return Value::Number(n);
  }
  if (auto e = CollectNumbers(cx, a.subspan(1), take, v)) return *e;
  return Aggregate(v, kind);
}

}  // namespace tally::sheet::formula::fn

namespace tally::sheet::formula::fn {
namespace {
// One number in, one out; `ok` refuses arguments outside the function's domain (#NUM!).
Value Unary(CallContext& cx, const Value& v, double (*f)(double), bool (*ok)(double) = nullptr) {
  TALLY_NUM(x, v);
  if (ok && !ok(x)) return Value::Error(Err::Num);
  return Value::Number(f(x));
}
bool WithinOne(double x) {
  return x >= -1 && x <= 1;
}
double ToRadians(double x) {
  return x * 3.14159265358979323846 / 180;
}
double ToDegrees(double x) {
  return x * 180 / 3.14159265358979323846;
}
Value Spread(CallContext& cx, std::span<const Value> a, bool sample, bool root) {
  std::vector<double> v;
  if (Value e = Numbers(cx, a, {}, v); e.IsError()) return e;
  return Aggregate(v, root ? (sample ? 7 : 8) : (sample ? 10 : 11));
}
}  // namespace

TALLY_FN(Sin) {
  return Unary(cx, a[0], [](double x) { return std::sin(x); });
}
TALLY_FN(Cos) {
  return Unary(cx, a[0], [](double x) { return std::cos(x); });
}
TALLY_FN(Tan) {
  return Unary(cx, a[0], [](double x) { return std::tan(x); });
}
TALLY_FN(Asin) {
  return Unary(
      cx, a[0], [](double x) { return std::asin(x); }, WithinOne);
}
TALLY_FN(Acos) {
  return Unary(
      cx, a[0], [](double x) { return std::acos(x); }, WithinOne);
}
TALLY_FN(Atan) {
  return Unary(cx, a[0], [](double x) { return std::atan(x); });
}
TALLY_FN(Radians) {
  return Unary(cx, a[0], ToRadians);
}
TALLY_FN(Degrees) {
  return Unary(cx, a[0], ToDegrees);
}
TALLY_FN(Atan2) {
  TALLY_NUM(x, a[0]);
  TALLY_NUM(y, a[1]);
  if (x == 0 && y == 0) return Value::Error(Err::Div0);
  return Value::Number(std::atan2(y, x));
}
TALLY_FN(StDev) {
  return Spread(cx, a, true, true);
}
TALLY_FN(StDevP) {
  return Spread(cx, a, false, true);
}
TALLY_FN(Var) {
  return Spread(cx, a, true, false);
}
TALLY_FN(VarP) {
  return Spread(cx, a, false, false);
}

}  // namespace tally::sheet::formula::fn
