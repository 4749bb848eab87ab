#pragma once
// Inserting and deleting whole rows of one sheet, with everything a spreadsheet moves along:
// cells, formulas of every sheet and of defined names, merged areas, print area and titles,
// page breaks, row heights, and the anchors a codec keeps.

#include <cstdint>

#include "spreadsheet/formula/shift.h"

namespace tally::sheet {

class Worksheet;

// Error 1004 when cells would be pushed off the sheet.
void InsertRows(Worksheet& sheet, int32_t at, int32_t count);
void DeleteRows(Worksheet& sheet, int32_t first, int32_t count);

// Cells of the area's columns from its first row on move down by its height (insert) or
// the area's cells go and those below move up (delete). Error 1004 when that would split a
// merged area or push cells off the sheet.
void InsertCells(Worksheet& sheet, const Area& area);
void DeleteCells(Worksheet& sheet, const Area& area);

// The edit applied to a formula text of this book's sheet `formulaSheet` ("" for a
// workbook-wide name); used for texts outside cells (the clipboard's copied cells).
bool ShiftText(std::string_view text, std::string_view formulaSheet, std::string_view editedSheet,
               const formula::RowEdit& edit, std::string* out);

}  // namespace tally::sheet
