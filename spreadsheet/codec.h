#pragma once
// Reading and writing workbook files. Every reader and writer reports failures as
// tally::Error 1004 whose description names the file and, where known, the part, record or
// cell ("book.xlsx: xl/worksheets/sheet1.xml: cell B7: bad number"); readers throw it as an
// OpenError, whose status says what kind of failure it is.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "automation/error.h"
#include "spreadsheet/model.h"

namespace tally::sheet {

// Why a file could not be opened as a workbook. Callers that speak to users pick their text
// by this, never by the English description, which is for logs.
enum class OpenStatus {
  Ok,
  NotFound,             // nothing at the path
  NotAFile,             // a folder, FIFO or device
  Unreadable,           // the system refused to read it
  Empty,                // no bytes at all
  NotAWorkbook,         // neither a zip nor a compound file, or a package without a workbook
  DamagedZip,           // the zip container is broken
  DamagedCompoundFile,  // the compound file container is broken
  DamagedContent,       // a part, record or formula inside is broken
  Encrypted,            // protected with a password to open
  UnsupportedVersion,   // Excel 5.0/95 or older
  TooLarge,             // over a size limit
  OutOfMemory,
};

// The error every reader throws (1004, or 7 for memory), with its status. Detail is the
// technical part a user may be shown after the status's own words (a part, an offset, a
// size); it may name the file read, and is empty where the status says it all.
class OpenError : public Error {
 public:
  OpenError(OpenStatus status, std::string description, std::string detail = {},
            int32_t number = errc::kApplicationDefined);

  OpenStatus Status() const { return status_; }
  const std::string& Detail() const { return detail_; }

 private:
  OpenStatus status_;
  std::string detail_;
};

enum class FileSignature { Zip, CompoundFile, Other, Empty };

// Looks at the first bytes only; OpenError (Unreadable) naming the path when it cannot be read.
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
