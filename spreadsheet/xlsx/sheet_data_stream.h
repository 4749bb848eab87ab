#pragma once
// A worksheet part read as a stream: the cells of <sheetData> go straight into the sheet's
// rows as the bytes arrive, so a part of any size is never held whole nor as a document
// tree. The rest of the part (columns, merges, page setup, kept elements) is small; its bytes
// are kept, with an empty <sheetData/> in place of the cells, for the document reader.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "spreadsheet/model.h"
#include "spreadsheet/xlsx/shared_string_table.h"

namespace tally::sheet::xlsx {

// "B7" -> row 7, column 2; false when malformed or past the format's last row or column.
bool ParseCellRef(std::string_view s, int32_t* row, int32_t* column);

class SheetDataStream {
 public:
  SheetDataStream(const std::string& label, const SharedStringTable& strings, SheetData& sheet);
  ~SheetDataStream();
  SheetDataStream(const SheetDataStream&) = delete;
  SheetDataStream& operator=(const SheetDataStream&) = delete;

  // The next bytes of the part, cut anywhere. Error 1004 naming the label (and the cell)
  // for damaged XML or content.
  void Feed(std::string_view bytes);
  // The end of the part: checks it is complete and returns the XML outside <sheetData>.
  std::string Finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace tally::sheet::xlsx
