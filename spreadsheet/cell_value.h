#pragma once
// Values going into and coming out of cells, the way a spreadsheet application converts them.

#include <string>

#include "automation/variant.h"
#include "spreadsheet/model.h"

namespace tally::sheet {

namespace formula {
struct Reach;
}

// What reading the cell gives: its value, or a formula's cached result.
Variant CellValue(const Cell* cell);

// The cell's formula with "=", or its value as text.
std::string CellFormulaText(const Cell* cell);

// Stores the value, keeping the cell's style. A text beginning with "=" becomes a formula
// (Error 1004 when it does not parse), "" and Empty/Null empty the cell, a text that is a
// plain decimal number (no blanks, no leading zeros) becomes that number, as typed input does.
// Returns true when the cell now holds a formula; then `reach`, when given, is the formula's.
bool AssignCell(Cell& cell, const Variant& value, formula::Reach* reach = nullptr);

// Same for the cell's value only: drops value and formula, keeps style.
void ClearCellValue(Cell& cell);

}  // namespace tally::sheet
