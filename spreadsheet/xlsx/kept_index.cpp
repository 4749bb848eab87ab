#include "spreadsheet/xlsx/kept_index.h"

#include <algorithm>
#include <climits>

#include "spreadsheet/xlsx/sqref.h"

namespace tally::sheet::xlsx {

size_t CoverRefs(std::string_view text, int32_t rows, RowBands& bands) {
  size_t items = 0;
  for (size_t at = text.find("ref=\""); at != std::string_view::npos;
       at = text.find("ref=\"", at + 5)) {
    const size_t end = text.find('"', at + 5);
    Sqref list =
        ParseSqref(text.substr(at + 5, end == std::string_view::npos ? end : end - at - 5));
    if (end == std::string_view::npos || !list.other.empty()) bands.Cover(1, INT32_MAX - 1);
    for (const Area& a : list.areas) bands.Cover(a.firstRow + rows, a.lastRow + rows);
    items += list.areas.size() + list.other.size();
    if (end == std::string_view::npos) break;
  }
  return items;
}

}  // namespace tally::sheet::xlsx
