#include "spreadsheet/formula/value.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "spreadsheet/formula/date_serial.h"

namespace tally::sheet::formula {
namespace {

struct ErrName {
  Err err;
  std::string_view text;
};
constexpr ErrName kErrNames[] = {
    {Err::Null, "#NULL!"}, {Err::Div0, "#DIV/0!"}, {Err::Value, "#VALUE!"}, {Err::Ref, "#REF!"},
    {Err::Name, "#NAME?"}, {Err::Num, "#NUM!"},    {Err::NA, "#N/A"}};

char32_t FoldCase(char32_t c) {
  if (c >= 'a' && c <= 'z') return c - 32;
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 32;     // Latin-1 letters
  if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) return c - 32;  // Greek
  if (c >= 0x430 && c <= 0x44F) return c - 32;                // Cyrillic
  if (c >= 0xFF41 && c <= 0xFF5A) return c - 32;              // full-width Latin
  return c;
}
char32_t LowerCase(char32_t c) {
  if (c >= 'A' && c <= 'Z') return c + 32;
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
  if (c >= 0x391 && c <= 0x3A9) return c + 32;
  if (c >= 0x410 && c <= 0x42F) return c + 32;
  if (c >= 0xFF21 && c <= 0xFF3A) return c + 32;
  return c;
}

std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

bool AllDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

int ToInt(std::string_view s) {
  int v = 0;
  std::from_chars(s.data(), s.data() + s.size(), v);
  return v;
}

// "8:30", "8:30:15", "8:30 PM", "20:00:00.5"; the fraction of a day.
std::optional<double> ParseTime(std::string_view s) {
  s = Trimmed(s);
  int ampm = 0;
  auto ends = [&](std::string_view suffix) {
    if (s.size() < suffix.size()) return false;
    std::string_view tail = s.substr(s.size() - suffix.size());
    return CompareTextCaseless(tail, suffix) == 0;
  };
  if (ends("AM") || ends("PM")) {
    ampm = ends("PM") ? 2 : 1;
    s = Trimmed(s.substr(0, s.size() - 2));
  }
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (size_t i = 0; i <= s.size(); ++i) {
    if (i == s.size() || s[i] == ':') {
      parts.push_back(s.substr(start, i - start));
      start = i + 1;
    }
  }
  if (parts.size() < 2 || parts.size() > 3) return std::nullopt;
  double sec = 0;
  if (parts.size() == 3) {
    auto r = std::from_chars(parts[2].data(), parts[2].data() + parts[2].size(), sec);
    if (r.ec != std::errc() || r.ptr != parts[2].data() + parts[2].size() || sec >= 60)
      return std::nullopt;
  }
  if (!AllDigits(parts[0]) || !AllDigits(parts[1])) return std::nullopt;
  int h = ToInt(parts[0]), m = ToInt(parts[1]);
  if (m >= 60 || (parts.size() == 2 && h >= 24 && !ampm)) {
    if (m >= 60) return std::nullopt;
  }
  if (ampm) {
    if (h > 12 || h == 0) return std::nullopt;
    h = h % 12 + (ampm == 2 ? 12 : 0);
  }
  return (h * 3600.0 + m * 60.0 + sec) / 86400.0;
}

// 1-12 for an English month name or its first three letters, 0 otherwise.
int MonthByName(std::string_view s) {
  static const char* const kNames[] = {"january",   "february", "march",    "april",
                                       "may",       "june",     "july",     "august",
                                       "september", "october",  "november", "december"};
  if (s.size() < 3) return 0;
  for (int i = 0; i < 12; ++i) {
    std::string_view full = kNames[i];
    if (s.size() > full.size()) continue;
    if (CompareTextCaseless(s, full.substr(0, s.size())) == 0) return i + 1;
  }
  return 0;
}

// "2024-01-31", "2024/1/31", "2024年1月31日", "1/31/2024", "June 9, 1969", "9-Jun-1969",
// with an optional time after a blank.
std::optional<double> ParseDate(std::string_view s, bool date1904) {
  s = Trimmed(s);
  std::string spelled;
  if (!s.empty() && ((s[0] | 0x20) >= 'a' && (s[0] | 0x20) <= 'z')) {
    // "June 9, 1969": blanks and the comma separate the parts.
    for (char c : s) spelled += (c == ',' || c == ' ') ? '/' : c;
    while (spelled.find("//") != std::string::npos) spelled.replace(spelled.find("//"), 2, "/");
    s = spelled;
  }
  std::string_view timePart;
  if (size_t sp = s.find(' '); sp != std::string_view::npos) {
    timePart = s.substr(sp + 1);
    s = s.substr(0, sp);
  }
  std::vector<std::string_view> parts;
  size_t start = 0;
  std::string norm(s);
  // 年 月 日 as separators.
  for (std::string_view mark : {"年", "月", "日"}) {
    for (size_t p; (p = norm.find(mark)) != std::string::npos;) norm.replace(p, mark.size(), "/");
  }
  if (!norm.empty() && norm.back() == '/') norm.pop_back();
  std::string_view n(norm);
  for (size_t i = 0; i <= n.size(); ++i) {
    if (i == n.size() || n[i] == '-' || n[i] == '/' || n[i] == '.') {
      parts.push_back(n.substr(start, i - start));
      start = i + 1;
    }
  }
  if (parts.size() != 3) return std::nullopt;
  int y, m, d;
  int named = -1, namedMonth = 0;
  for (size_t k = 0; k < 3; ++k) {
    if (AllDigits(parts[k])) continue;
    if (named >= 0 || !(namedMonth = MonthByName(parts[k]))) return std::nullopt;
    named = int(k);
  }
  int a = ToInt(parts[0]), b = ToInt(parts[1]), c = ToInt(parts[2]);
  if (named >= 0) {
    if (named == 0) {  // "Jun 9 1969"
      m = namedMonth, d = b, y = c;
    } else if (named == 1) {  // "9-Jun-1969"
      d = a, m = namedMonth, y = c;
    } else {
      return std::nullopt;
    }
    if (parts[2].size() <= 2) y += y < 30 ? 2000 : 1900;
  } else if (parts[0].size() == 4) {
    y = a, m = b, d = c;
  } else if (parts[2].size() == 4 || parts[2].size() <= 2) {
    m = a, d = b, y = c;  // month first, as the en-US locale reads it
    if (parts[2].size() <= 2) y += y < 30 ? 2000 : 1900;
  } else {
    return std::nullopt;
  }
  if (m < 1 || m > 12 || d < 1) return std::nullopt;
  if (!(y == 1900 && m == 2 && d == 29) && d > DaysInMonth(y, m)) return std::nullopt;
  auto serial = SerialFromYmd(y, m, d, date1904);
  if (!serial) return std::nullopt;
  double t = 0;
  if (!timePart.empty()) {
    auto tt = ParseTime(timePart);
    if (!tt) return std::nullopt;
    t = *tt;
  }
  return *serial + t;
}

}  // namespace

