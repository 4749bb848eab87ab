#include "spreadsheet/formula/number_format.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "automation/ascii_case.h"
#include "spreadsheet/formula/date_serial.h"
#include "spreadsheet/formula/value.h"

namespace tally::sheet::formula {
namespace {

struct Tok {
  enum class K : uint8_t { Lit, Digit, Point, Comma, Percent, Exp, Date, At, General };
  K k;
  std::string s;
};

struct Section {
  std::vector<Tok> toks;
  bool hasCond = false;
  std::string condOp;
  double condValue = 0;
  bool isDate = false;
};

bool IsDateLetter(char c) {
  c = char(c | 0x20);
  return c == 'y' || c == 'm' || c == 'd' || c == 'h' || c == 's' || c == 'e';
}

std::vector<std::string> SplitSections(std::string_view f) {
  std::vector<std::string> out(1);
  bool quoted = false;
  int bracket = 0;
  for (size_t i = 0; i < f.size(); ++i) {
    char c = f[i];
    if (quoted) {
      out.back() += c;
      if (c == '"') quoted = false;
      continue;
    }
    if (c == '"') quoted = true;
    if (c == '\\' && i + 1 < f.size()) {
      out.back() += c;
      out.back() += f[++i];
      continue;
    }
    if (c == '[') ++bracket;
    if (c == ']') --bracket;
    if (c == ';' && bracket == 0) {
      out.emplace_back();
      continue;
    }
    out.back() += c;
  }
  return out;
}

// UTF-8 length of the character at s[i].
size_t CharLen(std::string_view s, size_t i) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : 4;
  return std::min(n, s.size() - i);
}

Section ParseSection(std::string_view s) {
  Section sec;
  auto lit = [&](std::string t) {
    if (!sec.toks.empty() && sec.toks.back().k == Tok::K::Lit)
      sec.toks.back().s += t;
    else
      sec.toks.push_back({Tok::K::Lit, std::move(t)});
  };
  for (size_t i = 0; i < s.size();) {
    char c = s[i];
    if (c == '"') {
      size_t e = s.find('"', i + 1);
      if (e == std::string_view::npos) e = s.size();
      lit(std::string(s.substr(i + 1, e - i - 1)));
      i = e + 1;
      continue;
    }
    if (c == '\\' && i + 1 < s.size()) {
      size_t n = CharLen(s, i + 1);
      lit(std::string(s.substr(i + 1, n)));
      i += 1 + n;
      continue;
    }
    if (c == '_' && i + 1 < s.size()) {  // a blank as wide as the next character
      lit(" ");
      i += 1 + CharLen(s, i + 1);
      continue;
    }
    if (c == '*' && i + 1 < s.size()) {  // fill: nothing in a text
      i += 1 + CharLen(s, i + 1);
      continue;
    }
    if (c == '[') {
      size_t e = s.find(']', i);
      if (e == std::string_view::npos) e = s.size();
      std::string inner(s.substr(i + 1, e - i - 1));
      std::string low = Lowered(inner);
      if (!low.empty() && (low[0] == 'h' || low[0] == 'm' || low[0] == 's') &&
          low.find_first_not_of(low[0]) == std::string::npos) {
        sec.toks.push_back({Tok::K::Date, "[" + low + "]"});
        sec.isDate = true;
      } else if (!inner.empty() && (inner[0] == '<' || inner[0] == '>' || inner[0] == '=')) {
        size_t p = 1;
        if (p < inner.size() && (inner[p] == '=' || inner[p] == '>')) ++p;
        sec.hasCond = true;
        sec.condOp = inner.substr(0, p);
        sec.condValue = std::atof(inner.c_str() + p);
      } else if (inner.starts_with("$") && inner.find('-') != std::string::npos) {
        std::string sym = inner.substr(1, inner.find('-') - 1);
        if (!sym.empty()) lit(sym);
      }
      // colours, locales, [DBNum]: nothing shown
      i = e + 1;
      continue;
    }
    if (c == '0' || c == '#' || c == '?') {
      sec.toks.push_back({Tok::K::Digit, std::string(1, c)});
      ++i;
      continue;
    }
    if (c == '.') {
      sec.toks.push_back({Tok::K::Point, "."});
      ++i;
      continue;
    }
    if (c == ',') {
      sec.toks.push_back({Tok::K::Comma, ","});
      ++i;
      continue;
    }
    if (c == '%') {
      sec.toks.push_back({Tok::K::Percent, "%"});
      ++i;
      continue;
    }
    if (c == '@') {
      sec.toks.push_back({Tok::K::At, "@"});
      ++i;
      continue;
    }
    if ((c == 'E' || c == 'e') && i + 1 < s.size() && (s[i + 1] == '+' || s[i + 1] == '-')) {
      sec.toks.push_back({Tok::K::Exp, std::string(s.substr(i, 2))});
      i += 2;
      continue;
    }
    if (SameLetters(s.substr(i, 7), "General")) {
      sec.toks.push_back({Tok::K::General, ""});
      i += 7;
      continue;
    }
    if (SameLetters(s.substr(i, 5), "AM/PM")) {
      sec.toks.push_back({Tok::K::Date, "AM/PM"});
      sec.isDate = true;
      i += 5;
      continue;
    }
    if (SameLetters(s.substr(i, 3), "A/P")) {
      sec.toks.push_back({Tok::K::Date, "A/P"});
      sec.isDate = true;
      i += 3;
      continue;
    }
    if (s.substr(i, 13) == "上午/下午") {
      sec.toks.push_back({Tok::K::Date, "上午/下午"});
      sec.isDate = true;
      i += 13;
      continue;
    }
    if (IsDateLetter(c) || c == 'a' || c == 'A' || c == 'b' || c == 'B') {
      char low = char(c | 0x20);
      bool era = low == 'e';  // the year in full, whatever the count of letters
      if (era) low = 'y';
      if (low == 'b') low = 'y';  // Buddhist year: shown as the year here
      size_t e = i;
      while (e < s.size() && char(s[e] | 0x20) == char(c | 0x20)) ++e;
      if (low == 'a' && e - i < 3) {
        lit(std::string(s.substr(i, e - i)));
        i = e;
        continue;
      }
      sec.toks.push_back(
          {Tok::K::Date, std::string(era ? std::max<size_t>(e - i, 4) : e - i, low)});
      sec.isDate = true;
      i = e;
      continue;
    }
    size_t n = CharLen(s, i);
    lit(std::string(s.substr(i, n)));
    i += n;
  }
  // "m" right after hours or right before seconds means minutes.
  int lastTime = -1;
  for (size_t k = 0; k < sec.toks.size(); ++k) {
    Tok& t = sec.toks[k];
    if (t.k != Tok::K::Date) continue;
    char f = t.s[0] == '[' ? t.s[1] : t.s[0];
    if (f == 'm' && t.s[0] != '[') {
      bool minute = lastTime >= 0 && (sec.toks[size_t(lastTime)].s[0] == 'h' ||
                                      sec.toks[size_t(lastTime)].s == "[h]" ||
                                      sec.toks[size_t(lastTime)].s.starts_with("[h"));
      for (size_t j = k + 1; j < sec.toks.size() && !minute; ++j) {
        if (sec.toks[j].k != Tok::K::Date) continue;
        minute = sec.toks[j].s[0] == 's' || sec.toks[j].s.starts_with("[s");
        break;
      }
      if (minute) t.s = std::string(t.s.size(), 'M');  // M: minutes
    }
    if (f == 'h' || f == 'm' || f == 's' || f == 'y' || f == 'd' || f == 'M') lastTime = int(k);
  }
  return sec;
}

const char* const kMonths[] = {"January",   "February", "March",    "April",
                               "May",       "June",     "July",     "August",
                               "September", "October",  "November", "December"};
const char* const kDays[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                             "Thursday", "Friday", "Saturday"};
// Names of the zh-TW locale the reports are made in.
const char* const kDaysZh[] = {"日", "一", "二", "三", "四", "五", "六"};
const char* const kMonthsZh[] = {"一月", "二月", "三月", "四月", "五月",   "六月",
                                 "七月", "八月", "九月", "十月", "十一月", "十二月"};

std::string Pad(int64_t v, size_t width) {
  std::string s = std::to_string(v);
  while (s.size() < width) s.insert(s.begin(), '0');
  return s;
}

std::optional<std::string> FormatDate(double v, const Section& sec, bool date1904) {
  if (v < 0) return std::nullopt;
  // Fractional seconds shown: the decimals after "ss".
  int secDecimals = 0;
  for (size_t k = 0; k + 1 < sec.toks.size(); ++k) {
    if (sec.toks[k].k == Tok::K::Date && (sec.toks[k].s[0] == 's' || sec.toks[k].s == "[s]") &&
        sec.toks[k + 1].k == Tok::K::Point) {
      for (size_t j = k + 2;
           j < sec.toks.size() && sec.toks[j].k == Tok::K::Digit && sec.toks[j].s == "0"; ++j)
        ++secDecimals;
    }
  }
  double scale = std::pow(10.0, secDecimals);
  double totalUnits = std::round(v * 86400.0 * scale);  // in 1/scale seconds
  double days = std::floor(totalUnits / (86400.0 * scale));
  double inDay = totalUnits - days * 86400.0 * scale;
  int64_t secs = int64_t(std::floor(inDay / scale));
  double frac = inDay - double(secs) * scale;
  auto ymd = YmdFromSerial(days, date1904);
  if (!ymd) return std::nullopt;
  int h = int(secs / 3600), mi = int(secs / 60 % 60), s = int(secs % 60);
  bool ampm = false;
  for (const Tok& t : sec.toks)
    if (t.k == Tok::K::Date && (t.s == "AM/PM" || t.s == "A/P" || t.s == "上午/下午")) ampm = true;
  int wd = WeekdayOf(days, date1904);
  std::string out;
  for (size_t k = 0; k < sec.toks.size(); ++k) {
    const Tok& t = sec.toks[k];
    switch (t.k) {
      case Tok::K::Lit:
      case Tok::K::Comma:
      case Tok::K::Percent:
        out += t.s;
        break;
      case Tok::K::Point:
        if (secDecimals && k > 0 && sec.toks[k - 1].k == Tok::K::Date) {
          out += '.';
          out += Pad(int64_t(frac), size_t(secDecimals));
          while (k + 1 < sec.toks.size() && sec.toks[k + 1].k == Tok::K::Digit) ++k;
        } else {
          out += '.';
        }
        break;
      case Tok::K::Digit:
        out += t.s == "0" ? "0" : "";
        break;
      case Tok::K::Date: {
        const std::string& c = t.s;
        size_t n = c.size();
        if (c == "[h]" || c.starts_with("[h")) {
          out += Pad(int64_t(days) * 24 + h, c.size() - 2);
        } else if (c.starts_with("[m")) {
          out += Pad((int64_t(days) * 24 + h) * 60 + mi, c.size() - 2);
        } else if (c.starts_with("[s")) {
          out += Pad(((int64_t(days) * 24 + h) * 60 + mi) * 60 + s, c.size() - 2);
        } else if (c == "AM/PM") {
          out += h < 12 ? "上午" : "下午";
        } else if (c == "A/P") {
          out += h < 12 ? "A" : "P";
        } else if (c == "上午/下午") {
          out += h < 12 ? "上午" : "下午";
        } else if (c[0] == 'y') {
          out += n <= 2 ? Pad(ymd->year % 100, 2) : Pad(ymd->year, 4);
        } else if (c[0] == 'm') {
          if (n == 1)
            out += std::to_string(ymd->month);
          else if (n == 2)
            out += Pad(ymd->month, 2);
          else if (n == 3)
            out += std::to_string(ymd->month) + "月";
          else if (n == 5)
            out += std::string(kMonths[ymd->month - 1]).substr(0, 1);
          else
            out += kMonthsZh[ymd->month - 1];
        } else if (c[0] == 'd') {
          if (n == 1)
            out += std::to_string(ymd->day);
          else if (n == 2)
            out += Pad(ymd->day, 2);
          else if (n == 3)
            out += kDaysZh[wd];
          else
            out += std::string("星期") + kDaysZh[wd];
        } else if (c[0] == 'a') {
          out += n == 3 ? std::string(kDaysZh[wd]) : std::string("星期") + kDaysZh[wd];
        } else if (c[0] == 'h') {
          int hh = ampm ? (h % 12 == 0 ? 12 : h % 12) : h;
          out += n == 1 ? std::to_string(hh) : Pad(hh, 2);
        } else if (c[0] == 'M') {
          out += n == 1 ? std::to_string(mi) : Pad(mi, 2);
        } else if (c[0] == 's') {
          out += n == 1 ? std::to_string(s) : Pad(s, 2);
        }
        break;
      }
      default:
        break;
    }
  }
  return out;
}

std::string GroupThousands(const std::string& digits) {
  std::string out;
  int n = int(digits.size());
  for (int i = 0; i < n; ++i) {
    out += digits[size_t(i)];
    if ((n - i - 1) % 3 == 0 && i != n - 1) out += ',';
  }
  return out;
}

std::string FormatPlain(double v, const Section& sec) {
  // Layout of the section: integer placeholders, decimal placeholders, exponent.
  const auto& t = sec.toks;
  bool thousands = false, seenPoint = false, seenExp = false;
  int percents = 0, intCount = 0, decCount = 0, expDigits = 0;
  double scale = 1;
  std::string expSign;
  for (size_t k = 0; k < t.size(); ++k) {
    switch (t[k].k) {
      case Tok::K::Digit:
        if (seenExp)
          ++expDigits;
        else if (seenPoint)
          ++decCount;
        else
          ++intCount;
        break;
      case Tok::K::Point:
        if (!seenExp) seenPoint = true;
        break;
      case Tok::K::Comma: {
        bool digitBefore = k > 0 && t[k - 1].k == Tok::K::Digit;
        bool digitAfter = k + 1 < t.size() && t[k + 1].k == Tok::K::Digit;
        if (digitBefore && digitAfter && !seenPoint)
          thousands = true;
        else if (digitBefore || (k > 0 && t[k - 1].k == Tok::K::Comma))
          scale /= 1000;
        break;
      }
      case Tok::K::Percent:
        ++percents;
        break;
      case Tok::K::Exp:
        seenExp = true;
        expSign = t[k].s.substr(1);
        break;
      default:
        break;
    }
  }
  double x = std::fabs(v) * scale * std::pow(100.0, percents);
  int exponent = 0;
  if (seenExp) {
    if (x != 0) {
      exponent = int(std::floor(std::log10(x)));
      if (intCount > 1)
        exponent -= (exponent % intCount + intCount) % intCount;
      else
        exponent -= intCount - 1;
      x /= std::pow(10.0, exponent);
    }
  }
  // Digits of the rounded value.
  char buf[400];
  std::snprintf(buf, sizeof buf, "%.*f", decCount, Round15(x) + 0.0);
  // Half away from zero on the decimal written value.
  {
    double p = std::pow(10.0, decCount);
    double r = std::round(Round15(x * p)) / p;
    std::snprintf(buf, sizeof buf, "%.*f", decCount, r);
  }
  std::string num(buf);
  std::string intDigits = num.substr(0, num.find('.'));
  std::string decDigits = decCount ? num.substr(num.find('.') + 1) : "";
  if (seenExp && intDigits.size() > size_t(std::max(intCount, 1))) {  // 9.99 rounded to 10.0
    x /= 10;
    ++exponent;
    std::snprintf(buf, sizeof buf, "%.*f", decCount, x);
    num = buf;
    intDigits = num.substr(0, num.find('.'));
    decDigits = decCount ? num.substr(num.find('.') + 1) : "";
  }
  if (intDigits == "0") intDigits.clear();
  // Integer placeholders from the right.
  std::vector<std::string> intOut(static_cast<size_t>(intCount));
  {
    int di = int(intDigits.size()) - 1;
    int placeholder = intCount - 1;
    size_t pi = 0;
    std::vector<size_t> positions;
    for (size_t k = 0; k < t.size(); ++k) {
      if (t[k].k == Tok::K::Point || t[k].k == Tok::K::Exp) break;
      if (t[k].k == Tok::K::Digit) positions.push_back(k);
    }
    (void)pi;
    for (int p = placeholder; p >= 0; --p) {
      const std::string& ph = t[positions[size_t(p)]].s;
      std::string cell;
      if (di >= 0) {
        cell = intDigits[size_t(di--)];
      } else if (ph == "0") {
        cell = "0";
      } else if (ph == "?") {
        cell = " ";
      }
      if (p == 0 && di >= 0) cell = intDigits.substr(0, size_t(di + 1)) + cell;
      intOut[size_t(p)] = cell;
    }
  }
  std::string intText;
  for (const std::string& s : intOut) intText += s;
  if (thousands) {
    size_t lead = intText.find_first_not_of(' ');
    std::string digits = lead == std::string::npos ? "" : intText.substr(lead);
    intText =
        (lead == std::string::npos ? intText : intText.substr(0, lead)) + GroupThousands(digits);
  }
  // Decimal placeholders: trailing zeros go where the placeholder is # or ?.
  std::string decText;
  {
    std::vector<std::string> ph;
    bool after = false;
    for (const Tok& k : t) {
      if (k.k == Tok::K::Exp) break;
      if (k.k == Tok::K::Point)
        after = true;
      else if (after && k.k == Tok::K::Digit)
        ph.push_back(k.s);
    }
    int keep = decCount;
    while (keep > 0 && decDigits[size_t(keep - 1)] == '0' && ph[size_t(keep - 1)] != "0") --keep;
    for (int i = 0; i < decCount; ++i) {
      if (i < keep)
        decText += decDigits[size_t(i)];
      else if (ph[size_t(i)] == "?")
        decText += ' ';
    }
  }
  std::string out;
  bool intDone = false, pointDone = false;
  for (size_t k = 0; k < t.size(); ++k) {
    switch (t[k].k) {
      case Tok::K::Lit:
        out += t[k].s;
        break;
      case Tok::K::Digit:
        if (!intDone && !pointDone) {
          out += intText;
          intDone = true;
          while (k + 1 < t.size() && (t[k + 1].k == Tok::K::Digit || t[k + 1].k == Tok::K::Comma))
            ++k;
        }
        break;
      case Tok::K::Point:
        if (!intDone) {
          out += intText;
          intDone = true;
        }
        out += '.';
        out += decText;
        pointDone = true;
        while (k + 1 < t.size() && t[k + 1].k == Tok::K::Digit) ++k;
        break;
      case Tok::K::Percent:
        out += '%';
        break;
      case Tok::K::Exp: {
        out += 'E';
        if (exponent < 0)
          out += '-';
        else if (expSign == "+")
          out += '+';
        out += Pad(std::abs(exponent), size_t(std::max(expDigits, 1)));
        while (k + 1 < t.size() && t[k + 1].k == Tok::K::Digit) ++k;
        break;
      }
      case Tok::K::General:
        out += NumberText(std::fabs(v));
        break;
      default:
        break;
    }
  }
  return out;
}

// "# ?/?", "# ??/??", "?/?": a whole part (when the section has one) and the closest
// fraction whose denominator has no more digits than its placeholders.
std::optional<std::string> FormatFraction(double v, const Section& sec) {
  const auto& t = sec.toks;
  size_t slash = t.size();
  for (size_t k = 0; k < t.size(); ++k)
    if (t[k].k == Tok::K::Lit && t[k].s == "/") slash = k;
  if (slash == t.size() || slash == 0 || slash + 1 >= t.size()) return std::nullopt;
  size_t numFirst = slash;
  while (numFirst > 0 && t[numFirst - 1].k == Tok::K::Digit) --numFirst;
  size_t denLast = slash + 1;
  while (denLast < t.size() && t[denLast].k == Tok::K::Digit) ++denLast;
  size_t numCount = slash - numFirst, denCount = denLast - slash - 1;
  if (!numCount || !denCount) return std::nullopt;
  size_t intLast = numFirst;  // whole-part placeholders end before the literal before numFirst
  while (intLast > 0 && t[intLast - 1].k != Tok::K::Digit) --intLast;
  size_t intFirst = intLast;
  while (intFirst > 0 && t[intFirst - 1].k == Tok::K::Digit) --intFirst;
  bool whole = intLast > intFirst;
  double x = std::fabs(v);
  double ip = whole ? std::floor(x) : 0, frac = x - ip;
  int64_t maxDen = int64_t(std::pow(10.0, double(denCount))) - 1;
  int64_t bestN = 0, bestD = 1;
  double bestErr = 2;
  for (int64_t d = 1; d <= maxDen; ++d) {
    int64_t n = std::llround(frac * double(d));
    double err = std::fabs(frac - double(n) / double(d));
    if (err < bestErr - 1e-12) {
      bestErr = err, bestN = n, bestD = d;
    }
  }
  if (whole && bestN == bestD) {
    ip += 1;
    bestN = 0;
  }
  auto pad = [](std::string s, size_t width, bool left) {
    while (s.size() < width) s = left ? " " + s : s + " ";
    return s;
  };
  std::string out = v < 0 ? "-" : "";
  for (size_t k = 0; k < t.size(); ++k) {
    if (whole && k == intFirst) {
      std::string digits = ip > 0 ? NumberText(ip) : "";
      size_t width = 0;
      for (size_t j = intFirst; j < intLast; ++j) width += t[j].s != "#";
      if (digits.empty() && t[intLast - 1].s == "0") digits = "0";
      out += pad(digits, width, true);
      k = intLast - 1;
    } else if (k == numFirst) {
      if (whole && bestN == 0) {
        out += std::string(numCount + 1 + denCount, ' ');
      } else {
        out += pad(std::to_string(bestN), numCount, true) + "/" +
               pad(std::to_string(bestD), denCount, false);
      }
      k = denLast - 1;
    } else if (t[k].k == Tok::K::Lit) {
      out += t[k].s;
    }
  }
  return out;
}

bool CondHolds(const Section& s, double v) {
  const std::string& op = s.condOp;
  double c = s.condValue;
  if (op == "<") return v < c;
  if (op == "<=") return v <= c;
  if (op == ">") return v > c;
  if (op == ">=") return v >= c;
  if (op == "<>") return v != c;
  return v == c;
}

}  // namespace

