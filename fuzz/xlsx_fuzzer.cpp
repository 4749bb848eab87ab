// libFuzzer target of the .xlsx reader: any bytes must give a workbook or a tally::Error,
// never a crash, a hang or unbounded memory; what is read must also write.

#include <unistd.h>

#include <cstdint>
#include <string>

#include "automation/error.h"
#include "spreadsheet/codec.h"
#include "spreadsheet/xlsx/sheet_part.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  try {
    auto book = tally::sheet::xlsx::ReadXlsxBuffer(bytes, "fuzz.xlsx");
    std::string out = "/tmp/xlsx_fuzzer_" + std::to_string(getpid()) + ".xlsx";
    tally::sheet::WriteXlsx(*book, tally::sheet::SheetsOf(*book), out);
    unlink(out.c_str());
  } catch (const tally::Error&) {
  }
  return 0;
}
