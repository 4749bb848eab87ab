// Runs of empty styled cells in a row (RowData::blanks): split, moved and shown as cells.
#include <algorithm>
#include <memory>

#include "spreadsheet/model.h"

namespace tally::sheet {
namespace {

// The first run that ends at or after `column`; Runs is a list of runs, const or not.
template <class Runs>
auto RunFrom(Runs& runs, int32_t column) {
  return std::lower_bound(runs.begin(), runs.end(), column,
                          [](const BlankRun& r, int32_t c) { return r.last < c; });
}

const std::vector<BlankRun> kNoRuns;

}  // namespace

BlankRuns::BlankRuns(std::vector<BlankRun> runs) {
  if (!runs.empty()) runs_ = std::make_unique<std::vector<BlankRun>>(std::move(runs));
}

BlankRuns::BlankRuns(const BlankRuns& o)
    : runs_(o.empty() ? nullptr : std::make_unique<std::vector<BlankRun>>(*o.runs_)) {}

BlankRuns& BlankRuns::operator=(const BlankRuns& o) {
  if (this != &o) *this = BlankRuns(o);
  return *this;
}

BlankRuns::~BlankRuns() = default;

const std::vector<BlankRun>& BlankRuns::List() const noexcept {
  return runs_ ? *runs_ : kNoRuns;
}

std::vector<BlankRun>& BlankRuns::Edit() {
  if (!runs_) runs_ = std::make_unique<std::vector<BlankRun>>();
  return *runs_;
}

void BlankRuns::shrink_to_fit() {
  if (empty())
    runs_.reset();
  else
    runs_->shrink_to_fit();
}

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
  std::vector<BlankRun>& runs = row.blanks.Edit();
  if (!runs.empty() && runs.back().last + 1 == first && runs.back().style == style) {
    runs.back().last = last;
    return;
  }
  runs.push_back(BlankRun{first, last, style});
}

std::vector<BlankRun> BlanksIn(const RowData& row, int32_t first, int32_t last) {
  std::vector<BlankRun> pieces;
  const std::vector<BlankRun>& runs = row.blanks.List();
  for (auto it = RunFrom(runs, first); it != runs.end() && it->first <= last; ++it)
    pieces.push_back(BlankRun{std::max(it->first, first), std::min(it->last, last), it->style});
  return pieces;
}

std::vector<BlankRun> TakeBlanks(RowData& row, int32_t first, int32_t last) {
  std::vector<BlankRun> pieces = BlanksIn(row, first, last);
  if (pieces.empty()) return pieces;
  std::vector<BlankRun>& runs = row.blanks.Edit();
  auto from = RunFrom(runs, first);
  auto to = from;
  while (to != runs.end() && to->first <= last) ++to;
  // What stays of the first and last runs touched: their parts outside [first, last].
  std::vector<BlankRun> kept;
  if (from->first < first) kept.push_back(BlankRun{from->first, first - 1, from->style});
  if (std::prev(to)->last > last)
    kept.push_back(BlankRun{last + 1, std::prev(to)->last, std::prev(to)->style});
  auto at = runs.erase(from, to);
  runs.insert(at, kept.begin(), kept.end());
  if (runs.empty()) row.blanks.shrink_to_fit();
  return pieces;
}

void PutBlanks(RowData& row, const std::vector<BlankRun>& runs, int32_t columnShift) {
  if (runs.empty()) return;
  std::vector<BlankRun>& to = row.blanks.Edit();
  // A pasted row gets exactly its runs.
  if (to.empty()) to.reserve(runs.size());
  const bool after = to.empty() || to.back().last < runs.front().first + columnShift;
  for (BlankRun r : runs) {
    r.first += columnShift;
    r.last += columnShift;
    to.push_back(r);
  }
  if (!after)
    std::sort(to.begin(), to.end(),
              [](const BlankRun& a, const BlankRun& b) { return a.first < b.first; });
}

uint32_t SheetData::StyleAt(int32_t row, int32_t column) const {
  if (const Cell* c = FindCell(row, column)) return c->style;
  const RowData* r = FindRow(row);
  if (!r) return 0;
  const std::vector<BlankRun>& runs = r->blanks.List();
  auto it = RunFrom(runs, column);
  return it != runs.end() && it->first <= column ? it->style : 0;
}

std::optional<uint32_t> TakeBlank(RowData& row, int32_t column) {
  if (row.blanks.empty()) return std::nullopt;
  std::vector<BlankRun>& runs = row.blanks.Edit();
  auto it = RunFrom(runs, column);
  if (it == runs.end() || it->first > column) return std::nullopt;
  const BlankRun run = *it;
  if (run.first == run.last) {
    runs.erase(it);
    if (runs.empty()) row.blanks.shrink_to_fit();
  } else if (column == run.first) {
    ++it->first;
  } else if (column == run.last) {
    --it->last;
  } else {
    it->last = column - 1;
    runs.insert(it + 1, BlankRun{column + 1, run.last, run.style});
  }
  return run.style;
}

}  // namespace tally::sheet
