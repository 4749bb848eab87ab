// Conversions between automation values, with the classic runtime's rules.
#include "automation/variant.h"
#include "automation/ascii_case.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <system_error>
#include <type_traits>

#include "automation/calendar.h"
#include "automation/error.h"

namespace tally {

namespace {

constexpr int32_t kInvalidUseOfNull = 94;

[[noreturn]] void ThrowTypeMismatch(const char* wanted, const std::string& detail = {}) {
  std::string text = "Type mismatch";
  if (!detail.empty()) text += ": " + detail;
  text += std::string(" (expected ") + wanted + ")";
  throw Error(errc::kTypeMismatch, text);
}

[[noreturn]] void ThrowInvalidUseOfNull() {
  throw Error(kInvalidUseOfNull, "Invalid use of Null");
}

[[noreturn]] void ThrowOverflow(double value) {
  throw Error(errc::kOverflow, "Overflow: " + Variant(value).ToText());
}

std::string QuoteForMessage(const std::string& text) {
  constexpr size_t kLimit = 60;
  if (text.size() <= kLimit) return "'" + text + "'";
  size_t cut = kLimit;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return std::string("'").append(text, 0, cut).append("...'");
}

// Parses a text that passes IsNumericText; locale-independent.
double ParseNumber(const std::string& text) {
  if (!IsNumericText(text)) ThrowTypeMismatch("a number", QuoteForMessage(text));
  std::string cleaned = Trim(text);
  bool negative = false;
  if (cleaned.front() == '+' || cleaned.front() == '-') {
    negative = cleaned.front() == '-';
    cleaned.erase(0, 1);
  }
  for (char& c : cleaned) {
    if (c == 'd' || c == 'D') c = 'e';
  }
  double value = 0.0;
  const auto result = std::from_chars(cleaned.data(), cleaned.data() + cleaned.size(), value);
  if (result.ec == std::errc::result_out_of_range) {
    // Underflow reads as zero; anything too large is an overflow.
    const auto e = cleaned.find_first_of("eE");
    if (e != std::string::npos && cleaned.find('-', e) != std::string::npos) return 0.0;
    throw Error(errc::kOverflow, "Overflow: " + QuoteForMessage(text));
  }
  return negative ? -value : value;
}

// Fifteen significant digits, fixed notation for moderate exponents, the way the runtime
// turns a Double into text.
std::string FormatDouble(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-Infinity" : "Infinity";
  if (value == 0.0) return "0";

  char buffer[64];
  auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, 14);
  std::string sci(buffer, result.ptr);  // [-]d.dddddddddddddde[+-]XX
  const bool negative = sci.front() == '-';
  if (negative) sci.erase(0, 1);
  const size_t e = sci.find('e');
  int exponent = std::stoi(sci.substr(e + 1));
  std::string digits = sci.substr(0, 1) + sci.substr(2, e - 2);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

  std::string out = negative ? "-" : "";
  if (exponent >= 15 || exponent < -5) {
    out += digits.substr(0, 1);
    if (digits.size() > 1) out.append(".").append(digits, 1);
    out += exponent < 0 ? "E-" : "E+";
    const int magnitude = std::abs(exponent);
    if (magnitude < 10) out += "0";
    out += std::to_string(magnitude);
  } else if (exponent < 0) {
    out += "0." + std::string(static_cast<size_t>(-exponent - 1), '0') + digits;
  } else if (digits.size() <= static_cast<size_t>(exponent) + 1) {
    out += digits + std::string(static_cast<size_t>(exponent) + 1 - digits.size(), '0');
  } else {
    out += digits.substr(0, exponent + 1) + "." + digits.substr(exponent + 1);
  }
  return out;
}

template <class Int>
Int ToInteger(double number) {
  const double rounded = RoundHalfEven(number);
  if (!(rounded >= static_cast<double>(std::numeric_limits<Int>::min()) &&
        rounded <= static_cast<double>(std::numeric_limits<Int>::max()))) {
    ThrowOverflow(number);
  }
  return static_cast<Int>(rounded);
}

}  // namespace

namespace {

// Doubles and dates compare by their bits; every other alternative by its own equality.
uint64_t StoredBits(double v) {
  return std::bit_cast<uint64_t>(v);
}
uint64_t StoredBits(Date v) {
  return std::bit_cast<uint64_t>(v.serial);
}

}  // namespace

