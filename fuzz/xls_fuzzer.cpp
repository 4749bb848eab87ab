// libFuzzer entry for the .xls reader: any bytes either read as a workbook or end in a
// tally::Error. What reads has its kept items copied, pasted and moved by row edits as the
// generators do, is written back and read again, so the writer meets odd models too.

#include <cstddef>
#include <cstdint>
#include <span>

#include "automation/error.h"
#include "spreadsheet/codec.h"
#include "spreadsheet/model.h"
#include "spreadsheet/xls/xls_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tally::sheet;
  std::unique_ptr<BookData> book;
  try {
    book = ReadXlsBytes(std::span<const uint8_t>(data, size), "fuzz.xls");
  } catch (const tally::Error&) {
    return 0;
  }
  for (auto& sheet : book->sheets) {
    if (!sheet->extras) continue;
    const Area block{1, 1, 20, 10};
    auto captured = sheet->extras->CaptureArea(block);
    sheet->extras->RowsInserted(3, 2);
    if (captured) captured->RowsDeleted(2, 1);
    sheet->extras->PasteArea(captured.get(), block, Area{30, 1, 49, 10});
    sheet->extras->RowsDeleted(1, 5);
  }
  try {
    std::vector<uint8_t> out = WriteXlsBytes(*book, SheetsOf(*book), "fuzz.xls");
    ReadXlsBytes(out, "fuzz-out.xls");
  } catch (const tally::Error&) {
  }
  return 0;
}
