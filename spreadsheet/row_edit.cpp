#include "spreadsheet/row_edit.h"

#include <algorithm>

#include "automation/ascii_case.h"
#include "automation/error.h"
#include "spreadsheet/formula_index.h"
#include "spreadsheet/model.h"
#include "spreadsheet/workbook.h"
#include "spreadsheet/worksheet.h"

namespace tally::sheet {
namespace {

using formula::RowEdit;
using Pos = FormulaIndex::Pos;

bool PosLess(const Pos& a, const Pos& b) {
  return a.row != b.row ? a.row < b.row : a.column < b.column;
}
bool PosEqual(const Pos& a, const Pos& b) {
  return a.row == b.row && a.column == b.column;
}

void SortUnique(std::vector<Pos>& list) {
  std::sort(list.begin(), list.end(), PosLess);
  list.erase(std::unique(list.begin(), list.end(), PosEqual), list.end());
}

// Rewrites the formula of one cell; false when the cell holds none or nothing changed.
void RewriteCell(Cell& cell, std::string_view formulaSheet, std::string_view editedSheet,
                 const RowEdit& edit) {
  if (cell.kind != CellKind::Formula || !cell.formula) return;
  std::string out;
  bool changed = false;
  try {
    changed = formula::ShiftFormulaRows(cell.formula->text, formulaSheet, editedSheet, edit, &out);
  } catch (const Error&) {
    return;  // kept as read: a text we cannot parse has nothing we could move
  }
  if (!changed) return;
  cell.formula = MakeFormula(std::move(out), cell.formula->arrayRef);
}

// False only when the text certainly does not hold the sheet name (letter case ignored).
bool MayName(std::string_view text, std::string_view sheet) {
  if (sheet.empty() || sheet.find('\'') != std::string_view::npos) return true;
  auto it = std::search(text.begin(), text.end(), sheet.begin(), sheet.end(),
                        [](char a, char b) { return LowerLetter(a) == LowerLetter(b); });
  return it != text.end();
}

// Moves the positions of an index list with the rows; drops deleted ones. Returns the
// positions that did not move (their formulas may still point into moved rows).
std::vector<Pos> MoveIndex(std::vector<Pos>& list, const RowEdit& e) {
  std::vector<Pos> still;
  std::vector<Pos> kept;
  kept.reserve(list.size());
  for (Pos p : list) {
    if (p.row < e.at) {
      still.push_back(p);
      kept.push_back(p);
      continue;
    }
    auto row = formula::ShiftRow(p.row, e);
    if (!row) continue;
    p.row = *row;
    kept.push_back(p);
  }
  list.swap(kept);
  return still;
}

void ShiftPrintText(std::string& text, const std::string& sheetName, const RowEdit& e) {
  if (text.empty()) return;
  std::string out;
  try {
    if (!formula::ShiftFormulaRows(text, sheetName, sheetName, e, &out)) return;
  } catch (const Error&) {
    return;
  }
  // A print area or title wholly deleted is gone, as the application drops it.
  text = out.find("#REF!") != std::string::npos ? std::string() : out;
}

void ApplyRowEdit(Worksheet& ws, const RowEdit& e) {
  Workbook& book = ws.Parent();
  SheetData& s = ws.Data();
  const std::string name = s.name;
  book.Data().valuesChanged = true;
  for (int32_t i = 1; i <= book.SheetCount(); ++i) EnsureFormulaIndex(book.Sheet(i).Data());

  auto first = std::lower_bound(s.rows.begin(), s.rows.end(), e.at,
                                [](const RowData& r, int32_t n) { return r.index < n; });
  size_t movedFrom;
  if (e.count > 0) {
    for (auto it = s.rows.end(); it != first;) {
      --it;
      if (static_cast<int64_t>(it->index) + e.count > e.maxRows) {
        if (it->HasCells())
          throw Error(errc::kApplicationDefined,
                      "Cannot insert rows into sheet \"" + name +
                          "\": cells would be pushed off the end of the sheet");
      }
    }
    // Row records past the end that only carry formatting are dropped.
    while (!s.rows.empty() && static_cast<int64_t>(s.rows.back().index) + e.count > e.maxRows &&
           s.rows.back().index >= e.at)
      s.rows.pop_back();
    first = std::lower_bound(s.rows.begin(), s.rows.end(), e.at,
                             [](const RowData& r, int32_t n) { return r.index < n; });
    movedFrom = static_cast<size_t>(first - s.rows.begin());
    for (auto it = first; it != s.rows.end(); ++it) it->index += e.count;
  } else {
    int32_t end = e.at - e.count;  // first row after the deleted ones
    auto last = std::lower_bound(first, s.rows.end(), end,
                                 [](const RowData& r, int32_t n) { return r.index < n; });
    first = s.rows.erase(first, last);
    movedFrom = static_cast<size_t>(first - s.rows.begin());
    for (auto it = first; it != s.rows.end(); ++it) it->index += e.count;
  }

  // Formulas in the moved rows.
  for (size_t i = movedFrom; i < s.rows.size(); ++i)
    for (Cell& cell : s.rows[i].cells) RewriteCell(cell, name, name, e);

  // Formulas that stayed but may point below.
  SortUnique(s.formulaIndex.reachingDown);
  SortUnique(s.formulaIndex.otherSheets);
  std::vector<Pos> still = MoveIndex(s.formulaIndex.reachingDown, e);
  std::vector<Pos> stillOther = MoveIndex(s.formulaIndex.otherSheets, e);
  still.insert(still.end(), stillOther.begin(), stillOther.end());
  SortUnique(still);
  for (const Pos& p : still)
    if (Cell* cell = s.FindCell(p.row, p.column)) RewriteCell(*cell, name, name, e);

  // Other sheets' references into this one.
  for (int32_t i = 1; i <= book.SheetCount(); ++i) {
    SheetData& other = book.Sheet(i).Data();
    if (&other == &s) continue;
    SortUnique(other.formulaIndex.otherSheets);
    for (const Pos& p : other.formulaIndex.otherSheets) {
      Cell* cell = other.FindCell(p.row, p.column);
      // A formula whose text never names this sheet cannot point into it: skip the lexer.
      if (cell && cell->formula && MayName(cell->formula->text, name))
        RewriteCell(*cell, other.name, name, e);
    }
  }

  // Defined names.
  BookData& data = book.Data();
  for (DefinedName& n : data.names) {
    std::string home;
    if (n.localSheet >= 0 && n.localSheet < book.SheetCount())
      home = book.Sheet(n.localSheet + 1).Name();
    std::string out;
    try {
      if (formula::ShiftFormulaRows(n.formula, home, name, e, &out)) n.formula = std::move(out);
    } catch (const Error&) {
    }
  }

  // Merged areas, print settings, page breaks.
  std::vector<Area> merged;
  merged.reserve(s.merged.size());
  for (const Area& a : s.merged) {
    auto moved = formula::ShiftArea(a, e);
    if (moved && !(moved->firstRow == moved->lastRow && moved->firstColumn == moved->lastColumn))
      merged.push_back(*moved);
  }
  s.merged.swap(merged);
  s.mergedReach.Reset();
  std::string area = s.pageSetup.PrintArea();
  ShiftPrintText(area, name, e);
  if (area != s.pageSetup.PrintArea()) s.pageSetup.SetPrintArea(area);
  std::string titles = s.pageSetup.PrintTitleRows();
  ShiftPrintText(titles, name, e);
  if (titles != s.pageSetup.PrintTitleRows()) s.pageSetup.SetPrintTitleRows(titles);
  std::vector<int32_t> breaks;
  for (int32_t b : s.rowBreaks)
    if (auto moved = formula::ShiftRow(b, e); moved && (breaks.empty() || breaks.back() < *moved))
      breaks.push_back(*moved);
  s.rowBreaks.swap(breaks);

  if (s.extras) {
    if (e.count > 0)
      s.extras->RowsInserted(e.at, e.count);
    else
      s.extras->RowsDeleted(e.at, -e.count);
  }
}

void RewriteBand(Cell& cell, std::string_view formulaSheet, std::string_view editedSheet,
                 const formula::BandEdit& edit) {
  if (cell.kind != CellKind::Formula || !cell.formula) return;
  std::string out;
  try {
    if (!formula::ShiftFormulaBand(cell.formula->text, formulaSheet, editedSheet, edit, &out))
      return;
  } catch (const Error&) {
    return;
  }
  cell.formula = MakeFormula(std::move(out), cell.formula->arrayRef);
}

void ApplyBandEdit(Worksheet& ws, const formula::BandEdit& e) {
  Workbook& book = ws.Parent();
  SheetData& s = ws.Data();
  const std::string name = s.name;
  const int32_t c1 = e.firstColumn, c2 = e.lastColumn;
  const int32_t at = e.rows.at, count = e.rows.count;
  auto fail = [&](const std::string& why) {
    throw Error(errc::kApplicationDefined, "Cannot shift cells of " + ColumnName(c1) + ":" +
                                               ColumnName(c2) + " in sheet \"" + name +
                                               "\": " + why);
  };
  // A merged area reaching into the moving cells must lie wholly inside the band.
  for (const Area& m : s.merged) {
    bool crossesBand =
        m.firstColumn <= c2 && m.lastColumn >= c1 && (m.firstColumn < c1 || m.lastColumn > c2);
    bool reachesMoving = m.lastRow >= at;
    if (crossesBand && reachesMoving)
      fail("it would split the merged area " + ColumnName(m.firstColumn) +
           std::to_string(m.firstRow) + ":" + ColumnName(m.lastColumn) + std::to_string(m.lastRow));
  }
  for (int32_t i = 1; i <= book.SheetCount(); ++i) EnsureFormulaIndex(book.Sheet(i).Data());
  book.Data().valuesChanged = true;

  // Take the band's cells out, then put them back at their new rows.
  struct Moved {
    int32_t row;
    Cell cell;
  };
  std::vector<Moved> moved;
  struct MovedBlanks {
    int32_t row;
    std::vector<BlankRun> runs;
  };
  std::vector<MovedBlanks> movedBlanks;
  auto first = std::lower_bound(s.rows.begin(), s.rows.end(), at,
                                [](const RowData& r, int32_t n) { return r.index < n; });
  for (auto it = first; it != s.rows.end(); ++it) {
    if (!it->blanks.empty()) {
      // Blanks pushed off the end hold nothing to lose.
      std::vector<BlankRun> runs = TakeBlanks(*it, c1, c2);
      auto row = formula::ShiftRow(it->index, e.rows);
      if (row && !runs.empty()) movedBlanks.push_back({*row, std::move(runs)});
    }
    auto& cells = it->cells;
    auto from = std::lower_bound(cells.begin(), cells.end(), c1,
                                 [](const Cell& c, int32_t n) { return c.column < n; });
    auto to = std::lower_bound(from, cells.end(), c2 + 1,
                               [](const Cell& c, int32_t n) { return c.column < n; });
    for (auto c = from; c != to; ++c) {
      auto row = formula::ShiftRow(it->index, e.rows);
      if (!row) {
        if (count > 0 && c->kind != CellKind::Empty)
          fail("cells would be pushed off the end of the sheet");
        continue;
      }
      moved.push_back({*row, std::move(*c)});
    }
    cells.erase(from, to);
  }
  for (Moved& m : moved) {
    RowData& row = s.RowAt(m.row);
    auto pos = std::lower_bound(row.cells.begin(), row.cells.end(), m.cell.column,
                                [](const Cell& c, int32_t n) { return c.column < n; });
    row.cells.insert(pos, std::move(m.cell));
  }
  for (MovedBlanks& m : movedBlanks) PutBlanks(s.RowAt(m.row), m.runs, 0);
  // Band edits are rare: every formula of the sheet is looked at.
  for (RowData& row : s.rows)
    for (Cell& cell : row.cells) RewriteBand(cell, name, name, e);
  s.formulaIndex.built = false;
  for (int32_t i = 1; i <= book.SheetCount(); ++i) {
    SheetData& other = book.Sheet(i).Data();
    if (&other == &s) continue;
    SortUnique(other.formulaIndex.otherSheets);
    for (const Pos& p : other.formulaIndex.otherSheets)
      if (Cell* cell = other.FindCell(p.row, p.column)) RewriteBand(*cell, other.name, name, e);
  }
  for (DefinedName& n : book.Data().names) {
    std::string home;
    if (n.localSheet >= 0 && n.localSheet < book.SheetCount())
      home = book.Sheet(n.localSheet + 1).Name();
    std::string out;
    try {
      if (formula::ShiftFormulaBand(n.formula, home, name, e, &out)) n.formula = std::move(out);
    } catch (const Error&) {
    }
  }
  std::vector<Area> merged;
  for (const Area& a : s.merged)
    if (auto m = formula::ShiftAreaInBand(a, e);
        m && !(m->firstRow == m->lastRow && m->firstColumn == m->lastColumn))
      merged.push_back(*m);
  s.merged.swap(merged);
  s.mergedReach.Reset();
}

}  // namespace

void InsertCells(Worksheet& sheet, const Area& area) {
  formula::BandEdit e{{area.firstRow, area.lastRow - area.firstRow + 1, sheet.MaxRows()},
                      area.firstColumn,
                      area.lastColumn};
  ApplyBandEdit(sheet, e);
}

void DeleteCells(Worksheet& sheet, const Area& area) {
  formula::BandEdit e{{area.firstRow, -(area.lastRow - area.firstRow + 1), sheet.MaxRows()},
                      area.firstColumn,
                      area.lastColumn};
  ApplyBandEdit(sheet, e);
}

bool ShiftText(std::string_view text, std::string_view formulaSheet, std::string_view editedSheet,
               const formula::RowEdit& edit, std::string* out) {
  try {
    return formula::ShiftFormulaRows(text, formulaSheet, editedSheet, edit, out);
  } catch (const Error&) {
    return false;
  }
}

void InsertRows(Worksheet& sheet, int32_t at, int32_t count) {
  if (count <= 0) return;
  RowEdit e{at, count, sheet.MaxRows()};
  ApplyRowEdit(sheet, e);
}

void DeleteRows(Worksheet& sheet, int32_t first, int32_t count) {
  if (count <= 0) return;
  RowEdit e{first, -count, sheet.MaxRows()};
  ApplyRowEdit(sheet, e);
}

}  // namespace tally::sheet
