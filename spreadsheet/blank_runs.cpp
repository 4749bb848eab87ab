// Runs of empty styled cells in a row (RowData::blanks): split, moved and shown as cells.
#include <algorithm>

#include "spreadsheet/model.h"

namespace tally::sheet {
namespace {

// The first run that ends at or after `column`.
auto RunFrom(std::vector<BlankRun>& runs, int32_t column) {
  return std::lower_bound(runs.begin(), runs.end(), column,
                          [](const BlankRun& r, int32_t c) { return r.last < c; });
}
auto RunFrom(const std::vector<BlankRun>& runs, int32_t column) {
  return std::lower_bound(runs.begin(), runs.end(), column,
                          [](const BlankRun& r, int32_t c) { return r.last < c; });
}

}  // namespace

int32_t RowData::FirstColumn() const {
  if (cells.empty()) return blanks.empty() ? 0 : blanks.front().first;
  const int32_t first = cells.front().column;
  return blanks.empty() ? first : std::min(first, blanks.front().first);
}

int32_t RowData::LastColumn() const {
  if (cells.empty()) return blanks.empty() ? 0 : blanks.back().last;
  const int32_t last = cells.back().column;
  return blanks.empty() ? last : std::max(last, blanks.back().last);
}

const std::vector<Cell>& CellsOf(const RowData& row, std::vector<Cell>& scratch) {
  if (row.blanks.empty()) return row.cells;
  scratch.clear();
  size_t count = row.cells.size();
  for (const BlankRun& b : row.blanks) count += static_cast<size_t>(b.last - b.first + 1);
  scratch.reserve(count);
  auto cell = row.cells.begin();
  for (const BlankRun& b : row.blanks) {
    for (; cell != row.cells.end() && cell->column < b.first; ++cell) scratch.push_back(*cell);
    for (int32_t c = b.first; c <= b.last; ++c) {
      Cell& blank = scratch.emplace_back();
      blank.column = StoredColumn(c);
      blank.style = b.style;
    }
  }
  scratch.insert(scratch.end(), cell, row.cells.end());
  return scratch;
}

void AppendBlanks(RowData& row, int32_t first, int32_t last, uint32_t style) {
  if (first > last) return;
  if (!row.blanks.empty() && row.blanks.back().last + 1 == first &&
      row.blanks.back().style == style) {
    row.blanks.back().last = last;
    return;
  }
  row.blanks.push_back(BlankRun{first, last, style});
}

std::vector<BlankRun> BlanksIn(const RowData& row, int32_t first, int32_t last) {
  std::vector<BlankRun> pieces;
  for (auto it = RunFrom(row.blanks, first); it != row.blanks.end() && it->first <= last; ++it)
    pieces.push_back(BlankRun{std::max(it->first, first), std::min(it->last, last), it->style});
  return pieces;
}

std::vector<BlankRun> TakeBlanks(RowData& row, int32_t first, int32_t last) {
  std::vector<BlankRun> pieces = BlanksIn(row, first, last);
  if (pieces.empty()) return pieces;
  auto from = RunFrom(row.blanks, first);
  auto to = from;
  while (to != row.blanks.end() && to->first <= last) ++to;
  // What stays of the first and last runs touched: their parts outside [first, last].
  std::vector<BlankRun> kept;
  if (from->first < first) kept.push_back(BlankRun{from->first, first - 1, from->style});
  if (std::prev(to)->last > last)
    kept.push_back(BlankRun{last + 1, std::prev(to)->last, std::prev(to)->style});
  auto at = row.blanks.erase(from, to);
  row.blanks.insert(at, kept.begin(), kept.end());
  return pieces;
}

void PutBlanks(RowData& row, const std::vector<BlankRun>& runs, int32_t columnShift) {
  if (runs.empty()) return;
  // A pasted row gets exactly its runs.
  if (row.blanks.empty()) row.blanks.reserve(runs.size());
  const bool after =
      row.blanks.empty() || row.blanks.back().last < runs.front().first + columnShift;
  for (BlankRun r : runs) {
    r.first += columnShift;
    r.last += columnShift;
    row.blanks.push_back(r);
  }
  if (!after)
    std::sort(row.blanks.begin(), row.blanks.end(),
              [](const BlankRun& a, const BlankRun& b) { return a.first < b.first; });
}

uint32_t SheetData::StyleAt(int32_t row, int32_t column) const {
  if (const Cell* c = FindCell(row, column)) return c->style;
  const RowData* r = FindRow(row);
  if (!r) return 0;
  auto it = RunFrom(r->blanks, column);
  return it != r->blanks.end() && it->first <= column ? it->style : 0;
}

std::optional<uint32_t> TakeBlank(RowData& row, int32_t column) {
  auto it = RunFrom(row.blanks, column);
  if (it == row.blanks.end() || it->first > column) return std::nullopt;
  const BlankRun run = *it;
  if (run.first == run.last) {
    row.blanks.erase(it);
  } else if (column == run.first) {
    ++it->first;
  } else if (column == run.last) {
    --it->last;
  } else {
    it->last = column - 1;
    row.blanks.insert(it + 1, BlankRun{column + 1, run.last, run.style});
  }
  return run.style;
}

}  // namespace tally::sheet
