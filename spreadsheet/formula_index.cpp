#include "spreadsheet/formula_index.h"

namespace tally::sheet {
namespace {

void Add(FormulaIndex& index, int32_t row, int32_t column, const formula::Reach& reach) {
  if (reach.lastRow > row) index.reachingDown.push_back({row, column});
  if (reach.otherSheets) index.otherSheets.push_back({row, column});
}

void Add(FormulaIndex& index, int32_t row, int32_t column, std::string_view text) {
  formula::Reach reach;
  try {
    reach = formula::ReachOf(text);
  } catch (...) {
    return;  // a formula that does not parse has no references to move
  }
  Add(index, row, column, reach);
}

}  // namespace

void EnsureFormulaIndex(SheetData& sheet) {
  FormulaIndex& index = sheet.formulaIndex;
  if (index.built) return;
  index.reachingDown.clear();
  index.otherSheets.clear();
  for (const RowData& row : sheet.rows)
    for (const Cell& cell : row.cells)
      if (cell.kind == CellKind::Formula && cell.formula)
        Add(index, row.index, cell.column, cell.formula->text);
  index.built = true;
}

void NoteFormula(SheetData& sheet, int32_t row, int32_t column, std::string_view text) {
  if (sheet.formulaIndex.built) Add(sheet.formulaIndex, row, column, text);
}

void NoteFormula(SheetData& sheet, int32_t row, int32_t column, const formula::Reach& reach) {
  if (sheet.formulaIndex.built) Add(sheet.formulaIndex, row, column, reach);
}

}  // namespace tally::sheet
