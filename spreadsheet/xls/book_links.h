#pragma once
// The workbook's link tables (SUPBOOK, EXTERNSHEET, NAME) as formulas see them: sheet
// prefixes, defined names and add-in functions by index, and back.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "spreadsheet/xls/formula_context.h"
#include "spreadsheet/xls/xls_extras.h"

namespace tally::sheet::xls {

class BookLinks final : public FormulaContext {
 public:
  // sheetNames: the sheets in their current order; supBooks / externSheets as kept.
  BookLinks(std::vector<std::string> sheetNames, std::vector<SupBook> supBooks,
            std::vector<ExternSheetEntry> externSheets, std::vector<std::string> names);

  std::string SheetPrefix(uint16_t externSheet) const override;
  std::optional<uint16_t> FindSheetPrefix(std::string_view prefix) override;
  std::string NameAt(uint16_t index) const override;
  std::optional<uint16_t> FindName(std::string_view name) override;
  std::string ExternName(uint16_t externSheet, uint16_t index) const override;
  std::optional<std::pair<uint16_t, uint16_t>> FindExternName(std::string_view name) override;

  const std::vector<SupBook>& SupBooks() const { return supBooks_; }
  const std::vector<ExternSheetEntry>& ExternSheets() const { return externSheets_; }
  // Index of this workbook's own SUPBOOK, created when missing.
  uint16_t InternalSupBook();
  // Entry for a span of own sheets (0-based), added when missing.
  uint16_t SheetEntry(uint16_t first, uint16_t last);

 private:
  std::vector<std::string> sheets_;
  std::vector<SupBook> supBooks_;
  std::vector<ExternSheetEntry> externSheets_;
  std::vector<std::string> names_;
};

// "'It''s'" -> "It's"; unquoted text as it is.
std::string UnquoteSheet(std::string_view text);

}  // namespace tally::sheet::xls
