#pragma once
// Notes of a worksheet: the comments part and the legacy drawing that shows each note.
// Both travel with their cells when cells are copied and pasted.

#include <cstdint>

#include "spreadsheet/range.h"
#include "spreadsheet/xlsx/xlsx_extras.h"

namespace tally::sheet::xlsx {

// The notes of cells inside the area, added to capture (their parts, filtered).
void CaptureNotes(const SheetExtras& sheet, const Area& area, SheetExtras& capture);
// Notes of cells inside the area go.
void ClearNotes(SheetExtras& sheet, const Area& area);
// The captured notes, moved by (rows, columns), join the sheet's; the sheet gets the two
// parts when it has none.
void PasteNotes(SheetExtras& sheet, const SheetExtras& capture, int32_t rows, int32_t columns);

}  // namespace tally::sheet::xlsx
