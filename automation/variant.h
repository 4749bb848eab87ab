#pragma once
// The automation value: what cells, fields and late-bound arguments carry.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

namespace tally {

class Object;

// An automation date: days since 1899-12-30, the time of day as the fraction.
struct Date {
  double serial = 0.0;
  friend bool operator==(const Date&, const Date&) = default;
};

struct Empty {
  friend bool operator==(const Empty&, const Empty&) = default;
};
struct Null {
  friend bool operator==(const Null&, const Null&) = default;
};

class Variant {
 public:
  enum class Type { Empty, Null, Bool, Int16, Int32, Double, Date, Text, Object };

  Variant() = default;
  Variant(Null) : value_(Null{}) {}
  Variant(bool v) : value_(v) {}
  Variant(int16_t v) : value_(v) {}
  Variant(int32_t v) : value_(v) {}
  Variant(double v) : value_(v) {}
  Variant(Date v) : value_(v) {}
  Variant(std::string v) : value_(std::move(v)) {}
  Variant(std::string_view v) : value_(std::string(v)) {}
  Variant(const char* v) : value_(std::string(v)) {}
  Variant(std::shared_ptr<Object> v) : value_(std::move(v)) {}

  Type GetType() const { return static_cast<Type>(value_.index()); }
  bool IsEmpty() const { return GetType() == Type::Empty; }
  bool IsNull() const { return GetType() == Type::Null; }
  bool IsText() const { return GetType() == Type::Text; }
  bool IsNumeric() const;  // Bool, Int16, Int32, Double or Date

  // Conversions with the runtime's rules; failures throw Error (13 type mismatch, 6 overflow).
  std::string ToText() const;  // Empty and Null give ""; numbers in their shortest form
  double ToDouble() const;     // Empty gives 0; a numeric text is parsed
  int16_t ToInt16() const;     // rounds half to even; overflow above 32767
  int32_t ToInt32() const;
  bool ToBool() const;
  Date ToDate() const;
  std::shared_ptr<Object> ToObject() const;

  // Direct access; throws Error 13 when the type differs.
  const std::string& Text() const;
  double Double() const;

  friend bool operator==(const Variant&, const Variant&) = default;
  // Equal as stored rather than as compared: the same type and the same bits, so 0 and -0
  // or 8 and 8.0 differ. Hash agrees with it.
  bool Identical(const Variant& other) const;
  size_t Hash() const;

 private:
  std::variant<Empty, Null, bool, int16_t, int32_t, double, Date, std::string,
               std::shared_ptr<Object>>
      value_;
};

// True when the text reads as a number the way the runtime's IsNumeric sees it
// (blanks around, sign, decimals, exponent; not empty).
bool IsNumericText(std::string_view text);

// Leading and trailing blanks (spaces, tabs, ideographic space) removed.
std::string Trim(std::string_view text);

// Round half to even, as the runtime's integer conversions do.
double RoundHalfEven(double value);

}  // namespace tally