bool Variant::Identical(const Variant& other) const {
  if (value_.index() != other.value_.index()) return false;
  return std::visit(
      [&](const auto& a) {
        using T = std::decay_t<decltype(a)>;
        const T& b = std::get<T>(other.value_);
        if constexpr (std::is_same_v<T, double> || std::is_same_v<T, Date>) {
          return StoredBits(a) == StoredBits(b);
        } else {
          return a == b;
        }
      },
      value_);
}

size_t Variant::Hash() const {
  const size_t payload = std::visit(
      [](const auto& v) -> size_t {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, double> || std::is_same_v<T, Date>) {
          return std::hash<uint64_t>()(StoredBits(v));
        } else if constexpr (std::is_same_v<T, Empty> || std::is_same_v<T, Null>) {
          return 0;
        } else {
          return std::hash<T>()(v);
        }
      },
      value_);
  return payload ^ (value_.index() * 0x9e3779b97f4a7c15ull);
}

bool Variant::IsNumeric() const {
  switch (GetType()) {
    case Type::Bool:
    case Type::Int16:
    case Type::Int32:
    case Type::Double:
    case Type::Date:
      return true;
    default:
      return false;
  }
}

std::string Variant::ToText() const {
  switch (GetType()) {
    case Type::Empty:
    case Type::Null:
      return {};
    case Type::Bool:
      return std::get<bool>(value_) ? "True" : "False";
    case Type::Int16:
      return std::to_string(std::get<int16_t>(value_));
    case Type::Int32:
      return std::to_string(std::get<int32_t>(value_));
    case Type::Double:
      return FormatDouble(std::get<double>(value_));
    case Type::Date: {
      const Date d = std::get<Date>(value_);
      return d.serial == DatePart(d).serial ? FormatIsoDate(d) : FormatIsoDateTime(d);
    }
    case Type::Text:
      return std::get<std::string>(value_);
    case Type::Object:
      ThrowTypeMismatch("a value, not an object");
  }
  return {};
}

double Variant::ToDouble() const {
  switch (GetType()) {
    case Type::Empty:
      return 0.0;
    case Type::Null:
      ThrowInvalidUseOfNull();
    case Type::Bool:
      return std::get<bool>(value_) ? -1.0 : 0.0;
    case Type::Int16:
      return std::get<int16_t>(value_);
    case Type::Int32:
      return std::get<int32_t>(value_);
    case Type::Double:
      return std::get<double>(value_);
    case Type::Date:
      return std::get<Date>(value_).serial;
    case Type::Text:
      return ParseNumber(std::get<std::string>(value_));
    case Type::Object:
      ThrowTypeMismatch("a number, not an object");
  }
  return 0.0;
}

int16_t Variant::ToInt16() const {
  switch (GetType()) {
    case Type::Int16:
      return std::get<int16_t>(value_);
    case Type::Bool:
      return std::get<bool>(value_) ? -1 : 0;
    default:
      return ToInteger<int16_t>(ToDouble());
  }
}

int32_t Variant::ToInt32() const {
  switch (GetType()) {
    case Type::Int16:
      return std::get<int16_t>(value_);
    case Type::Int32:
      return std::get<int32_t>(value_);
    case Type::Bool:
      return std::get<bool>(value_) ? -1 : 0;
    default:
      return ToInteger<int32_t>(ToDouble());
  }
}

bool Variant::ToBool() const {
  switch (GetType()) {
    case Type::Bool:
      return std::get<bool>(value_);
    case Type::Text: {
      const std::string t = Trim(std::get<std::string>(value_));
      if (SameLetters(t, "true")) return true;
      if (SameLetters(t, "false")) return false;
      if (!IsNumericText(t)) ThrowTypeMismatch("a boolean", QuoteForMessage(t));
      return ParseNumber(t) != 0.0;
    }
    default:
      return ToDouble() != 0.0;
  }
}

Date Variant::ToDate() const {
  switch (GetType()) {
    case Type::Date:
      return std::get<Date>(value_);
    case Type::Text: {
      const std::string& t = std::get<std::string>(value_);
      if (auto parsed = ParseDate(t)) return *parsed;
      ThrowTypeMismatch("a date", QuoteForMessage(t));
    }
    default:
      return Date{ToDouble()};
  }
}

std::shared_ptr<Object> Variant::ToObject() const {
  if (GetType() != Type::Object) throw Error(errc::kObjectRequired, "Object required");
  return std::get<std::shared_ptr<Object>>(value_);
}

const std::string& Variant::Text() const {
  if (GetType() != Type::Text) ThrowTypeMismatch("a text value");
  return std::get<std::string>(value_);
}

double Variant::Double() const {
  if (GetType() != Type::Double) ThrowTypeMismatch("a Double value");
  return std::get<double>(value_);
}

}  // namespace tally
