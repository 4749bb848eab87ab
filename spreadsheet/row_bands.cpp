#include "spreadsheet/row_bands.h"

#include <algorithm>
#include <iterator>

namespace tally::sheet {

void RowBands::Cover(int32_t first, int32_t last) {
  if (last < first) return;
  // Join every band that overlaps or touches [first, last].
  auto it = bands_.upper_bound(first);
  if (it != bands_.begin() && std::prev(it)->second >= first - 1) --it;
  while (it != bands_.end() && it->first <= last + 1) {
    first = std::min(first, it->first);
    last = std::max(last, it->second);
    it = bands_.erase(it);
  }
  bands_.emplace(first, last);
}

bool RowBands::Meets(int32_t first, int32_t last) const {
  auto it = bands_.upper_bound(last);
  return it != bands_.begin() && std::prev(it)->second >= first;
}

}  // namespace tally::sheet
