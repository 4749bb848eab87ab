#pragma once
// The values a formula computes with, as spreadsheet programs have them: numbers, texts,
// booleans, error values, blanks, arrays and references, with their conversion rules.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tally::sheet::formula {

// Error values; the numbers are their BIFF codes.
enum class Err : uint8_t {
  Null = 0x00,
  Div0 = 0x07,
  Value = 0x0F,
  Ref = 0x17,
  Name = 0x1D,
  Num = 0x24,
  NA = 0x2A
};

std::string_view ErrText(Err e);                     // "#DIV/0!"
std::optional<Err> ErrFromText(std::string_view s);  // letter case ignored

// A rectangle of one sheet (0-based index into the book's sheets), rows and columns 1-based.
struct Area3 {
  int32_t sheet = 0;
  int32_t r1 = 0, c1 = 0, r2 = 0, c2 = 0;
  int64_t Cells() const { return int64_t(r2 - r1 + 1) * (c2 - c1 + 1); }
};

struct Value;
struct ArrayData {
  int32_t rows = 0, cols = 0;
  std::vector<Value> cells;  // row by row
};

struct Value {
  enum class Kind : uint8_t { Blank, Number, Text, Bool, Error, Array, Ref, Missing };
  Kind kind = Kind::Blank;
  Err err = Err::Value;
  double num = 0;  // Number; Bool as 0 / 1
  std::string str;
  std::shared_ptr<const ArrayData> arr;
  std::vector<Area3> areas;  // Ref: one area, or several for a union

  static Value Number(double d);
  static Value Text(std::string s);
  static Value Bool(bool b);
  static Value Error(Err e);
  static Value Ref(Area3 a);
  static Value Missing();
  static Value Array(ArrayData a);

  bool IsError() const { return kind == Kind::Error; }
  bool IsNumber() const { return kind == Kind::Number; }
  bool IsText() const { return kind == Kind::Text; }
  bool IsBool() const { return kind == Kind::Bool; }
  bool IsBlank() const { return kind == Kind::Blank; }
  bool IsRef() const { return kind == Kind::Ref; }
  bool IsArray() const { return kind == Kind::Array; }
  // Element (r, c) of an array, or the value itself for a scalar (arrays of one row or
  // column repeat along the other direction, as spreadsheets broadcast them).
  const Value& At(int32_t r, int32_t c) const;
  int32_t Rows() const { return kind == Kind::Array ? arr->rows : 1; }
  int32_t Cols() const { return kind == Kind::Array ? arr->cols : 1; }
};

// Conversions of a scalar (never a reference or array) the way arithmetic does them: texts
// that read as numbers, dates or times convert, booleans are 0 / 1, blank is 0; otherwise
// #VALUE!. The error is returned in `err` and the result is nullopt.
std::optional<double> ToNumber(const Value& v, Err* err, bool date1904 = false);
// Text of a scalar as "&" and text functions see it: numbers in General format with up to
// 15 significant digits, TRUE / FALSE, blank as "".
std::optional<std::string> ToText(const Value& v, Err* err);
std::optional<bool> ToBool(const Value& v, Err* err);

// A number as General shows it in a cell wide enough: 15 significant digits, no trailing
// zeros, exponent form for very large or small magnitudes.
std::string NumberText(double d);
// Rounds to 15 significant digits, as results are held.
double Round15(double d);
// A text that reads as a number ("12", " 1.5E3 ", "50%", "1,234", "(2)"), a date or a time.
std::optional<double> ParseNumberText(std::string_view s, bool date1904);

// Comparison order of spreadsheets: numbers < texts < FALSE < TRUE, texts without regard to
// letter case; blank compares as 0, "" or FALSE according to the other side. -1, 0, 1.
int CompareValues(const Value& a, const Value& b);
// Letter-case-blind comparison of texts (ASCII and the Latin letters of UTF-8).
int CompareTextCaseless(std::string_view a, std::string_view b);

// UTF-8 helpers for text functions: code points, and the byte-counting width where each
// character outside ASCII counts 2 (double-byte text).
std::u32string Utf8ToU32(std::string_view s);
std::string U32ToUtf8(std::u32string_view s);
std::string UpperUtf8(std::string_view s);
std::string LowerUtf8(std::string_view s);

}  // namespace tally::sheet::formula
