// Date and time functions.
#include <array>
#include <cmath>
#include <set>

#include "spreadsheet/formula/date_serial.h"
#include "spreadsheet/formula/fn_impl.h"

namespace tally::sheet::formula::fn {
namespace {

// A date argument: a number or a text that reads as one, not negative.
constexpr double kLastSerial = 2958465;  // 9999-12-31

std::optional<double> DateArg(CallContext& cx, const Value& v, Value* err) {
  auto d = NumArg(cx, v, err);
  if (!d) return std::nullopt;
  if (*d < 0 || *d > kLastSerial + 1) {
    *err = Value::Error(Err::Num);
    return std::nullopt;
  }
  return d;
}

#define TALLY_DATE(var, value)                   \
  Value var##Err;                                \
  auto var##Opt = DateArg(cx, value, &var##Err); \
  if (!var##Opt) return var##Err;                \
  double var = *var##Opt

std::optional<Ymd> Parts(CallContext& cx, double serial) {
  return YmdFromSerial(serial, cx.date1904);
}

// Seconds of the day, rounded as the clock shows them.
int64_t DaySeconds(double serial) {
  double frac = serial - std::floor(serial);
  int64_t s = int64_t(std::llround(frac * 86400.0));
  return s % 86400;
}

// Whole parts of numbers that can only make dates up to 9999 when they are small.
bool Small(double x) {
  return std::fabs(x) < 1e7;
}

Value FromYmd(CallContext& cx, int64_t y, int64_t m, int64_t d) {
  auto s = SerialFromYmd(y, m, d, cx.date1904);
  if (!s) return Value::Error(Err::Num);
  return Value::Number(*s);
}

// Weekend days (0 = Sunday) of a NETWORKDAYS.INTL / WORKDAY.INTL weekend argument.
std::optional<std::array<bool, 7>> Weekend(CallContext& cx, std::span<const Value> a, size_t i,
                                           Value* err) {
  std::array<bool, 7> w{true, false, false, false, false, false, true};
  if (i >= a.size() || a[i].kind == Value::Kind::Missing) return w;
  Value v = Scalar(cx, a[i]);
  if (v.IsText()) {
    if (v.str.size() != 7 || v.str.find_first_not_of("01") != std::string::npos) {
      *err = Value::Error(Err::Value);
      return std::nullopt;
    }
    // Monday first.
    for (int k = 0; k < 7; ++k) w[size_t((k + 1) % 7)] = v.str[size_t(k)] == '1';
    if (v.str == "1111111") {
      *err = Value::Error(Err::Value);
      return std::nullopt;
    }
    return w;
  }
  auto n = IntArg(cx, v, err);
  if (!n) return std::nullopt;
  w.fill(false);
  if (*n >= 1 && *n <= 7) {
    // 1: Sat+Sun, 2: Sun+Mon, ... 7: Fri+Sat.
    int first = int((*n + 5) % 7);  // 1 -> Saturday (6)
    w[size_t(first)] = true;
    w[size_t((first + 1) % 7)] = true;
  } else if (*n >= 11 && *n <= 17) {
    w[size_t(*n - 11)] = true;  // 11: Sunday only, 12: Monday only...
  } else {
    *err = Value::Error(Err::Num);
    return std::nullopt;
  }
  return w;
}

std::optional<std::set<int64_t>> Holidays(CallContext& cx, std::span<const Value> a, size_t i,
                                          Value* err) {
  std::set<int64_t> out;
  if (i >= a.size() || a[i].kind == Value::Kind::Missing) return out;
  bool bad = false;
  ForEachValue(cx, a[i], false, [&](int32_t, int32_t, const Value& v) {
    if (v.IsError()) {
      bad = true;
      *err = v;
    } else if (v.IsNumber()) {
      out.insert(Whole(std::floor(v.num)));
    }
  });
  if (bad) return std::nullopt;
  return out;
}

bool IsWorkday(CallContext& cx, int64_t day, const std::array<bool, 7>& weekend,
               const std::set<int64_t>& holidays) {
  return !weekend[size_t(WeekdayOf(double(day), cx.date1904))] && !holidays.count(day);
}

Value NetworkDaysImpl(CallContext& cx, std::span<const Value> a, const std::array<bool, 7>& w,
                      size_t holidaysAt) {
  TALLY_DATE(s, a[0]);
  TALLY_DATE(e, a[1]);
  Value err;
  auto h = Holidays(cx, a, holidaysAt, &err);
  if (!h) return err;
  int64_t from = int64_t(std::floor(s)), to = int64_t(std::floor(e));
  int sign = 1;
  if (from > to) {
    std::swap(from, to);
    sign = -1;
  }
  int64_t n = 0;
  for (int64_t d = from; d <= to; ++d) n += IsWorkday(cx, d, w, *h);
  return Value::Number(double(n * sign));
}

Value WorkDayImpl(CallContext& cx, std::span<const Value> a, const std::array<bool, 7>& w,
                  size_t holidaysAt) {
  TALLY_DATE(s, a[0]);
  TALLY_NUM(days, a[1]);
  Value err;
  auto h = Holidays(cx, a, holidaysAt, &err);
  if (!h) return err;
  if (std::fabs(days) > kLastSerial) return Value::Error(Err::Num);
  int64_t d = int64_t(std::floor(s));
  int64_t left = int64_t(std::trunc(days));
  int step = left < 0 ? -1 : 1;
  while (left != 0) {
    d += step;
    if (d < 0 || d > int64_t(kLastSerial)) return Value::Error(Err::Num);
    if (IsWorkday(cx, d, w, *h)) left -= step;
  }
  return Value::Number(double(d));
}

int64_t Serial(CallContext& cx, const Ymd& ymd) {
  return int64_t(*SerialFromYmd(ymd.year, ymd.month, ymd.day, cx.date1904));
}

}  // namespace

TALLY_FN(Date) {
  TALLY_NUM(y, a[0]);
  TALLY_NUM(m, a[1]);
  TALLY_NUM(d, a[2]);
  if (!Small(y) || !Small(m) || !Small(d)) return Value::Error(Err::Num);
  return FromYmd(cx, int64_t(std::trunc(y)), int64_t(std::trunc(m)), int64_t(std::trunc(d)));
}

TALLY_FN(Time) {
  TALLY_NUM(h, a[0]);
  TALLY_NUM(m, a[1]);
  TALLY_NUM(s, a[2]);
  if (!Small(h) || !Small(m) || !Small(s)) return Value::Error(Err::Num);
  double t = std::trunc(h) * 3600 + std::trunc(m) * 60 + std::trunc(s);
  if (t < 0) return Value::Error(Err::Num);
  return Value::Number(std::fmod(t, 86400.0) / 86400.0);
}

// One field of the date a serial stands for; #NUM! outside the calendar.
template <auto Field>
Value DatePart(CallContext& cx, std::span<const Value> a) {
  TALLY_DATE(d, a[0]);
  auto p = Parts(cx, d);
  if (!p) return Value::Error(Err::Num);
  return Value::Number((*p).*Field);
}

TALLY_FN(Year) {
  return DatePart<&Ymd::year>(cx, a);
}
TALLY_FN(Month) {
  return DatePart<&Ymd::month>(cx, a);
}
TALLY_FN(Day) {
  return DatePart<&Ymd::day>(cx, a);
}
TALLY_FN(Hour) {
  TALLY_DATE(d, a[0]);
  return Value::Number(double(DaySeconds(d) / 3600));
}
TALLY_FN(Minute) {
  TALLY_DATE(d, a[0]);
  return Value::Number(double(DaySeconds(d) / 60 % 60));
}
TALLY_FN(Second) {
  TALLY_DATE(d, a[0]);
  return Value::Number(double(DaySeconds(d) % 60));
}

TALLY_FN(Weekday) {
  TALLY_DATE(d, a[0]);
  Value err;
  auto t = NumArgOr(cx, a, 1, 1, &err);
  if (!t) return err;
  int wd = WeekdayOf(d, cx.date1904);  // 0 = Sunday
  int type = int(std::clamp<int64_t>(Whole(*t), -1, 100));
  switch (type) {
    case 1:
    case 17:
      return Value::Number(wd + 1);
    case 2:
    case 11:
      return Value::Number((wd + 6) % 7 + 1);
    case 3:
      return Value::Number((wd + 6) % 7);
    case 12:
    case 13:
    case 14:
    case 15:
    case 16: {
      int start = (type - 10) % 7;  // 12: Tuesday (2) ... 16: Saturday (6)
      return Value::Number((wd - start + 7) % 7 + 1);
    }
    default:
      return Value::Error(Err::Num);
  }
}

TALLY_FN(WeekNum) {
  TALLY_DATE(d, a[0]);
  Value err;
  auto t = NumArgOr(cx, a, 1, 1, &err);
  if (!t) return err;
  int type = int(std::clamp<int64_t>(Whole(*t), -1, 100));
  auto p = Parts(cx, d);
  if (!p) return Value::Error(Err::Num);
  if (type == 21) {
    std::array<Value, 1> one{Value::Number(d)};
    return IsoWeekNum(cx, one);
  }
  int start;  // first day of the week, 0 = Sunday
  if (type == 1 || type == 17)
    start = 0;
  else if (type == 2 || type == 11)
    start = 1;
  else if (type >= 12 && type <= 16)
    start = type - 10;
  else
    return Value::Error(Err::Num);
  int64_t jan1 = Serial(cx, Ymd{p->year, 1, 1});
  int wdJan1 = WeekdayOf(double(jan1), cx.date1904);
  int64_t offset = (wdJan1 - start + 7) % 7;
  return Value::Number(double((int64_t(std::floor(d)) - jan1 + offset) / 7 + 1));
}

TALLY_FN(IsoWeekNum) {
  TALLY_DATE(d, a[0]);
  int64_t day = int64_t(std::floor(d));
  int wd = (WeekdayOf(d, cx.date1904) + 6) % 7;  // 0 = Monday
  int64_t thursday = day - wd + 3;
  auto p = Parts(cx, double(thursday));
  if (!p) return Value::Error(Err::Num);
  int64_t jan1 = Serial(cx, Ymd{p->year, 1, 1});
  return Value::Number(double((thursday - jan1) / 7 + 1));
}

TALLY_FN(EDate) {
  TALLY_DATE(d, a[0]);
  TALLY_NUM(m, a[1]);
  auto p = Parts(cx, d);
  if (!p || !Small(m)) return Value::Error(Err::Num);
  int64_t total = int64_t(p->year) * 12 + (p->month - 1) + int64_t(std::trunc(m));
  int64_t y = total / 12, mo = total % 12 + 1;
  int64_t day = std::min<int64_t>(p->day, DaysInMonth(y, int32_t(mo)));
  return FromYmd(cx, y, mo, day);
}

TALLY_FN(EoMonth) {
  TALLY_DATE(d, a[0]);
  TALLY_NUM(m, a[1]);
  auto p = Parts(cx, d);
  if (!p || !Small(m)) return Value::Error(Err::Num);
  int64_t total = int64_t(p->year) * 12 + (p->month - 1) + int64_t(std::trunc(m));
  int64_t y = total / 12, mo = total % 12 + 1;
  return FromYmd(cx, y, mo, DaysInMonth(y, int32_t(mo)));
}

TALLY_FN(DateDif) {
  TALLY_DATE(s, a[0]);
  TALLY_DATE(e, a[1]);
  TALLY_TEXT(unit, a[2]);
  if (s > e) return Value::Error(Err::Num);
  auto p = Parts(cx, s), q = Parts(cx, e);
  if (!p || !q) return Value::Error(Err::Num);
  std::string u = UpperUtf8(unit);
  int64_t months = (int64_t(q->year) - p->year) * 12 + (q->month - p->month);
  if (q->day < p->day) --months;
  if (u == "D") return Value::Number(std::floor(e) - std::floor(s));
  if (u == "M") return Value::Number(double(months));
  if (u == "Y") return Value::Number(double(months / 12));
  if (u == "YM") return Value::Number(double(months % 12));
  if (u == "MD") {
    int64_t diff = q->day - p->day;
    if (diff < 0) {
      int32_t pm = q->month == 1 ? 12 : q->month - 1;
      int32_t py = q->month == 1 ? q->year - 1 : q->year;
      diff += DaysInMonth(py, pm);
    }
    return Value::Number(double(diff));
  }
  if (u == "YD") {
    int64_t y = q->year;
    if (q->month < p->month || (q->month == p->month && q->day < p->day)) --y;
    int32_t day = std::min<int32_t>(p->day, DaysInMonth(y, p->month));
    auto start = SerialFromYmd(y, p->month, day, cx.date1904);
    if (!start) return Value::Error(Err::Num);
    return Value::Number(std::floor(e) - *start);
  }
  return Value::Error(Err::Num);
}

TALLY_FN(Days) {
  TALLY_DATE(e, a[0]);
  TALLY_DATE(s, a[1]);
  return Value::Number(std::floor(e) - std::floor(s));
}

TALLY_FN(Days360) {
  TALLY_DATE(s, a[0]);
  TALLY_DATE(e, a[1]);
  bool european = false;
  if (a.size() > 2) {
    Value err;
    auto b = BoolArg(cx, a[2], &err);
    if (!b) return err;
    european = *b;
  }
  auto p = Parts(cx, s), q = Parts(cx, e);
  if (!p || !q) return Value::Error(Err::Num);
  int d1 = p->day, d2 = q->day;
  if (european) {
    if (d1 == 31) d1 = 30;
    if (d2 == 31) d2 = 30;
  } else {
    bool lastFeb = p->month == 2 && d1 == DaysInMonth(p->year, 2);
    if (d1 == 31 || lastFeb) d1 = 30;
    if (d2 == 31 && d1 >= 30) d2 = 30;
  }
  return Value::Number(double((q->year - p->year) * 360 + (q->month - p->month) * 30 + (d2 - d1)));
}

namespace {
using DayCount = Value (*)(CallContext&, std::span<const Value>, const std::array<bool, 7>&,
                           size_t);
constexpr std::array<bool, 7> kSaturdaySunday{true, false, false, false, false, false, true};

// The .INTL forms: their weekend argument first, holidays after it.
Value WithWeekend(CallContext& cx, std::span<const Value> a, DayCount count) {
  Value err;
  auto w = Weekend(cx, a, 2, &err);
  if (!w) return err;
  return count(cx, a, *w, 3);
}
}  // namespace

TALLY_FN(NetworkDays) {
  return NetworkDaysImpl(cx, a, kSaturdaySunday, 2);
}
TALLY_FN(NetworkDaysIntl) {
  return WithWeekend(cx, a, NetworkDaysImpl);
}
TALLY_FN(WorkDay) {
  return WorkDayImpl(cx, a, kSaturdaySunday, 2);
}
TALLY_FN(WorkDayIntl) {
  return WithWeekend(cx, a, WorkDayImpl);
}

TALLY_FN(Today) {
  (void)a;
  return Value::Number(std::floor(cx.Now()));
}

TALLY_FN(Now) {
  (void)a;
  return Value::Number(cx.Now());
}

TALLY_FN(DateValue) {
  Value v = Scalar(cx, a[0]);
  if (v.IsError()) return v;
  if (!v.IsText()) return Value::Error(Err::Value);
  auto d = ParseNumberText(v.str, cx.date1904);
  // A date, not a plain number or a time alone.
  bool number = v.str.find_first_of("/-年 ,") == std::string::npos &&
                v.str.find_first_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ") ==
                    std::string::npos;
  if (!d || number) return Value::Error(Err::Value);
  return Value::Number(std::floor(*d));
}

TALLY_FN(TimeValue) {
  Value v = Scalar(cx, a[0]);
  if (v.IsError()) return v;
  if (!v.IsText()) return Value::Error(Err::Value);
  auto d = ParseNumberText(v.str, cx.date1904);
  if (!d) return Value::Error(Err::Value);
  return Value::Number(*d - std::floor(*d));
}

}  // namespace tally::sheet::formula::fn
