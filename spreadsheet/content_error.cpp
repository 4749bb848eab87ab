#include "spreadsheet/content_error.h"

#include <utility>

#include "spreadsheet/formula/tokenizer.h"

namespace tally::sheet {

namespace {

std::string Describe(const std::string& file, const std::string& sheet, int32_t row, int32_t column,
                     const std::string& reason) {
  std::string text;
  if (!file.empty()) text += file + ": ";
  if (!sheet.empty()) text += "sheet " + sheet + ": ";
  if (row > 0 && column > 0) text += "cell " + CellAddress(row, column) + ": ";
  return text + reason;
}

}  // namespace

ContentError::ContentError(std::string file, std::string sheet, int32_t row, int32_t column,
                           std::string reason)
    : Error(errc::kApplicationDefined, Describe(file, sheet, row, column, reason)),
      file_(std::move(file)),
      sheet_(std::move(sheet)),
      row_(row),
      column_(column),
      reason_(std::move(reason)) {}

ContentError ContentError::InFile(const std::string& file) const {
  return ContentError(file, sheet_, row_, column_, reason_);
}

std::string CellAddress(int32_t row, int32_t column) {
  return formula::ColumnLetters(column) + std::to_string(row);
}

}  // namespace tally::sheet
