// Text functions.
#include <cmath>

#include "spreadsheet/formula/fn_impl.h"
#include "spreadsheet/formula/number_format.h"

namespace tally::sheet::formula::fn {
namespace {

// Characters counted as the byte-counting functions count them: two for each character
// outside ASCII (double-byte text), one otherwise.
size_t ByteWidth(char32_t c) {
  return c < 0x80 ? 1 : 2;
}

std::optional<int64_t> Count(CallContext& cx, std::span<const Value> a, size_t i, int64_t fallback,
                             Value* err) {
  if (i >= a.size() || a[i].kind == Value::Kind::Missing) return fallback;
  auto n = IntArg(cx, a[i], err);
  if (n && *n < 0) {
    *err = Value::Error(Err::Value);
    return std::nullopt;
  }
  return n;
}

// Position of `needle` in `hay` from code point `start` (0-based), case-blind or not, with
// wildcards for SEARCH; npos when absent.
size_t FindIn(const std::u32string& hay, const std::u32string& needle, size_t start, bool search) {
  if (needle.empty()) return start <= hay.size() ? start : std::u32string::npos;
  if (!search) {
    size_t p = hay.find(needle, start);
    return p;
  }
  std::string n = U32ToUtf8(needle);
  bool wild = n.find_first_of("*?~") != std::string::npos;
  for (size_t i = start; i < hay.size(); ++i) {
    if (!wild) {
      if (i + needle.size() > hay.size()) break;
      if (CompareTextCaseless(U32ToUtf8(hay.substr(i, needle.size())), n) == 0) return i;
      continue;
    }
    for (size_t len = 0; i + len <= hay.size(); ++len)
      if (WildcardMatch(n, U32ToUtf8(hay.substr(i, len)))) return i;
  }
  return std::u32string::npos;
}

Value FindImpl(CallContext& cx, std::span<const Value> a, bool search) {
  TALLY_TEXT(needle, a[0]);
  TALLY_TEXT(hay, a[1]);
  Value err;
  auto start = NumArgOr(cx, a, 2, 1, &err);
  if (!start) return err;
  std::u32string h = Utf8ToU32(hay), n = Utf8ToU32(needle);
  int64_t s = Whole(*start);
  if (s < 1 || size_t(s) > h.size() + (n.empty() ? 1 : 0)) return Value::Error(Err::Value);
  size_t p = FindIn(h, n, size_t(s - 1), search);
  if (p == std::u32string::npos) return Value::Error(Err::Value);
  return Value::Number(double(p + 1));
}

// Byte-counted positions to code point positions: a double-byte character cut in half is
// left out.
std::string SliceBytes(const std::u32string& u, int64_t fromByte, int64_t countBytes) {
  std::u32string out;
  int64_t pos = 0;
  for (char32_t c : u) {
    int64_t w = int64_t(ByteWidth(c));
    if (pos >= fromByte && pos + w <= fromByte + countBytes)
      out += c;
    else if (pos < fromByte && pos + w > fromByte && pos + w <= fromByte + countBytes)
      out += U' ';
    pos += w;
  }
  return U32ToUtf8(out);
}

}  // namespace

TALLY_FN(Text) {
  Value v = Scalar(cx, a[0]);
  if (v.IsError()) return v;
  TALLY_TEXT(format, a[1]);
  std::optional<double> d;
  if (v.IsNumber() || v.IsBool())
    d = v.num;
  else if (v.IsBlank())
    d = 0;
  else if (v.IsText())
    d = ParseNumberText(v.str, cx.date1904);
  if (!d) return Value::Text(FormatTextValue(v.str, format));
  if (v.IsBool()) return Value::Text(v.num ? "TRUE" : "FALSE");
  auto s = FormatNumber(*d, format, cx.date1904);
  if (!s) return Value::Error(Err::Value);
  return Value::Text(std::move(*s));
}

TALLY_FN(Left) {
  TALLY_TEXT(s, a[0]);
  Value err;
  auto n = Count(cx, a, 1, 1, &err);
  if (!n) return err;
  std::u32string u = Utf8ToU32(s);
  return Value::Text(U32ToUtf8(u.substr(0, size_t(std::min<int64_t>(*n, int64_t(u.size()))))));
}

TALLY_FN(Right) {
  TALLY_TEXT(s, a[0]);
  Value err;
  auto n = Count(cx, a, 1, 1, &err);
  if (!n) return err;
  std::u32string u = Utf8ToU32(s);
  size_t k = size_t(std::min<int64_t>(*n, int64_t(u.size())));
  return Value::Text(U32ToUtf8(u.substr(u.size() - k)));
}

TALLY_FN(Mid) {
  TALLY_TEXT(s, a[0]);
  TALLY_NUM(start, a[1]);
  TALLY_NUM(n, a[2]);
  if (start < 1 || n < 0) return Value::Error(Err::Value);
  std::u32string u = Utf8ToU32(s);
  size_t from = size_t(Whole(std::min(start, 1e15))) - 1;
  if (from >= u.size()) return Value::Text("");
  return Value::Text(U32ToUtf8(u.substr(from, size_t(Whole(std::min(n, 1e9))))));
}

TALLY_FN(Len) {
  TALLY_TEXT(s, a[0]);
  return Value::Number(double(Utf8ToU32(s).size()));
}

TALLY_FN(LenB) {
  TALLY_TEXT(s, a[0]);
  size_t n = 0;
  for (char32_t c : Utf8ToU32(s)) n += ByteWidth(c);
  return Value::Number(double(n));
}

TALLY_FN(LeftB) {
  TALLY_TEXT(s, a[0]);
  Value err;
  auto n = Count(cx, a, 1, 1, &err);
  if (!n) return err;
  return Value::Text(SliceBytes(Utf8ToU32(s), 0, *n));
}

TALLY_FN(RightB) {
  TALLY_TEXT(s, a[0]);
  Value err;
  auto n = Count(cx, a, 1, 1, &err);
  if (!n) return err;
  std::u32string u = Utf8ToU32(s);
  int64_t total = 0;
  for (char32_t c : u) total += int64_t(ByteWidth(c));
  int64_t k = std::min(*n, total);
  return Value::Text(SliceBytes(u, total - k, k));
}

TALLY_FN(MidB) {
  TALLY_TEXT(s, a[0]);
  TALLY_NUM(start, a[1]);
  TALLY_NUM(n, a[2]);
  if (start < 1 || n < 0) return Value::Error(Err::Value);
  return Value::Text(SliceBytes(Utf8ToU32(s), Whole(start) - 1, Whole(n)));
}

TALLY_FN(Find) {
  return FindImpl(cx, a, false);
}
TALLY_FN(Search) {
  return FindImpl(cx, a, true);
}

TALLY_FN(Substitute) {
  TALLY_TEXT(s, a[0]);
  TALLY_TEXT(from, a[1]);
  TALLY_TEXT(to, a[2]);
  int64_t which = 0;
  if (a.size() > 3) {
    Value err;
    auto w = IntArg(cx, a[3], &err);
    if (!w) return err;
    if (*w < 1) return Value::Error(Err::Value);
    which = *w;
  }
  if (from.empty()) return Value::Text(s);
  std::string out;
  size_t pos = 0;
  int64_t n = 0;
  for (size_t p; (p = s.find(from, pos)) != std::string::npos;) {
    ++n;
    out.append(s, pos, p - pos);
    out += (which == 0 || n == which) ? to : from;
    pos = p + from.size();
  }
  out.append(s, pos);
  return Value::Text(out);
}

TALLY_FN(Replace) {
  TALLY_TEXT(s, a[0]);
  TALLY_NUM(start, a[1]);
  TALLY_NUM(n, a[2]);
  TALLY_TEXT(with, a[3]);
  if (start < 1 || n < 0) return Value::Error(Err::Value);
  std::u32string u = Utf8ToU32(s);
  size_t from = std::min(size_t(Whole(std::min(start, 1e15))) - 1, u.size());
  size_t count = std::min(size_t(Whole(std::min(n, 1e15))), u.size() - from);
  u.replace(from, count, Utf8ToU32(with));
  return Value::Text(U32ToUtf8(u));
}

TALLY_FN(Trim) {
  TALLY_TEXT(s, a[0]);
  std::string out;
  bool space = false;
  for (char c : s) {
    if (c == ' ') {
      space = !out.empty();
      continue;
    }
    if (space) out += ' ';
    space = false;
    out += c;
  }
  return Value::Text(out);
}

TALLY_FN(Clean) {
  TALLY_TEXT(s, a[0]);
  std::string out;
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 32) out += c;
  return Value::Text(out);
}

