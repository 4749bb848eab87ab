#include "spreadsheet/model.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "automation/error.h"
#include "spreadsheet/formula/tokenizer.h"

namespace tally::sheet {
namespace {

template <class Rows>
auto RowIterator(Rows& rows, int32_t row) {
  return std::lower_bound(rows.begin(), rows.end(), row,
                          [](const RowData& r, int32_t n) { return r.index < n; });
}

template <class Cells>
auto CellIterator(Cells& cells, int32_t column) {
  return std::lower_bound(cells.begin(), cells.end(), column,
                          [](const Cell& c, int32_t n) { return c.column < n; });
}

// The row at or after the hint when it is the one asked for, else rows.size().
size_t HintedRow(const std::vector<RowData>& rows, size_t hint, int32_t row) {
  for (size_t i = hint; i < rows.size() && i <= hint + 1; ++i)
    if (rows[i].index == row) return i;
  return rows.size();
}

// Room for one more cell in a full row. Report rows hold a handful of cells and mostly get
// one or a few more after a paste gave them exact room, so doubling would waste much of the
// new room; a long row (a reader filling 16,384 columns) still grows geometrically.
void MakeRoomForCell(std::vector<Cell>& cells) {
  if (cells.size() < cells.capacity()) return;
  constexpr size_t kSmallRow = 32;
  const size_t n = cells.size();
  cells.reserve(n < kSmallRow ? n + 1 + n / 4 : n + n / 2);
}

}  // namespace

uint16_t StoredColumn(int32_t column) {
  if (column < 1 || column > formula::kMaxColumnsXlsx)
    throw Error(errc::kApplicationDefined, "column " + std::to_string(column) +
                                               " is outside the sheet (1 to " +
                                               std::to_string(formula::kMaxColumnsXlsx) + ")");
  return static_cast<uint16_t>(column);
}

// Runs are numbered from 1 and a table of them never nears 2^32 entries: anything else in the
// slot (it is only ever 0 or an index) reads as plain text.
uint32_t RichOf(const Cell& cell) {
  if (cell.kind != CellKind::Text || !(cell.number >= 1 && cell.number <= 4294967295.0)) return 0;
  return static_cast<uint32_t>(cell.number);
}

void SetRich(Cell& cell, uint32_t rich) {
  if (cell.kind == CellKind::Text) {
    cell.number = rich;
  } else if (rich != 0) {
    throw std::logic_error("text runs given to a cell that holds no text");
  }
}

int32_t MaxRowsOf(FileFormat format) {
  return format == FileFormat::Xls ? 65536 : formula::kMaxRowsXlsx;
}
int32_t MaxColumnsOf(FileFormat format) {
  return format == FileFormat::Xls ? 256 : formula::kMaxColumnsXlsx;
}

const RowData* SheetData::FindRow(int32_t row) const {
  if (!rows.empty() && rows.back().index == row) return &rows.back();
  if (size_t i = HintedRow(rows, rowHint, row); i < rows.size()) return &rows[i];
  auto it = RowIterator(rows, row);
  return (it != rows.end() && it->index == row) ? &*it : nullptr;
}

RowData* SheetData::FindRow(int32_t row) {
  auto* found = const_cast<RowData*>(static_cast<const SheetData*>(this)->FindRow(row));
  // Only edits move the hint: readers of a const sheet leave it as it is.
  if (found) rowHint = static_cast<size_t>(found - rows.data());
  return found;
}

RowData& SheetData::RowAt(int32_t row) {
  if (rows.empty() || rows.back().index < row) {
    // A long sheet grows by a quarter instead of doubling: while the rows move, the old and
    // the new table are both held, and at a few hundred thousand rows that is the run's peak.
    if (rows.size() == rows.capacity() && rows.size() >= 4096)
      rows.reserve(rows.size() + rows.size() / 4);
    rows.emplace_back().index = row;
    return rows.back();
  }
  if (rows.back().index == row) return rows.back();
  if (RowData* found = FindRow(row)) return *found;
  auto it = rows.emplace(RowIterator(rows, row));
  it->index = row;
  return *it;
}

const Cell* SheetData::FindCell(int32_t row, int32_t column) const {
  const RowData* r = FindRow(row);
  if (!r) return nullptr;
  auto it = CellIterator(r->cells, column);
  return (it != r->cells.end() && it->column == column) ? &*it : nullptr;
}

Cell* SheetData::FindCell(int32_t row, int32_t column) {
  return const_cast<Cell*>(static_cast<const SheetData*>(this)->FindCell(row, column));
}

Cell& SheetData::CellAt(int32_t row, int32_t column) {
  // Refused before the row or a cell is made for it.
  const uint16_t stored = StoredColumn(column);
  RowData& r = RowAt(row);
  auto& cells = r.cells;
  // A blank of a run becomes a cell of its own, keeping its style.
  const uint32_t style = TakeBlank(r, column).value_or(0);
  auto made = [&](Cell& c) -> Cell& {
    c.column = stored;
    c.style = style;
    return c;
  };
  if (cells.empty() || cells.back().column < column) {
    MakeRoomForCell(cells);
    return made(cells.emplace_back());
  }
  auto it = CellIterator(cells, column);
  if (it != cells.end() && it->column == column) return *it;
  const auto at = it - cells.begin();
  MakeRoomForCell(cells);
  return made(*cells.emplace(cells.begin() + at));
}

int32_t SheetData::MergedBottom() {
  MergedReach& m = mergedReach;
  if (m.counted > merged.size() || (m.counted > 0 && !(merged[m.counted - 1] == m.last))) m.Reset();
  for (; m.counted < merged.size(); ++m.counted)
    m.bottom = std::max(m.bottom, merged[m.counted].lastRow);
  if (m.counted > 0) m.last = merged[m.counted - 1];
  return m.bottom;
}

int32_t SheetData::LastRow() const {
  for (auto it = rows.rbegin(); it != rows.rend(); ++it)
    if (it->HasCells()) return it->index;
  return 0;
}

int32_t SheetData::LastColumn() const {
  int32_t last = 0;
  for (const RowData& r : rows)
    if (r.HasCells()) last = std::max(last, r.LastColumn());
  return last;
}

const ColumnRange* SheetData::FindColumn(int32_t column) const {
  auto it = std::lower_bound(columns.begin(), columns.end(), column,
                             [](const ColumnRange& c, int32_t n) { return c.last < n; });
  return (it != columns.end() && it->first <= column) ? &*it : nullptr;
}

double SheetData::ColumnWidth(int32_t column) const {
  const ColumnRange* c = FindColumn(column);
  return (c && c->width > 0) ? c->width : defaultColumnWidth;
}

void SheetData::SetColumnWidth(int32_t column, double width) {
  auto it = std::lower_bound(columns.begin(), columns.end(), column,
                             [](const ColumnRange& c, int32_t n) { return c.last < n; });
  if (it == columns.end() || it->first > column) {
    ColumnRange c;
    c.first = c.last = column;
    c.width = width;
    c.customWidth = true;
    columns.insert(it, c);
    return;
  }
  if (it->first == column && it->last == column) {
    it->width = width;
    it->customWidth = true;
    return;
  }
  // Split the covering range into up to three pieces.
  ColumnRange before = *it, mid = *it, after = *it;
  before.last = column - 1;
  mid.first = mid.last = column;
  mid.width = width;
  mid.customWidth = true;
  after.first = column + 1;
  std::vector<ColumnRange> pieces;
  if (before.first <= before.last) pieces.push_back(before);
  pieces.push_back(mid);
  if (after.first <= after.last) pieces.push_back(after);
  it = columns.erase(it);
  columns.insert(it, pieces.begin(), pieces.end());
}

}  // namespace tally::sheet
