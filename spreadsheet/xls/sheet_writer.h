#pragma once
// One worksheet substream from the engine's model: BOF, INDEX, page setup, columns, row
// blocks with DBCELL, kept records, view, merged cells, EOF.

#include <cstdint>
#include <string>
#include <vector>

#include "spreadsheet/model.h"
#include "spreadsheet/xls/formula_encoder.h"
#include "spreadsheet/xls/xls_extras.h"

namespace tally::sheet::xls {

// What the first pass worked out for one sheet, in cell order: string indices and
// compiled formulas, so writing cannot fail half-way for a bad cell.
struct PreparedSheet {
  std::vector<uint32_t> stringIndex;        // per text cell
  std::vector<const TokenBytes*> formulas;  // per formula cell
  std::vector<TokenBytes> compiled;         // owned storage for new token streams
  struct ArrayArea {
    Area area;
  };
  std::vector<ArrayArea> arrays;
};

struct SheetWriteInput {
  const SheetData* sheet = nullptr;
  const XlsSheetExtras* extras = nullptr;  // may be null
  const PreparedSheet* prepared = nullptr;
  bool active = false;
  // Drawing records with ids of their own (a copied sheet); else the kept ones are written.
  const std::vector<KeptRecord>* body = nullptr;
  // XF for cells whose style is 0: in a BIFF8 file XF 0 is the Normal style, not a cell
  // format, so new cells take the default cell format (XF 15).
  uint16_t defaultXf = 15;
  // A copy of a sheet must not carry its original's code name (the name macros know it by).
  bool keepCodeName = true;
  // The book's values were edited: results read from the file may be stale.
  bool valuesChanged = false;
};

// Appends the substream to stream (whose size is the absolute offset of the BOF).
void WriteWorksheet(std::vector<uint8_t>& stream, const SheetWriteInput& input);

// "B7" -> 0-based row 6, column 1; false when not a cell name.
bool ParseCellName(const std::string& text, int32_t& row, int32_t& column);

}  // namespace tally::sheet::xls
