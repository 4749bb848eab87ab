#pragma once
// Keeps, per sheet, the few formulas a row move can change without the cells moving with it:
// those reaching below their own row and those referring into other sheets. Row inserts and
// deletes then rewrite only the moved rows and these lists, never every formula of the book.

#include <string_view>

#include "spreadsheet/formula/shift.h"
#include "spreadsheet/model.h"

namespace tally::sheet {

// Builds the lists from the sheet's cells when they are not built yet.
void EnsureFormulaIndex(SheetData& sheet);
// Records a formula just written at (row, column).
void NoteFormula(SheetData& sheet, int32_t row, int32_t column, std::string_view text);
// The same for a formula whose reach is known already (it was tokenized to be checked).
void NoteFormula(SheetData& sheet, int32_t row, int32_t column, const formula::Reach& reach);

}  // namespace tally::sheet
