#pragma once
// The .xls codec (BIFF8 in a compound file), over the engine's model. Failures are
// tally::Error 1004 naming the file and the record; a workbook past the format's limits
// (65,536 rows, 256 columns) fails with a message saying so.

#include <filesystem>
#include <memory>
#include <vector>

#include "spreadsheet/model.h"

namespace tally::sheet {

std::unique_ptr<BookData> ReadXls(const std::filesystem::path& path);
void WriteXls(const BookData& book, const std::vector<const SheetData*>& sheets,
              const std::filesystem::path& path);

}  // namespace tally::sheet
