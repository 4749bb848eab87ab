#include "spreadsheet/clipboard.h"

#include <algorithm>

#include "automation/error.h"
#include "spreadsheet/formula_index.h"
#include "spreadsheet/row_edit.h"
#include "spreadsheet/workbook.h"
#include "spreadsheet/worksheet.h"

namespace tally::sheet {
namespace {

// Cells is a row's cells, const or not.
template <class Cells>
auto FirstCellFrom(Cells& cells, int32_t column) {
  return std::lower_bound(cells.begin(), cells.end(), column,
                          [](const Cell& c, int32_t n) { return c.column < n; });
}

bool Overlaps(const Area& a, const Area& b) {
  return a.firstRow <= b.lastRow && b.firstRow <= a.lastRow && a.firstColumn <= b.lastColumn &&
         b.firstColumn <= a.lastColumn;
}
bool Inside(const Area& inner, const Area& outer) {
  return inner.firstRow >= outer.firstRow && inner.lastRow <= outer.lastRow &&
         inner.firstColumn >= outer.firstColumn && inner.lastColumn <= outer.lastColumn;
}

[[noreturn]] void Fail(const std::string& why) {
  throw Error(errc::kApplicationDefined, "Paste failed: " + why);
}

}  // namespace

void CaptureRange(Clipboard& clip, const Worksheet& ws, const Area& area, RangeKind kind) {
  const SheetData& s = ws.Data();
  // The rows of the last copy lend their storage: a report copies its block thousands of
  // times, and each copy would allocate every row again.
  std::vector<RowData> rows = std::move(clip.rows);
  size_t used = 0;
  clip = Clipboard{};
  clip.empty = false;
  clip.kind = kind;
  clip.area = area;
  clip.book = &ws.Parent().Data();
  clip.sheet = &s;
  clip.sheetName = s.name;
  auto it = std::lower_bound(s.rows.begin(), s.rows.end(), area.firstRow,
                             [](const RowData& r, int32_t n) { return r.index < n; });
  for (; it != s.rows.end() && it->index <= area.lastRow; ++it) {
    if (used == rows.size()) rows.emplace_back();
    RowData& row = rows[used];
    if (kind == RangeKind::Rows) {
      row = *it;
    } else {
      std::vector<Cell> cells = std::move(row.cells);
      row = RowData{};
      row.index = it->index;
      cells.assign(FirstCellFrom(it->cells, area.firstColumn),
                   FirstCellFrom(it->cells, area.lastColumn + 1));
      row.cells = std::move(cells);
      row.blanks = BlanksIn(*it, area.firstColumn, area.lastColumn);
      if (!row.HasCells()) continue;
    }
    ++used;
  }
  rows.resize(used);
  clip.rows = std::move(rows);
  for (const Area& m : s.merged)
    if (Inside(m, area)) clip.merged.push_back(m);
  if (s.extras) clip.extras = s.extras->CaptureArea(area);
}

void PasteClipboard(const Clipboard& clip, Worksheet& ws, int32_t r0, int32_t c0) {
  if (clip.empty) Fail("nothing has been copied");
  SheetData& s = ws.Data();
  const int32_t h = clip.Height(), w = clip.Width();
  if (clip.kind == RangeKind::Rows && c0 != 1) Fail("whole rows go into column A only");
  if (clip.kind == RangeKind::Columns && r0 != 1) Fail("whole columns go into row 1 only");
  if (r0 < 1 || c0 < 1) Fail("the destination is outside the sheet");
  if (static_cast<int64_t>(r0) + h - 1 > ws.MaxRows() ||
      static_cast<int64_t>(c0) + w - 1 > ws.MaxColumns())
    Fail("the copied area does not fit below or right of " + ColumnName(c0) + std::to_string(r0));
  const int32_t dr = r0 - clip.area.firstRow, dc = c0 - clip.area.firstColumn;
  const int32_t lastRow = r0 + h - 1, lastCol = c0 + w - 1;
  const bool sameBook = clip.book == &ws.Parent().Data();
  const bool wholeRows = clip.kind == RangeKind::Rows;
  ws.Parent().Data().valuesChanged = true;

  // The destination is replaced as a whole, blanks included.
  auto it = std::lower_bound(s.rows.begin(), s.rows.end(), r0,
                             [](const RowData& r, int32_t n) { return r.index < n; });
  for (; it != s.rows.end() && it->index <= lastRow; ++it) {
    if (wholeRows) {
      int32_t index = it->index;
      *it = RowData{};
      it->index = index;
    } else {
      it->cells.erase(FirstCellFrom(it->cells, c0), FirstCellFrom(it->cells, lastCol + 1));
      if (!it->blanks.empty()) TakeBlanks(*it, c0, lastCol);
    }
  }

  for (const RowData& src : clip.rows) {
    RowData& row = s.RowAt(src.index + dr);
    if (wholeRows) {
      row.height = src.height;
      row.customHeight = src.customHeight;
      row.hidden = src.hidden;
      row.hasStyle = src.hasStyle && sameBook;
      row.style = sameBook ? src.style : 0;
      row.outlineLevel = src.outlineLevel;
      row.collapsed = src.collapsed;
    }
    PutBlanks(row, src.blanks, dc);
    if (!sameBook)
      for (BlankRun& b : row.blanks)
        if (b.first >= c0 && b.last <= lastCol) b.style = 0;
    if (src.cells.empty()) continue;
    // The copies go straight into the row (its cells in these columns were taken away above)
    // and are then moved to their place.
    const auto first =
        row.cells.insert(FirstCellFrom(row.cells, c0), src.cells.begin(), src.cells.end());
    for (auto it = first; it != first + static_cast<ptrdiff_t>(src.cells.size()); ++it) {
      Cell& c = *it;
      c.column = StoredColumn(c.column + dc);
      if (!sameBook) {
        c.style = 0;
        SetRich(c, 0);
      }
      if (c.kind == CellKind::Formula && c.formula && (dr != 0 || dc != 0)) {
        try {
          std::string text =
              formula::OffsetFormula(c.formula->text, dr, dc, ws.MaxRows(), ws.MaxColumns());
          std::string arrayRef = c.formula->arrayRef.empty()
                                     ? std::string()
                                     : formula::OffsetFormula(c.formula->arrayRef, dr, dc,
                                                              ws.MaxRows(), ws.MaxColumns());
          // A formula without relative references stays shared with the copied cell.
          if (text != c.formula->text || arrayRef != c.formula->arrayRef)
            c.formula = MakeFormula(std::move(text), std::move(arrayRef));
        } catch (const Error&) {
          // a text we cannot parse is pasted as it was
        }
      }
      if (c.kind == CellKind::Formula && c.formula)
        NoteFormula(s, row.index, c.column, c.formula->text);
    }
  }

  Area dest{r0, c0, lastRow, lastCol};
  // Blocks pasted one below the other land under every merge: the list is not looked at.
  if (s.MergedBottom() >= r0 &&
      std::erase_if(s.merged, [&](const Area& m) { return Overlaps(m, dest); }) > 0)
    s.mergedReach.Reset();
  for (Area m : clip.merged) {
    m.firstRow += dr, m.lastRow += dr, m.firstColumn += dc, m.lastColumn += dc;
    s.merged.push_back(m);
  }
  // Kept items refer to the book's shared tables (styles, images, relationships).
  if (s.extras && sameBook) s.extras->PasteArea(clip.extras.get(), clip.area, dest);
}

void FollowRowEdit(Clipboard& clip, const SheetData& edited, const formula::RowEdit& edit) {
  if (clip.empty || clip.sheet != &edited) return;
  auto area = formula::ShiftArea(clip.area, edit);
  if (!area) {
    clip = Clipboard{};
    return;
  }
  clip.area.firstRow = area->firstRow;
  clip.area.lastRow = area->firstRow + (clip.area.lastRow - clip.area.firstRow);
  std::vector<RowData> rows;
  for (RowData& row : clip.rows) {
    auto index = formula::ShiftRow(row.index, edit);
    if (!index) continue;
    row.index = *index;
    for (Cell& c : row.cells) {
      if (c.kind != CellKind::Formula || !c.formula) continue;
      std::string out;
      if (ShiftText(c.formula->text, edited.name, edited.name, edit, &out)) {
        c.formula = MakeFormula(std::move(out), c.formula->arrayRef);
      }
    }
    rows.push_back(std::move(row));
  }
  clip.rows.swap(rows);
  for (Area& m : clip.merged)
    if (auto moved = formula::ShiftArea(m, edit)) m = *moved;
  if (clip.extras) {
    if (edit.count > 0)
      clip.extras->RowsInserted(edit.at, edit.count);
    else
      clip.extras->RowsDeleted(edit.at, -edit.count);
  }
}

}  // namespace tally::sheet
