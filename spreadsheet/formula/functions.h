#pragma once
// The one table of worksheet functions: every fact about a function in one row, shared by
// the calculation engine and the .xls formula compiler and decoder.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "spreadsheet/formula/value.h"

namespace tally::sheet::formula {

// How an argument or a result travels: as a value, as a reference, or as an array.
enum class ArgClass : uint8_t { Value, Reference, Array };

// What a function may ask of the workbook it is calculated in.
class CallContext {
 public:
  virtual ~CallContext() = default;
  bool date1904 = false;
  int32_t sheet = 0, row = 1, col = 1;  // the formula's own cell

  // One cell's value, its formula calculated first; Blank when the cell is empty.
  virtual Value CellAt(int32_t sheet, int32_t row, int32_t col) = 0;
  // The cells of an area that hold something, row by row.
  virtual void ForEachCell(const Area3& area,
                           const std::function<void(int32_t, int32_t, const Value&)>& fn) = 0;
  // Bounds of a sheet's cells, so whole rows and columns are walked only where cells are.
  virtual int32_t LastRow(int32_t sheet) = 0;
  virtual int32_t LastColumn(int32_t sheet) = 0;
  virtual bool RowHidden(int32_t sheet, int32_t row) = 0;
  // Whether the cell holds a SUBTOTAL formula (SUBTOTAL skips those).
  virtual bool IsSubtotal(int32_t sheet, int32_t row, int32_t col) = 0;
  // A reference written as text (INDIRECT): A1 or R1C1 notation, a sheet name allowed.
  virtual Value ReferenceFromText(std::string_view text, bool a1) = 0;
  virtual std::string SheetName(int32_t sheet) = 0;
  // The clock for TODAY and NOW, as a serial in the book's date system.
  virtual double Now() = 0;
};

using FunctionImpl = Value (*)(CallContext&, std::span<const Value>);

struct FunctionDef {
  const char* name;
  int16_t index;  // the function's number in BIFF8 formulas; -1 when the format has none
  uint8_t minArgs;
  uint8_t maxArgs;    // minArgs == maxArgs: a fixed-argument call in BIFF8
  ArgClass result;    // Reference: gives a reference where one fits (OFFSET, INDEX...)
  ArgClass firstArg;  // class of the first argument
  ArgClass args;      // class of the others
  bool isVolatile;    // recalculated at every calculation (TODAY, RAND, OFFSET...)
  FunctionImpl impl;  // nullptr: known, but not calculated by the engine
  bool returnsRef() const { return result == ArgClass::Reference; }
};

// Letter case ignored; "_xlfn." prefixes are the caller's to drop.
const FunctionDef* FindFunction(std::string_view name);
const FunctionDef* FunctionByIndex(uint16_t index);
std::span<const FunctionDef> AllFunctions();

}  // namespace tally::sheet::formula
