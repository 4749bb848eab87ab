#pragma once
// The .xls (BIFF8) codec: Excel 97-2003 workbooks in a compound file.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "spreadsheet/model.h"

namespace tally::sheet {

// Error 1004 naming the file and, where known, the record and its offset. Excel 5.0/95 and
// older files, encrypted files and damaged containers are refused with a clear message.
std::unique_ptr<BookData> ReadXls(const std::filesystem::path& path);
// Writes the sheets in order. Error 1004 before anything is written when the workbook does
// not fit the format (rows, columns, text length) or a formula has no BIFF8 form.
void WriteXls(const BookData& book, const std::vector<const SheetData*>& sheets,
              const std::filesystem::path& path);

// The same from and to memory; `name` stands for the file in messages.
std::unique_ptr<BookData> ReadXlsBytes(std::span<const uint8_t> bytes, const std::string& name);
std::vector<uint8_t> WriteXlsBytes(const BookData& book,
                                   const std::vector<const SheetData*>& sheets,
                                   const std::string& name);

}  // namespace tally::sheet
