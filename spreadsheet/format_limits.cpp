#include "spreadsheet/format_limits.h"

namespace tally::sheet {

std::optional<size_t> MaxPageBreaksOf(FileFormat) {
  // The spreadsheet application's own limit, the same in both formats.
  return 1026;
}

std::optional<size_t> MaxCellTextOf(FileFormat) {
  // Both formats: .xls records cannot hold more, and spreadsheet applications refuse or cut
  // longer .xlsx cells, so a report would not show what was written.
  return kCellTextFitsEveryFormat;
}

size_t Utf16Units(const std::string& text) {
  size_t n = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    if ((c & 0xC0) == 0x80) continue;
    n += c >= 0xF0 ? 2 : 1;  // four-byte sequences need a surrogate pair
  }
  return n;
}

}  // namespace tally::sheet
