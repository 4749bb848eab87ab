#pragma once
// What a formula refers to outside its own cell: other sheets, defined names, add-in
// functions. The workbook codec answers from its external-sheet and name tables.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace tally::sheet::xls {

class FormulaContext {
 public:
  virtual ~FormulaContext() = default;

  // Text in front of "!" for an external-sheet index, quoted where needed ("Sheet1",
  // "'My Sheet'", "Sheet1:Sheet3"); "" when the sheet no longer exists.
  virtual std::string SheetPrefix(uint16_t externSheet) const = 0;
  // The reverse, for the prefix as written in a formula; may add a table entry.
  virtual std::optional<uint16_t> FindSheetPrefix(std::string_view prefix) = 0;

  // Defined names, 1-based as formulas count them.
  virtual std::string NameAt(uint16_t index) const = 0;
  virtual std::optional<uint16_t> FindName(std::string_view name) = 0;

  // Names of other workbooks and add-ins (external names), such as _xlfn.IFERROR.
  virtual std::string ExternName(uint16_t externSheet, uint16_t index) const = 0;
  virtual std::optional<std::pair<uint16_t, uint16_t>> FindExternName(std::string_view name) = 0;
};

}  // namespace tally::sheet::xls