std::string_view ErrText(Err e) {
  for (const ErrName& n : kErrNames)
    if (n.err == e) return n.text;
  return "#VALUE!";
}

std::optional<Err> ErrFromText(std::string_view s) {
  for (const ErrName& n : kErrNames)
    if (CompareTextCaseless(n.text, s) == 0) return n.err;
  return std::nullopt;
}

Value Value::Number(double d) {
  Value v;
  if (!std::isfinite(d)) {
    v.kind = Kind::Error;
    v.err = Err::Num;
    return v;
  }
  v.kind = Kind::Number;
  v.num = d;
  return v;
}
Value Value::Text(std::string s) {
  Value v;
  v.kind = Kind::Text;
  v.str = std::move(s);
  return v;
}
Value Value::Bool(bool b) {
  Value v;
  v.kind = Kind::Bool;
  v.num = b ? 1 : 0;
  return v;
}
Value Value::Error(Err e) {
  Value v;
  v.kind = Kind::Error;
  v.err = e;
  return v;
}
Value Value::Ref(Area3 a) {
  Value v;
  v.kind = Kind::Ref;
  v.areas.push_back(a);
  return v;
}
Value Value::Missing() {
  Value v;
  v.kind = Kind::Missing;
  return v;
}
Value Value::Array(ArrayData a) {
  Value v;
  v.kind = Kind::Array;
  v.arr = std::make_shared<const ArrayData>(std::move(a));
  return v;
}

const Value& Value::At(int32_t r, int32_t c) const {
  if (kind != Kind::Array) return *this;
  static const Value kNa = Value::Error(Err::NA);
  if (arr->rows == 1) r = 0;
  if (arr->cols == 1) c = 0;
  if (r >= arr->rows || c >= arr->cols) return kNa;
  return arr->cells[size_t(r) * arr->cols + c];
}

double Round15(double d) {
  if (d == 0 || !std::isfinite(d)) return d;
  // Scaled so that 15 significant digits are the whole part; exact for integers below 1e15.
  const double a = std::fabs(d);
  if (a < 1e15 && d == std::trunc(d)) return d;
  const int e = int(std::floor(std::log10(a)));
  if (e > 290 || e < -290) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.15g", d);
    return std::strtod(buf, nullptr);
  }
  const int shift = 14 - e;
  return shift >= 0 ? std::round(d * std::pow(10.0, shift)) / std::pow(10.0, shift)
                    : std::round(d / std::pow(10.0, -shift)) * std::pow(10.0, -shift);
}

