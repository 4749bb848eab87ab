#include <algorithm>

#include "spreadsheet/xls/biff_ids.h"
#include "spreadsheet/xls/byte_order.h"
#include "spreadsheet/xls/xls_extras.h"

namespace tally::sheet::xls {

// Notes name their cell; they follow row moves. Drawing anchors stay where they are.
void XlsSheetExtras::RowsInserted(int32_t at, int32_t count) {
  for (KeptRecord& r : body) {
    if (r.type != rec::kNote || r.data.size() < 4) continue;
    int32_t row = Load16(r.data.data()) + 1;
    if (row >= at) Store16(r.data.data(), uint16_t(std::min(row + count, 65536) - 1));
  }
}

void XlsSheetExtras::RowsDeleted(int32_t first, int32_t count) {
  // A note on a deleted row stays with its drawing, on the first row after the gap.
  for (KeptRecord& r : body) {
    if (r.type != rec::kNote || r.data.size() < 4) continue;
    int32_t row = Load16(r.data.data()) + 1;
    if (row >= first + count) {
      Store16(r.data.data(), uint16_t(row - count - 1));
    } else if (row >= first) {
      Store16(r.data.data(), uint16_t(first - 1));
    }
  }
}

}  // namespace tally::sheet::xls
