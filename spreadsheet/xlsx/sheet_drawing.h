#pragma once
// Pictures and shapes of a worksheet's drawing part: their anchors follow row edits, and
// copied cells bring the pictures anchored in them.

#include <cstdint>
#include <string>

#include "spreadsheet/formula/shift.h"
#include "spreadsheet/range.h"
#include "spreadsheet/xlsx/xlsx_extras.h"

namespace tally::sheet::xlsx {

// Anchors after the edit: a two-cell anchor stretches or shrinks with the rows it spans, a
// picture wholly in deleted rows goes.
void ShiftDrawingAnchors(std::string& xml, const formula::RowEdit& edit);

// Pictures and shapes anchored inside the area (charts stay: they own parts of their own).
void CaptureDrawing(const SheetExtras& sheet, const Area& area, SheetExtras& capture);
// The captured pictures, moved by (rows, columns), join the sheet's drawing with new shape
// ids; their images stay the parts they were, shared.
void PasteDrawing(SheetExtras& sheet, const SheetExtras& capture, int32_t rows, int32_t columns);

}  // namespace tally::sheet::xlsx
