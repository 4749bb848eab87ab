// Text helpers with the runtime's rules: the IsNumeric test, Trim and banker's rounding.
#include <cmath>
#include <string>
#include <string_view>

#include "automation/variant.h"

namespace tally {

namespace {

constexpr std::string_view kIdeographicSpace = "\xE3\x80\x80";

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

}  // namespace

std::string Trim(std::string_view text) {
  auto blank_at_front = [&](std::string_view t) -> size_t {
    if (t.empty()) return 0;
    if (t.front() == ' ' || t.front() == '\t') return 1;
    if (t.starts_with(kIdeographicSpace)) return kIdeographicSpace.size();
    return 0;
  };
  auto blank_at_back = [&](std::string_view t) -> size_t {
    if (t.empty()) return 0;
    if (t.back() == ' ' || t.back() == '\t') return 1;
    if (t.ends_with(kIdeographicSpace)) return kIdeographicSpace.size();
    return 0;
  };
  while (size_t n = blank_at_front(text)) text.remove_prefix(n);
  while (size_t n = blank_at_back(text)) text.remove_suffix(n);
  return std::string(text);
}

bool IsNumericText(std::string_view text) {
  const std::string trimmed = Trim(text);
  std::string_view t = trimmed;
  size_t i = 0;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
  size_t digits = 0;
  while (i < t.size() && IsDigit(t[i])) ++i, ++digits;
  if (i < t.size() && t[i] == '.') {
    ++i;
    while (i < t.size() && IsDigit(t[i])) ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E' || t[i] == 'd' || t[i] == 'D')) {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    size_t exponent_digits = 0;
    while (i < t.size() && IsDigit(t[i])) ++i, ++exponent_digits;
    if (exponent_digits == 0) return false;
  }
  return i == t.size();
}

double RoundHalfEven(double value) {
  if (!std::isfinite(value)) return value;
  const double floor = std::floor(value);
  const double fraction = value - floor;
  if (fraction < 0.5) return floor;
  if (fraction > 0.5) return floor + 1.0;
  return std::fmod(floor, 2.0) == 0.0 ? floor : floor + 1.0;
}

}  // namespace tally
