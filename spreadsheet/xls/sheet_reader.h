#pragma once
// One worksheet substream (BOF .. EOF) into the engine's model.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "spreadsheet/model.h"
#include "spreadsheet/xls/formula_context.h"
#include "spreadsheet/xls/xls_extras.h"

namespace tally::sheet::xls {

struct SheetSource {
  std::span<const uint8_t> stream;                    // the whole Workbook stream
  size_t offset = 0;                                  // of the sheet's BOF
  const std::vector<std::string>* strings = nullptr;  // SST
  const FormulaContext* links = nullptr;
  XlsBookExtras* book = nullptr;  // formula token cache
};

// Fills sheet (name and visibility already set). XlsError naming the cell or record.
void ReadWorksheet(const SheetSource& source, SheetData& sheet, XlsSheetExtras& extras);

// A chart or macro sheet: the substream's bytes as they stand, BOF to EOF.
std::vector<uint8_t> CopySubstream(std::span<const uint8_t> stream, size_t offset);

// "B7" from 0-based row and column.
std::string CellName(int32_t row, int32_t column);

}  // namespace tally::sheet::xls
