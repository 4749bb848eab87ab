#pragma once
// One worksheet of a workbook, with the operations the report generators drive.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "spreadsheet/page_setup.h"
#include "spreadsheet/range.h"

namespace tally::sheet {

class Workbook;
struct SheetData;  // the engine's model of one sheet

class Worksheet {
 public:
  Worksheet(Workbook* book, std::unique_ptr<SheetData> data);
  ~Worksheet();
  Worksheet(const Worksheet&) = delete;
  Worksheet& operator=(const Worksheet&) = delete;

  const std::string& Name() const;
  // Error 1004 when another sheet of the workbook has that name (letter case ignored),
  // the name is empty, longer than 31 characters or holds one of : \ / ? * [ ].
  void SetName(const std::string& name);

  // Copies this sheet in front of `before`; the copy becomes the active sheet.
  void Copy(Worksheet& before);

  sheet::Range Cells(int32_t row, int32_t column);  // Error 1004 for row/column 0 or too far
  sheet::Range Rows(int32_t row);
  sheet::Range Rows(std::string_view firstColonLast);  // "6:36"
  sheet::Range Columns(int32_t column);
  sheet::Range Range(std::string_view address);  // "A1:$H40", "A41"

  // Pastes the clipboard at destination's top-left cell: values, formulas (relative
  // references moved by the offset), styles and merged areas.
  void Paste(const sheet::Range& destination);

  // Room for every row up to lastRow, for a caller that knows how tall the sheet grows: a
  // table grown row by row holds its old and its new copy at each move.
  void ReserveRows(int32_t lastRow);

  sheet::PageSetup& PageSetup();
  const sheet::PageSetup& PageSetup() const;

  // Horizontal page breaks: a break stands above the given row.
  void AddHPageBreak(const sheet::Range& before);
  std::vector<int32_t> HPageBreaks() const;

  // Renders the print area for the user and returns when the preview is closed; does
  // nothing where no viewer is set or there is no display.
  void PrintPreview();

  Workbook& Parent() const { return *book_; }
  int32_t MaxRows() const;  // of the workbook's format
  int32_t MaxColumns() const;

  SheetData& Data() { return *data_; }
  const SheetData& Data() const { return *data_; }

 private:
  Workbook* book_;
  std::unique_ptr<SheetData> data_;
};

}  // namespace tally::sheet
