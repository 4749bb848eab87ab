#pragma once
// One worksheet part (xl/worksheets/sheetN.xml) to and from the model.

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "spreadsheet/model.h"
#include "spreadsheet/xlsx/chunk_sink.h"
#include "spreadsheet/xlsx/shared_string_table.h"
#include "spreadsheet/xlsx/xlsx_extras.h"
#include "spreadsheet/xlsx/zip_archive.h"

namespace tally::sheet::xlsx {

struct SharedStringsView {
  const SharedStringTable* table;
};

// Fills sheet and extras from the part, inflated and parsed piece by piece (the entry is
// empty afterwards). Error 1004 naming the part and the cell for damaged content.
void ParseSheetPart(ZipEntry& part, const std::string& label, SharedStringsView strings,
                    SheetData& sheet, SheetExtras& extras);
// The same from the part's bytes, fed to the parser chunkBytes at a time.
void ParseSheetPart(std::string_view bytes, const std::string& label, SharedStringsView strings,
                    SheetData& sheet, SheetExtras& extras, size_t chunkBytes = kInflateChunkBytes);

// Builds sharedStrings while sheets are written.
class StringTable {
 public:
  explicit StringTable(const std::vector<std::string>* richText = nullptr) : rich_(richText) {}
  // rich: the cell's Cell::rich; texts with runs are written as they were read.
  uint32_t Index(std::string_view text, uint32_t rich = 0);
  std::string Xml() const;
  size_t Count() const { return order_.size(); }
  uint64_t References() const { return references_; }

 private:
  const std::vector<std::string>* rich_;
  std::unordered_map<std::string_view, uint32_t> index_;
  std::unordered_map<uint32_t, uint32_t> richIndex_;
  std::vector<std::unique_ptr<std::string>> order_;
  std::vector<bool> raw_;  // entry is a whole <si> element
  uint64_t references_ = 0;
};

// The part's XML. Relationship ids stay those of extras; dropTables leaves the table parts
// out (a sheet copy cannot share its original's tables).
// Formulas are written with the results the model holds (none where Cell::result is Empty).
// The XML goes to sink a chunk at a time as it is produced; the part is never held whole.
void WriteSheetPart(const SheetData& sheet, const SheetExtras* extras, StringTable& strings,
                    bool dropTables, bool staleResults, bool* hasFormulas, ChunkSink& sink);
// The same, gathered into one string (tests, the fuzzer).
std::string WriteSheetPart(const SheetData& sheet, const SheetExtras* extras, StringTable& strings,
                           bool dropTables, bool staleResults, bool* hasFormulas);

// Print_Area / Print_Titles of a sheet into its page setup; false for other names or for
// texts that are not plain areas (those stay defined names).
bool ApplyPrintName(const DefinedName& name, SheetData& sheet);

// Reader of a whole package (used by ReadXlsx, the fuzzer and tests).
std::unique_ptr<BookData> ReadXlsxPackage(std::vector<ZipEntry> entries, const std::string& label);
std::unique_ptr<BookData> ReadXlsxBuffer(const std::string& bytes, const std::string& label);

}  // namespace tally::sheet::xlsx
