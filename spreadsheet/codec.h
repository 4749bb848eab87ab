#pragma once
// Reading and writing workbook files. Every reader and writer reports failures as
// tally::Error 1004 whose description names the file and, where known, the part, record or
// cell ("book.xlsx: xl/worksheets/sheet1.xml: cell B7: bad number").

#include <filesystem>
#include <memory>
#include <vector>

#include "spreadsheet/model.h"

namespace tally::sheet {

enum class FileSignature { Zip, CompoundFile, Other, Empty };

// Looks at the first bytes only; Error 1004 naming the path when it cannot be read.
FileSignature SniffFile(const std::filesystem::path& path);

// The reader that the file's signature calls for (zip: xlsx, compound file: xls).
std::unique_ptr<BookData> ReadWorkbookFile(const std::filesystem::path& path);

// Writes the sheets in order with book's format to path, replacing it only once the new
// file is complete (AtomicFile); the error names path and the system's reason.
void WriteWorkbookFile(const BookData& book, const std::vector<const SheetData*>& sheets,
                       const std::filesystem::path& path);

// The .xlsx codec (spreadsheet/xlsx/).
std::unique_ptr<BookData> ReadXlsx(const std::filesystem::path& path);
void WriteXlsx(const BookData& book, const std::vector<const SheetData*>& sheets,
               const std::filesystem::path& path);

// Convenience for tools and tests: the sheets a reader left in book.sheets.
std::vector<const SheetData*> SheetsOf(const BookData& book);

}  // namespace tally::sheet
