#pragma once
// Content a file format cannot hold (a cell's text, a formula, a name, page setup), found
// where a step writes it or when the workbook is saved: the sheet and cell as the workbook
// being written has them, and why. Callers that know how the workbook was built name the
// cell their own way; the description is for everyone else.

#include <cstdint>
#include <string>

#include "automation/error.h"

namespace tally::sheet {

class ContentError : public Error {
 public:
  // Row and column count from 1; both 0 when the content is not one cell's.
  ContentError(std::string file, std::string sheet, int32_t row, int32_t column,
               std::string reason);

  const std::string& File() const { return file_; }
  const std::string& Sheet() const { return sheet_; }
  int32_t Row() const { return row_; }
  int32_t Column() const { return column_; }
  const std::string& Reason() const { return reason_; }
  bool AtCell() const { return row_ > 0 && column_ > 0; }

  // The same content, found while writing file.
  ContentError InFile(const std::string& file) const;

 private:
  std::string file_;
  std::string sheet_;
  int32_t row_;
  int32_t column_;
  std::string reason_;
};

// "B7", from 1-based row and column.
std::string CellAddress(int32_t row, int32_t column);

}  // namespace tally::sheet
