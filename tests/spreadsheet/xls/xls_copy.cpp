// Test helper: reads an .xls with the codec and writes it back unchanged.
// Exit 0 on success, 2 with the error on standard error when the reader refuses the file.

#include <cstdio>
#include <exception>

#include "automation/error.h"
#include "spreadsheet/codec.h"
#include "spreadsheet/xls/xls_codec.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: xls_copy IN.xls OUT.xls\n");
    return 1;
  }
  std::unique_ptr<tally::sheet::BookData> book;
  try {
    book = tally::sheet::ReadXls(argv[1]);
  } catch (const tally::Error& e) {
    std::fprintf(stderr, "refused: %s\n", e.Description().c_str());
    return 2;
  }
  try {
    tally::sheet::WriteXls(*book, tally::sheet::SheetsOf(*book), argv[2]);
  } catch (const tally::Error& e) {
    std::fprintf(stderr, "write failed: %s\n", e.Description().c_str());
    return 3;
  }
  return 0;
}