TALLY_FN(Upper) {
  TALLY_TEXT(s, a[0]);
  return Value::Text(UpperUtf8(s));
}

TALLY_FN(Lower) {
  TALLY_TEXT(s, a[0]);
  return Value::Text(LowerUtf8(s));
}

TALLY_FN(Proper) {
  TALLY_TEXT(s, a[0]);
  std::u32string u = Utf8ToU32(LowerUtf8(s));
  bool start = true;
  for (char32_t& c : u) {
    std::string one = U32ToUtf8(std::u32string(1, c));
    bool letter = UpperUtf8(one) != LowerUtf8(one);
    if (letter && start) c = Utf8ToU32(UpperUtf8(one))[0];
    start = !letter;
  }
  return Value::Text(U32ToUtf8(u));
}

TALLY_FN(Concatenate) {
  std::string out;
  for (const Value& v : a) {
    TALLY_TEXT(s, v);
    out += s;
  }
  return Value::Text(out);
}

namespace {
// Texts of every argument, areas and arrays element by element.
Value Pieces(CallContext& cx, std::span<const Value> a, std::vector<std::string>& out) {
  for (const Value& v : a) {
    if (v.IsRef() || v.IsArray()) {
      Value err;
      ForEachValue(cx, v, true, [&](int32_t, int32_t, const Value& x) {
        Err e = Err::Value;
        auto t = ToText(x, &e);
        if (!t && err.IsBlank()) err = Value::Error(e);
        if (t) out.push_back(*t);
      });
      if (err.IsError()) return err;
      continue;
    }
    TALLY_TEXT(s, v);
    out.push_back(s);
  }
  return Value();
}
}  // namespace