std::string NumberText(double d) {
  if (d == 0) return "0";
  char buf[40];
  double a = std::fabs(d);
  if (a >= 1e15 || a < 1e-9) {
    std::snprintf(buf, sizeof buf, "%.14E", d);
    // Mantissa without trailing zeros, exponent with at least two digits: 1.5E+20.
    std::string s(buf);
    size_t e = s.find('E');
    std::string mant = s.substr(0, e), exp = s.substr(e + 1);
    while (!mant.empty() && mant.back() == '0') mant.pop_back();
    if (!mant.empty() && mant.back() == '.') mant.pop_back();
    char sign = exp[0];
    std::string digits = exp.substr(1);
    while (digits.size() > 2 && digits[0] == '0') digits.erase(0, 1);
    return mant + "E" + sign + digits;
  }
  std::snprintf(buf, sizeof buf, "%.15g", d);
  std::string s(buf);
  if (s.find('e') != std::string::npos) {
    // Small magnitudes %g put in exponent form: write them out.
    int digits = 15 - 1 - int(std::floor(std::log10(a)));
    std::snprintf(buf, sizeof buf, "%.*f", std::min(digits, 30), d);
    s = buf;
    if (s.find('.') != std::string::npos) {
      while (s.back() == '0') s.pop_back();
      if (s.back() == '.') s.pop_back();
    }
  }
  return s;
}

std::optional<double> ParseNumberText(std::string_view s, bool date1904) {
  std::string_view t = Trimmed(s);
  if (t.empty()) return std::nullopt;
  bool negative = false, percent = false;
  std::string clean;
  std::string_view body = t;
  if (body.size() >= 2 && body.front() == '(' && body.back() == ')') {
    negative = true;
    body = body.substr(1, body.size() - 2);
  }
  if (!body.empty() && body.back() == '%') {
    percent = true;
    body.remove_suffix(1);
  }
  if (!body.empty() && (body.front() == '$')) body.remove_prefix(1);
  if (!body.empty() && (body.front() == '-' || body.front() == '+')) {
    if (body.front() == '-') negative = !negative;
    body.remove_prefix(1);
    if (!body.empty() && body.front() == '$') body.remove_prefix(1);
  }
  // Thousands separators only between digit groups of three.
  bool ok = !body.empty();
  size_t digitsSinceComma = 0;
  bool sawComma = false, sawPoint = false, sawExp = false;
  for (size_t i = 0; i < body.size() && ok; ++i) {
    char c = body[i];
    if (c >= '0' && c <= '9') {
      clean += c;
      ++digitsSinceComma;
    } else if (c == ',' && !sawPoint && !sawExp && i > 0) {
      if (sawComma && digitsSinceComma != 3) ok = false;
      sawComma = true;
      digitsSinceComma = 0;
    } else if (c == '.' && !sawPoint && !sawExp) {
      if (sawComma && digitsSinceComma != 3) ok = false;
      sawPoint = true;
      clean += c;
    } else if ((c == 'E' || c == 'e') && !sawExp && !clean.empty()) {
      if (sawComma && !sawPoint && digitsSinceComma != 3) ok = false;
      sawExp = true;
      clean += 'e';
      if (i + 1 < body.size() && (body[i + 1] == '+' || body[i + 1] == '-')) clean += body[++i];
    } else {
      ok = false;
    }
  }
  if (ok && sawComma && !sawPoint && !sawExp && digitsSinceComma != 3) ok = false;
  if (ok && !clean.empty() && clean != ".") {
    double v = 0;
    auto r = std::from_chars(clean.data(), clean.data() + clean.size(), v);
    if (r.ec == std::errc() && r.ptr == clean.data() + clean.size()) {
      if (percent) v /= 100;
      return negative ? -v : v;
    }
  }
  if (auto d = ParseDate(t, date1904)) return d;
  if (auto tm = ParseTime(t)) return tm;
  return std::nullopt;
}

std::optional<double> ToNumber(const Value& v, Err* err, bool date1904) {
  switch (v.kind) {
    case Value::Kind::Number:
    case Value::Kind::Bool:
      return v.num;
    case Value::Kind::Blank:
    case Value::Kind::Missing:
      return 0.0;
    case Value::Kind::Text:
      if (auto d = ParseNumberText(v.str, date1904)) return d;
      *err = Err::Value;
      return std::nullopt;
    case Value::Kind::Error:
      *err = v.err;
      return std::nullopt;
    default:
      *err = Err::Value;
      return std::nullopt;
  }
}

