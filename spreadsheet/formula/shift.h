#pragma once
// How references move when rows are inserted or deleted and when a formula is pasted
// elsewhere, as a spreadsheet application moves them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "spreadsheet/formula/tokenizer.h"
#include "spreadsheet/range.h"

namespace tally::sheet::formula {

// Rows inserted (count > 0: rows from `at` on move down by count) or deleted (count < 0:
// rows at .. at - count - 1 go, rows below move up) in one sheet.
struct RowEdit {
  int32_t at = 1;
  int32_t count = 0;
  int32_t maxRows = kMaxRowsXlsx;
};

// A row number after the edit; nullopt when the row was deleted (or pushed off the sheet).
std::optional<int32_t> ShiftRow(int32_t row, const RowEdit& edit);
// An area after the edit: a deleted part shrinks it, a wholly deleted area is gone, an
// insert inside it makes it taller.
std::optional<Area> ShiftArea(const Area& area, const RowEdit& edit);
// One reference after the edit (it must point at the edited sheet); sets invalid when it
// pointed only at deleted rows. Returns true when it changed.
bool ShiftRef(Ref& ref, const RowEdit& edit);

// The edit applied to a formula held on formulaSheet, for references into editedSheet
// (references without a sheet name are on formulaSheet). Returns false when nothing changed.
bool ShiftFormulaRows(std::string_view formula, std::string_view formulaSheet,
                      std::string_view editedSheet, const RowEdit& edit, std::string* out);

// The same edit for the cells of columns first..last only (cells inserted or deleted with
// the rest of their column shifting). A reference moves only when it lies wholly inside
// the band, as spreadsheets move them.
struct BandEdit {
  RowEdit rows;
  int32_t firstColumn = 1, lastColumn = 1;
};
bool ShiftFormulaBand(std::string_view formula, std::string_view formulaSheet,
                      std::string_view editedSheet, const BandEdit& edit, std::string* out);
// An area's rows after the band edit; unchanged when it is not wholly inside the band.
std::optional<Area> ShiftAreaInBand(const Area& area, const BandEdit& edit);

// Ends the move of one reference: one that could not move keeps its old parts and becomes
// invalid (#REF!). Returns whether it changed.
bool SettleMove(Ref& ref, const Ref& before, bool ok);

// A formula copied by (rows, columns): relative parts move, $ parts stay; a reference moved
// off the sheet becomes #REF!.
std::string OffsetFormula(std::string_view formula, int32_t rows, int32_t columns,
                          int32_t maxRows = kMaxRowsXlsx, int32_t maxColumns = kMaxColumnsXlsx);

// References naming oldName name newName afterwards. Returns false when none did.
bool RenameSheetInFormula(std::string_view formula, std::string_view oldName,
                          std::string_view newName, std::string* out);

// What the engine's index needs to know of a formula on its own sheet.
struct Reach {
  int32_t lastRow = 0;       // highest row referred to on the formula's own sheet (0: none)
  bool otherSheets = false;  // refers into another sheet
};
Reach ReachOf(std::string_view formula);
// The same of a formula tokenized already.
Reach ReachOf(const std::vector<Token>& tokens);

}  // namespace tally::sheet::formula