TALLY_FN(Concat) {
  std::vector<std::string> p;
  if (Value e = Pieces(cx, a, p); e.IsError()) return e;
  std::string out;
  for (const std::string& s : p) out += s;
  return Value::Text(out);
}

TALLY_FN(TextJoin) {
  TALLY_TEXT(sep, a[0]);
  Value err;
  auto skip = BoolArg(cx, a[1], &err);
  if (!skip) return err;
  std::vector<std::string> p;
  if (Value e = Pieces(cx, a.subspan(2), p); e.IsError()) return e;
  std::string out;
  bool first = true;
  for (const std::string& s : p) {
    if (*skip && s.empty()) continue;
    if (!first) out += sep;
    out += s;
    first = false;
  }
  return Value::Text(out);
}

TALLY_FN(Rept) {
  TALLY_TEXT(s, a[0]);
  TALLY_NUM(n, a[1]);
  if (n < 0 || n > 32767 || s.size() * size_t(Whole(n)) > 32767) return Value::Error(Err::Value);
  std::string out;
  for (int64_t i = 0; i < Whole(n); ++i) out += s;
  return Value::Text(out);
}

TALLY_FN(ValueFn) {
  Value v = Scalar(cx, a[0]);
  if (v.IsNumber()) return v;
  if (v.IsBlank()) return Value::Number(0);
  if (v.IsError()) return v;
  if (v.IsBool()) return Value::Error(Err::Value);
  auto d = ParseNumberText(v.str, cx.date1904);
  if (!d) return Value::Error(Err::Value);
  return Value::Number(*d);
}

