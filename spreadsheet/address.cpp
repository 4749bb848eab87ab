// Range addresses as the object model takes them: "A1", "A1:$H40", "$6:$36", "B:D".

#include <algorithm>

#include "automation/error.h"
#include "spreadsheet/formula/tokenizer.h"
#include "spreadsheet/range.h"

namespace tally::sheet {
namespace {

[[noreturn]] void Bad(std::string_view address, const std::string& why) {
  throw Error(errc::kApplicationDefined,
              "Range address \"" + std::string(address) + "\" is not valid: " + why);
}

bool IsLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// One side of an address: optional $col letters, optional $row digits.
struct Part {
  int64_t row = 0;
  int32_t column = 0;
};

Part ParsePart(std::string_view all, std::string_view s) {
  Part part;
  size_t i = 0;
  if (i < s.size() && s[i] == '$') ++i;
  size_t start = i;
  while (i < s.size() && IsLetter(s[i])) ++i;
  if (i > start) {
    if (i - start > 3) Bad(all, "column letters too long");
    part.column = formula::ColumnFromLetters(s.substr(start, i - start));
    if (i < s.size() && s[i] == '$') ++i;
  } else if (start != 0 && i < s.size() && !IsDigit(s[i])) {
    Bad(all, "misplaced $");
  }
  start = i;
  while (i < s.size() && IsDigit(s[i])) {
    if (i - start > 9) Bad(all, "row number too long");
    part.row = part.row * 10 + (s[i] - '0');
    ++i;
  }
  if (i != s.size()) Bad(all, "unexpected character");
  if (i > start && part.row == 0) Bad(all, "row 0 does not exist");
  if (part.column == 0 && part.row == 0) Bad(all, "empty part");
  return part;
}

}  // namespace

std::string ColumnName(int32_t column) {
  return formula::ColumnLetters(column);
}

Area ParseAddress(std::string_view address, RangeKind* kind, int32_t maxRows, int32_t maxColumns) {
  if (address.empty()) Bad(address, "empty");
  size_t colon = address.find(':');
  std::string_view left = address.substr(0, colon);
  std::string_view right = colon == std::string_view::npos ? left : address.substr(colon + 1);
  if (right.find(':') != std::string_view::npos) Bad(address, "more than one colon");
  Part a = ParsePart(address, left), b = ParsePart(address, right);
  RangeKind k;
  if (a.column && a.row && b.column && b.row) {
    k = RangeKind::Cells;
  } else if (!a.column && !b.column && a.row && b.row && colon != std::string_view::npos) {
    k = RangeKind::Rows;
  } else if (!a.row && !b.row && a.column && b.column && colon != std::string_view::npos) {
    k = RangeKind::Columns;
  } else {
    Bad(address, "a cell, rows (6:36) or columns (B:D) expected");
  }
  for (const Part& p : {a, b}) {
    if (p.row > maxRows)
      Bad(address,
          "row " + std::to_string(p.row) + " is past the last row " + std::to_string(maxRows));
    if (p.column > maxColumns)
      Bad(address,
          "column " + ColumnName(p.column) + " is past the last column " + ColumnName(maxColumns));
  }
  Area area;
  if (k == RangeKind::Columns) {
    area = {1, std::min(a.column, b.column), maxRows, std::max(a.column, b.column)};
  } else if (k == RangeKind::Rows) {
    area = {static_cast<int32_t>(std::min(a.row, b.row)), 1,
            static_cast<int32_t>(std::max(a.row, b.row)), maxColumns};
  } else {
    area = {static_cast<int32_t>(std::min(a.row, b.row)), std::min(a.column, b.column),
            static_cast<int32_t>(std::max(a.row, b.row)), std::max(a.column, b.column)};
  }
  if (kind) *kind = k;
  return area;
}

}  // namespace tally::sheet
