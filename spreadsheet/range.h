#pragma once
// A rectangular block of one worksheet, addressed the way a spreadsheet application does.
// Value type: cheap to copy, valid while its worksheet lives.

#include <cstdint>
#include <string>
#include <string_view>

#include "automation/variant.h"

namespace tally::sheet {

class Worksheet;
struct Cell;

// Shift directions of Insert and Delete, with the application's constant values.
enum class Shift : int32_t { Down = -4121, Up = -4162 };

// 1-based, inclusive. Whole rows span every column, whole columns every row.
struct Area {
  int32_t firstRow = 1;
  int32_t firstColumn = 1;
  int32_t lastRow = 1;
  int32_t lastColumn = 1;
  friend bool operator==(const Area&, const Area&) = default;
};

enum class RangeKind { Cells, Rows, Columns };

class Range {
 public:
  Range(Worksheet* sheet, Area area, RangeKind kind);

  // The top-left cell's value as a spreadsheet gives it (a formula cell gives its result).
  Variant Value() const;
  // Writes every cell of the range: a text beginning with "=" is a formula, "" empties
  // the cell, numbers, booleans and dates are stored as such.
  void SetValue(const Variant& value);
  // The top-left cell's formula ("=..."), or its value as text when it holds none.
  std::string Formula() const;

  // To the application's own clipboard (never the system's).
  void Copy();
  // Rows or cells: with clipboard content the copied rows go in here and the rows below
  // move down; without it, empty rows are inserted. Error 1004 when shift does not fit.
  void Insert(Shift shift = Shift::Down);
  void Delete(Shift shift = Shift::Up);

  double RowHeight() const;  // points; of the first row
  void SetRowHeight(double points);
  double ColumnWidth() const;  // characters; of the first column
  void SetColumnWidth(double characters);

  int32_t Row() const { return area_.firstRow; }
  int32_t Column() const { return area_.firstColumn; }
  const Area& GetArea() const { return area_; }
  RangeKind Kind() const { return kind_; }
  Worksheet& Sheet() const { return *sheet_; }
  std::string Address() const;  // "$A$1:$H$40", "$6:$36"

 private:
  void GiveDateStyle(Cell& cell, const Variant& value) const;

  Worksheet* sheet_;
  Area area_;
  RangeKind kind_;
};

// Address text to an area: "A1", "A1:$H40", "$6:$36", "6:36", "B:D". Error 1004 when
// malformed, row 0, or past maxRows / maxColumns.
Area ParseAddress(std::string_view address, RangeKind* kind, int32_t maxRows, int32_t maxColumns);

// 1 -> "A", 27 -> "AA".
std::string ColumnName(int32_t column);

}  // namespace tally::sheet
