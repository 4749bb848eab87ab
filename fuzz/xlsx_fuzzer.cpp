// libFuzzer target of the .xlsx reader: any bytes must give a workbook or a tally::Error,
// never a crash, a hang or unbounded memory; what is read must also write. Inputs that are
// no zip go straight to the worksheet parser (mutated zips rarely reach the XML), then
// through row edits, a copy and paste of a block, and the sheet writer.

#include <unistd.h>

#include <cstdint>
#include <string>

#include "automation/error.h"
#include "spreadsheet/codec.h"
#include "spreadsheet/xlsx/sheet_part.h"
#include "spreadsheet/xlsx/xlsx_extras.h"

namespace {

// A block copied and pasted below itself, and rows deleted through it, as the generators do.
void CopyPasteAndDelete(tally::sheet::FormatExtras& extras) {
  const tally::sheet::Area from{1, 1, 20, 26}, to{21, 2, 40, 27};
  auto capture = extras.CaptureArea(from);
  extras.PasteArea(capture.get(), from, to);
  extras.PasteArea(capture.get(), from, from);
  extras.RowsDeleted(3, 5);
}

void WholePackage(const std::string& bytes) {
  auto book = tally::sheet::xlsx::ReadXlsxBuffer(bytes, "fuzz.xlsx");
  for (auto& sheet : book->sheets)
    if (sheet->extras) CopyPasteAndDelete(*sheet->extras);
  std::string out = "/tmp/xlsx_fuzzer_" + std::to_string(getpid()) + ".xlsx";
  tally::sheet::WriteXlsx(*book, tally::sheet::SheetsOf(*book), out);
  unlink(out.c_str());
}

void SheetPart(std::string bytes) {
  using namespace tally::sheet;
  static const xlsx::SharedStringTable strings = [] {
    xlsx::SharedStringTable t;
    for (const char* s : {"a", "b", "c"}) t.Add(s, 0);
    return t;
  }();
  SheetData sheet;
  sheet.name = "Fuzz";
  xlsx::SheetExtras extras;
  // Pieces of varying size, so tokens fall across the parser's chunk borders.
  xlsx::ParseSheetPart(bytes, "fuzz.xml", {&strings}, sheet, extras, 1 + bytes.size() % 61);
  extras.RowsInserted(2, 3);
  extras.RowsDeleted(1, 2);
  CopyPasteAndDelete(extras);
  xlsx::StringTable table;
  bool formulas = false;
  xlsx::WriteSheetPart(sheet, &extras, table, false, true, &formulas);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  try {
    if (size >= 2 && data[0] == 'P' && data[1] == 'K')
      WholePackage(bytes);
    else
      SheetPart(std::move(bytes));
  } catch (const tally::Error&) {
  }
  return 0;
}