TALLY_FN(NumberValue) {
  TALLY_TEXT(s, a[0]);
  std::string dec = ".", group = ",";
  if (a.size() > 1 && a[1].kind != Value::Kind::Missing) {
    TALLY_TEXT(d, a[1]);
    if (d.empty()) return Value::Error(Err::Value);
    dec = d.substr(0, 1);
  }
  if (a.size() > 2 && a[2].kind != Value::Kind::Missing) {
    TALLY_TEXT(g, a[2]);
    group = g.substr(0, 1);
  }
  std::string clean;
  bool point = false;
  for (char c : s) {
    if (c == ' ') continue;
    if (!group.empty() && c == group[0] && !point) continue;
    if (c == dec[0]) {
      if (point) return Value::Error(Err::Value);
      point = true;
      clean += '.';
      continue;
    }
    clean += c;
  }
  if (clean.empty()) return Value::Number(0);
  auto d = ParseNumberText(clean, false);
  if (!d) return Value::Error(Err::Value);
  return Value::Number(*d);
}

TALLY_FN(Fixed) {
  TALLY_NUM(x, a[0]);
  Value err;
  auto dec = NumArgOr(cx, a, 1, 2, &err);
  if (!dec) return err;
  bool noCommas = false;
  if (a.size() > 2 && a[2].kind != Value::Kind::Missing) {
    auto b = BoolArg(cx, a[2], &err);
    if (!b) return err;
    noCommas = *b;
  }
  int d = int(std::clamp<int64_t>(Whole(*dec), -1000, 1000));
  if (d > 127) return Value::Error(Err::Value);
  std::string fmt = noCommas ? "0" : "#,##0";
  double shown = x;
  if (d > 0) fmt += "." + std::string(size_t(d), '0');
  if (d < 0) {
    double p = std::pow(10.0, -d);
    shown = std::round(Round15(x / p)) * p;
  }
  auto s = FormatNumber(shown, fmt, false);
  return s ? Value::Text(*s) : Value::Error(Err::Value);
}

TALLY_FN(Char) {
  TALLY_NUM(n, a[0]);
  int64_t c = Whole(n);
  if (c < 1 || c > 255) return Value::Error(Err::Value);
  // Code page 1252 above 127, as the Western spreadsheets map it.
  static const char32_t kHigh[32] = {0x20AC, 0x81,   0x201A, 0x192,  0x201E, 0x2026, 0x2020, 0x2021,
                                     0x2C6,  0x2030, 0x160,  0x2039, 0x152,  0x8D,   0x17D,  0x8F,
                                     0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                     0x2DC,  0x2122, 0x161,  0x203A, 0x153,  0x9D,   0x17E,  0x178};
  char32_t u = c >= 128 && c < 160 ? kHigh[c - 128] : char32_t(c);
  return Value::Text(U32ToUtf8(std::u32string(1, u)));
}

TALLY_FN(Code) {
  TALLY_TEXT(s, a[0]);
  if (s.empty()) return Value::Error(Err::Value);
  char32_t c = Utf8ToU32(s)[0];
  return Value::Number(double(c));
}

TALLY_FN(Exact) {
  TALLY_TEXT(x, a[0]);
  TALLY_TEXT(y, a[1]);
  return Value::Bool(x == y);
}

TALLY_FN(T) {
  Value v = Scalar(cx, a[0]);
  if (v.IsError()) return v;
  return Value::Text(v.IsText() ? v.str : "");
}

TALLY_FN(N) {
  Value v = Scalar(cx, a[0]);
  if (v.IsError()) return v;
  return Value::Number(v.IsNumber() || v.IsBool() ? v.num : 0);
}

}  // namespace tally::sheet::formula::fn
