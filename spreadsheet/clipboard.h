#pragma once
// The engine's own clipboard: a snapshot of the copied cells, taken at Copy.

#include <cstdint>
#include <string>
#include <vector>

#include "spreadsheet/formula/shift.h"
#include "spreadsheet/model.h"

namespace tally::sheet {

class Worksheet;

struct Clipboard {
  bool empty = true;
  RangeKind kind = RangeKind::Cells;
  Area area;                         // where the copy came from
  const BookData* book = nullptr;    // style indices are valid within this book only
  const SheetData* sheet = nullptr;  // compared, never followed
  std::string sheetName;
  std::vector<RowData> rows;      // copied rows, cells limited to the area's columns
  std::vector<Area> merged;       // merged areas inside the area
  ClonePtr<FormatExtras> extras;  // the codec's kept items inside the area, if any
  int32_t Height() const { return area.lastRow - area.firstRow + 1; }
  int32_t Width() const { return area.lastColumn - area.firstColumn + 1; }
};

void CaptureRange(Clipboard& clip, const Worksheet& sheet, const Area& area, RangeKind kind);

// Pastes at (row, column): values, formulas moved by the offset, styles, merged areas; whole
// rows also bring their heights and formats. Error 1004 when it does not fit the sheet.
void PasteClipboard(const Clipboard& clip, Worksheet& sheet, int32_t row, int32_t column);

// The copied rows' own sheet had rows inserted or deleted: follow them as the source does.
void FollowRowEdit(Clipboard& clip, const SheetData& edited, const formula::RowEdit& edit);

}  // namespace tally::sheet