std::optional<std::string> ToText(const Value& v, Err* err) {
  switch (v.kind) {
    case Value::Kind::Number:
      return NumberText(v.num);
    case Value::Kind::Bool:
      return std::string(v.num != 0 ? "TRUE" : "FALSE");
    case Value::Kind::Blank:
    case Value::Kind::Missing:
      return std::string();
    case Value::Kind::Text:
      return v.str;
    case Value::Kind::Error:
      *err = v.err;
      return std::nullopt;
    default:
      *err = Err::Value;
      return std::nullopt;
  }
}

std::optional<bool> ToBool(const Value& v, Err* err) {
  switch (v.kind) {
    case Value::Kind::Number:
    case Value::Kind::Bool:
      return v.num != 0;
    case Value::Kind::Blank:
    case Value::Kind::Missing:
      return false;
    case Value::Kind::Text:
      if (CompareTextCaseless(v.str, "TRUE") == 0) return true;
      if (CompareTextCaseless(v.str, "FALSE") == 0) return false;
      *err = Err::Value;
      return std::nullopt;
    case Value::Kind::Error:
      *err = v.err;
      return std::nullopt;
    default:
      *err = Err::Value;
      return std::nullopt;
  }
}

std::u32string Utf8ToU32(std::string_view s) {
  std::u32string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    char32_t cp;
    size_t n;
    if (c < 0x80) {
      cp = c, n = 1;
    } else if ((c >> 5) == 6) {
      cp = c & 0x1F, n = 2;
    } else if ((c >> 4) == 14) {
      cp = c & 0x0F, n = 3;
    } else if ((c >> 3) == 30) {
      cp = c & 0x07, n = 4;
    } else {
      out += 0xFFFD;
      ++i;
      continue;
    }
    if (i + n > s.size()) {
      out += 0xFFFD;
      break;
    }
    for (size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    out += cp;
    i += n;
  }
  return out;
}

std::string U32ToUtf8(std::u32string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char32_t c : s) {
    if (c < 0x80) {
      out += char(c);
    } else if (c < 0x800) {
      out += char(0xC0 | (c >> 6));
      out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += char(0xE0 | (c >> 12));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    } else {
      out += char(0xF0 | (c >> 18));
      out += char(0x80 | ((c >> 12) & 0x3F));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::string UpperUtf8(std::string_view s) {
  std::u32string u = Utf8ToU32(s);
  for (char32_t& c : u) c = FoldCase(c);
  return U32ToUtf8(u);
}

std::string LowerUtf8(std::string_view s) {
  std::u32string u = Utf8ToU32(s);
  for (char32_t& c : u) c = LowerCase(c);
  return U32ToUtf8(u);
}

int CompareTextCaseless(std::string_view a, std::string_view b) {
  // ASCII fast path.
  size_t i = 0;
  for (; i < a.size() && i < b.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 0x80 || y >= 0x80) break;
    if (x >= 'a' && x <= 'z') x -= 32;
    if (y >= 'a' && y <= 'z') y -= 32;
    if (x != y) return x < y ? -1 : 1;
  }
  if (i == a.size() || i == b.size()) {
    if (a.size() == b.size()) return 0;
    return i == a.size() ? -1 : 1;
  }
  std::u32string ua = Utf8ToU32(a.substr(i)), ub = Utf8ToU32(b.substr(i));
  for (size_t k = 0; k < ua.size() && k < ub.size(); ++k) {
    char32_t x = FoldCase(ua[k]), y = FoldCase(ub[k]);
    if (x != y) return x < y ? -1 : 1;
  }
  if (ua.size() == ub.size()) return 0;
  return ua.size() < ub.size() ? -1 : 1;
}

int CompareValues(const Value& a, const Value& b) {
  auto rank = [](const Value& v) {
    switch (v.kind) {
      case Value::Kind::Number:
        return 0;
      case Value::Kind::Text:
        return 1;
      case Value::Kind::Bool:
        return 2;
      default:
        return 3;
    }
  };
  Value x = a, y = b;
  // A blank takes the other side's kind: 0, "" or FALSE.
  if (x.IsBlank() && y.IsBlank()) return 0;
  if (x.IsBlank())
    x = y.IsText() ? Value::Text("") : y.IsBool() ? Value::Bool(false) : Value::Number(0);
  if (y.IsBlank())
    y = x.IsText() ? Value::Text("") : x.IsBool() ? Value::Bool(false) : Value::Number(0);
  int rx = rank(x), ry = rank(y);
  if (rx != ry) return rx < ry ? -1 : 1;
  if (x.IsText()) return CompareTextCaseless(x.str, y.str);
  double p = x.num, q = y.num;
  if (x.IsNumber() && p != q) {
    p = Round15(p);
    q = Round15(q);
  }
  return p < q ? -1 : p > q ? 1 : 0;
}

}  // namespace tally::sheet::formula
