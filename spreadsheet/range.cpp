#include "spreadsheet/range.h"

#include <algorithm>
#include <cmath>

#include "automation/error.h"
#include "spreadsheet/application.h"
#include "spreadsheet/cell_value.h"
#include "spreadsheet/clipboard.h"
#include "spreadsheet/content_error.h"
#include "spreadsheet/format_limits.h"
#include "spreadsheet/formula_index.h"
#include "spreadsheet/row_edit.h"
#include "spreadsheet/workbook.h"
#include "spreadsheet/worksheet.h"

namespace tally::sheet {
namespace {

[[noreturn]] void Fail(const Range& r, const std::string& why) {
  throw Error(errc::kApplicationDefined, r.Sheet().Name() + "!" + r.Address() + ": " + why);
}

Clipboard& ClipboardOf(const Range& r) {
  return r.Sheet().Parent().Parent().GetClipboard();
}

}  // namespace

// A date written into a General cell shows as a date (or a time), not as a day count.
void Range::GiveDateStyle(Cell& cell, const Variant& value) const {
  FormatExtras* extras = sheet_->Parent().Data().extras.get();
  if (!extras) return;
  double serial = value.ToDouble();
  double whole = std::floor(serial);
  auto kind = whole == 0        ? FormatExtras::DateKind::Time
              : serial == whole ? FormatExtras::DateKind::Date
                                : FormatExtras::DateKind::DateTime;
  if (auto style = extras->DateStyleFor(cell.style, kind)) cell.style = *style;
}

Range::Range(Worksheet* sheet, Area area, RangeKind kind)
    : sheet_(sheet), area_(area), kind_(kind) {}

Variant Range::Value() const {
  sheet_->Parent().ThrowIfClosed();
  return CellValue(sheet_->Data().FindCell(area_.firstRow, area_.firstColumn));
}

std::string Range::Formula() const {
  sheet_->Parent().ThrowIfClosed();
  return CellFormulaText(sheet_->Data().FindCell(area_.firstRow, area_.firstColumn));
}

void Range::SetValue(const Variant& value) {
  sheet_->Parent().ThrowIfClosed();
  if (value.IsText() && value.Text().size() > kCellTextFitsEveryFormat && value.Text()[0] != '=') {
    const auto limit = MaxCellTextOf(sheet_->Parent().Format());
    // A text has no more UTF-16 units than bytes: only long ones are counted.
    if (limit && value.Text().size() > *limit && Utf16Units(value.Text()) > *limit)
      throw ContentError({}, sheet_->Name(), area_.firstRow, area_.firstColumn,
                         "the file format holds at most " + std::to_string(*limit) +
                             " characters of text in a cell");
  }
  SheetData& s = sheet_->Data();
  sheet_->Parent().Data().valuesChanged = true;
  const bool clearing =
      value.IsEmpty() || value.IsNull() || (value.IsText() && value.Text().empty());
  if (clearing) {
    // Only cells that exist can hold something to clear.
    auto it = std::lower_bound(s.rows.begin(), s.rows.end(), area_.firstRow,
                               [](const RowData& r, int32_t n) { return r.index < n; });
    for (; it != s.rows.end() && it->index <= area_.lastRow; ++it)
      for (Cell& c : it->cells)
        if (c.column >= area_.firstColumn && c.column <= area_.lastColumn) ClearCellValue(c);
    return;
  }
  if (area_.firstRow == area_.lastRow && area_.firstColumn == area_.lastColumn) {
    Cell& cell = s.CellAt(area_.firstRow, area_.firstColumn);
    formula::Reach reach;
    if (AssignCell(cell, value, &reach)) NoteFormula(s, area_.firstRow, cell.column, reach);
    if (value.GetType() == Variant::Type::Date) GiveDateStyle(cell, value);
    return;
  }
  // A formula written into many cells moves its relative references cell by cell.
  std::string base;
  if (value.IsText() && value.Text().size() > 1 && value.Text()[0] == '=') base = value.Text();
  for (int32_t r = area_.firstRow; r <= area_.lastRow; ++r)
    for (int32_t c = area_.firstColumn; c <= area_.lastColumn; ++c) {
      Cell& cell = s.CellAt(r, c);
      formula::Reach reach;
      if (!base.empty() && (r != area_.firstRow || c != area_.firstColumn)) {
        Variant moved("=" + formula::OffsetFormula(std::string_view(base).substr(1),
                                                   r - area_.firstRow, c - area_.firstColumn,
                                                   sheet_->MaxRows(), sheet_->MaxColumns()));
        if (AssignCell(cell, moved, &reach)) NoteFormula(s, r, c, reach);
      } else if (AssignCell(cell, value, &reach)) {
        NoteFormula(s, r, c, reach);
      }
      if (value.GetType() == Variant::Type::Date) GiveDateStyle(cell, value);
    }
}

void Range::Copy() {
  sheet_->Parent().ThrowIfClosed();
  CaptureRange(ClipboardOf(*this), *sheet_, area_, kind_);
}

void Range::Insert(Shift shift) {
  sheet_->Parent().ThrowIfClosed();
  Clipboard& clip = ClipboardOf(*this);
  if (kind_ == RangeKind::Columns) Fail(*this, "inserting columns is not supported");
  if (!clip.empty && clip.kind == RangeKind::Rows) {
    // Inserting copied rows: as many rows as were copied, their content pasted in.
    const int32_t at = area_.firstRow, count = clip.Height();
    InsertRows(*sheet_, at, count);
    FollowRowEdit(clip, sheet_->Data(), formula::RowEdit{at, count, sheet_->MaxRows()});
    PasteClipboard(clip, *sheet_, at, 1);
    return;
  }
  if (kind_ == RangeKind::Rows) {
    InsertRows(*sheet_, area_.firstRow, area_.lastRow - area_.firstRow + 1);
    return;
  }
  if (shift != Shift::Down) Fail(*this, "cells can only be inserted shifting down");
  if (!clip.empty && clip.kind == RangeKind::Cells) {
    // Inserting copied cells: room of the copy's size, the copy pasted into it.
    Area room{area_.firstRow, area_.firstColumn, area_.firstRow + clip.Height() - 1,
              area_.firstColumn + clip.Width() - 1};
    if (room.lastRow > sheet_->MaxRows() || room.lastColumn > sheet_->MaxColumns())
      Fail(*this, "the copied cells do not fit here");
    InsertCells(*sheet_, room);
    PasteClipboard(clip, *sheet_, area_.firstRow, area_.firstColumn);
    return;
  }
  InsertCells(*sheet_, area_);
}

void Range::Delete(Shift shift) {
  sheet_->Parent().ThrowIfClosed();
  if (kind_ == RangeKind::Rows) {
    DeleteRows(*sheet_, area_.firstRow, area_.lastRow - area_.firstRow + 1);
    return;
  }
  if (kind_ == RangeKind::Columns) Fail(*this, "deleting columns is not supported");
  if (shift != Shift::Up) Fail(*this, "cells can only be deleted shifting up");
  DeleteCells(*sheet_, area_);
}

double Range::RowHeight() const {
  sheet_->Parent().ThrowIfClosed();
  const SheetData& s = sheet_->Data();
  const RowData* row = s.FindRow(area_.firstRow);
  if (row && row->hidden) return 0;
  return (row && row->height > 0) ? row->height : s.defaultRowHeight;
}

void Range::SetRowHeight(double points) {
  sheet_->Parent().ThrowIfClosed();
  if (!(points >= 0 && points <= 409)) Fail(*this, "a row height goes from 0 to 409 points");
  SheetData& s = sheet_->Data();
  if (kind_ == RangeKind::Columns) {
    s.defaultRowHeight = points;
    s.customDefaultRowHeight = true;
    for (RowData& r : s.rows) r.height = 0, r.customHeight = false;
    return;
  }
  for (int32_t r = area_.firstRow; r <= area_.lastRow; ++r) {
    RowData& row = s.RowAt(r);
    row.hidden = points == 0;
    row.height = points == 0 ? row.height : points;
    row.customHeight = true;
  }
}

double Range::ColumnWidth() const {
  sheet_->Parent().ThrowIfClosed();
  const SheetData& s = sheet_->Data();
  const ColumnRange* c = s.FindColumn(area_.firstColumn);
  if (c && c->hidden) return 0;
  return s.ColumnWidth(area_.firstColumn);
}

void Range::SetColumnWidth(double characters) {
  sheet_->Parent().ThrowIfClosed();
  if (!(characters >= 0 && characters <= 255)) Fail(*this, "a column width goes from 0 to 255");
  SheetData& s = sheet_->Data();
  if (kind_ == RangeKind::Rows) {
    s.defaultColumnWidth = characters;
    s.columns.clear();
    return;
  }
  for (int32_t c = area_.firstColumn; c <= area_.lastColumn; ++c) {
    if (characters == 0) {
      s.SetColumnWidth(c, s.ColumnWidth(c));
      const_cast<ColumnRange*>(s.FindColumn(c))->hidden = true;
    } else {
      s.SetColumnWidth(c, characters);
      const_cast<ColumnRange*>(s.FindColumn(c))->hidden = false;
    }
  }
}

std::string Range::Address() const {
  auto cell = [](int32_t r, int32_t c) { return "$" + ColumnName(c) + "$" + std::to_string(r); };
  switch (kind_) {
    case RangeKind::Rows:
      return "$" + std::to_string(area_.firstRow) + ":$" + std::to_string(area_.lastRow);
    case RangeKind::Columns:
      return "$" + ColumnName(area_.firstColumn) + ":$" + ColumnName(area_.lastColumn);
    case RangeKind::Cells:
      break;
  }
  if (area_.firstRow == area_.lastRow && area_.firstColumn == area_.lastColumn)
    return cell(area_.firstRow, area_.firstColumn);
  return cell(area_.firstRow, area_.firstColumn) + ":" + cell(area_.lastRow, area_.lastColumn);
}

}  // namespace tally::sheet
