#pragma once
// A formula an .xls template can hold but the engine cannot translate: a token of a later
// version with no formula text. Read back, the cell keeps its bytes as read, which cannot
// follow it when a run moves it.

#include <cstdint>

#include "spreadsheet/model.h"

namespace tally::testing {

// Puts such a formula at row, column (from 1) of sheet; book must have been read from .xls.
void PutUntranslatableFormula(sheet::BookData& book, sheet::SheetData& sheet, int32_t row,
                              int32_t column);

}  // namespace tally::testing