std::optional<std::string> FormatNumber(double v, std::string_view format, bool date1904) {
  std::vector<std::string> parts = SplitSections(format);
  std::vector<Section> secs;
  for (const std::string& p : parts) secs.push_back(ParseSection(p));
  const Section* chosen = &secs[0];
  bool signed_ = true;  // the section shows the minus sign itself
  if (secs[0].hasCond || (secs.size() > 1 && secs[1].hasCond)) {
    if (CondHolds(secs[0], v)) {
      chosen = &secs[0];
    } else if (secs.size() > 1 && (!secs[1].hasCond || CondHolds(secs[1], v))) {
      chosen = &secs[1];
    } else if (secs.size() > 2) {
      chosen = &secs[2];
    }
    signed_ = !(chosen != &secs[0] && v < 0 && !chosen->hasCond);
    if (chosen->hasCond && v < 0 && chosen->condOp[0] == '<' && chosen->condValue <= 0)
      signed_ = false;
  } else if (v < 0 && secs.size() >= 2) {
    chosen = &secs[1];
    signed_ = false;
  } else if (v == 0 && secs.size() >= 3) {
    chosen = &secs[2];
  }
  bool empty = true;
  for (const Tok& t : chosen->toks)
    if (t.k != Tok::K::Lit || !t.s.empty()) empty = false;
  if (empty && parts.size() > 1) return std::string();
  if (chosen->toks.empty()) return std::string();
  bool general = chosen->toks.size() == 1 && chosen->toks[0].k == Tok::K::General;
  if (general) return NumberText(v);
  if (chosen->isDate) return FormatDate(v, *chosen, date1904);
  bool hasDigits = false;
  for (const Tok& t : chosen->toks)
    if (t.k == Tok::K::Digit || t.k == Tok::K::General) hasDigits = true;
  std::string body;
  if (hasDigits) {
    if (auto f = FormatFraction(signed_ ? v : std::fabs(v), *chosen)) return *f;
    body = FormatPlain(v, *chosen);
  } else {
    for (const Tok& t : chosen->toks)
      if (t.k == Tok::K::Lit || t.k == Tok::K::Percent || t.k == Tok::K::Comma) body += t.s;
  }
  if (v < 0 && signed_ && hasDigits) {
    // No minus sign when the value rounds to zero in this format.
    bool nonzero = body.find_first_of("123456789") != std::string::npos;
    if (nonzero) body = "-" + body;
  }
  return body;
}

std::string FormatTextValue(const std::string& text, std::string_view format) {
  std::vector<std::string> parts = SplitSections(format);
  const std::string* textSection = nullptr;
  if (parts.size() >= 4)
    textSection = &parts[3];
  else
    for (const std::string& p : parts)
      if (p.find('@') != std::string::npos) textSection = &p;
  if (!textSection) return text;
  Section s = ParseSection(*textSection);
  std::string out;
  for (const Tok& t : s.toks) {
    if (t.k == Tok::K::At)
      out += text;
    else if (t.k == Tok::K::Lit)
      out += t.s;
  }
  return out;
}

}  // namespace tally::sheet::formula
