#pragma once
// The calculation engine: every formula of a workbook evaluated in dependency order, over
// cells, ranges, other sheets and defined names, with circular references detected.

#include <memory>
#include <string>
#include <vector>

#include "spreadsheet/model.h"

namespace tally::sheet::formula {

// One formula's outcome.
struct Outcome {
  int32_t sheet = 0, row = 0, column = 0;  // 0-based sheet index, 1-based row and column
  CellKind kind = CellKind::Empty;         // Empty: no result (see why)
  double number = 0;                       // Number, Bool
  std::string text;                        // Text, Error ("#DIV/0!")
  std::string why;                         // why there is no result
  bool isVolatile = false;                 // depends on TODAY, NOW, RAND, OFFSET, INDIRECT...
  bool circular = false;                   // part of a circular reference
};

class Calculator {
 public:
  Calculator(const std::vector<SheetData*>& sheets, const std::vector<DefinedName>& names,
             bool date1904);
  ~Calculator();
  Calculator(const Calculator&) = delete;
  Calculator& operator=(const Calculator&) = delete;

  // Evaluates every formula (array formulas over their whole area).
  void Run();
  // Every formula cell's outcome, sheet by sheet, row by row.
  const std::vector<Outcome>& Outcomes() const;
  // Writes the results into the cells (and the values of array formulas' other cells).
  // A formula without a result keeps the one stored with it when `keepStored`, else it
  // has none.
  void Apply(bool keepStored);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// What a save does: calculates every formula of the sheets into the model. Results read from
// the file stay for formulas the engine cannot evaluate unless the book's values changed.
void CalculateBook(BookData& book, const std::vector<SheetData*>& sheets);
// Whether a book just read should be calculated, as a spreadsheet application does on open:
// some formula stores no result.
bool StoresMissingResults(const BookData& book);

}  // namespace tally::sheet::formula
