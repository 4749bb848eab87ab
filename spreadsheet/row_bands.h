#pragma once
// Rows covered by a sheet's kept items (rules, links, notes, pictures), as disjoint bands: a
// paste whose rows miss every band has nothing of the sheet's to take away, and is told so
// without a look at the items themselves.

#include <cstdint>
#include <map>

namespace tally::sheet {

class RowBands {
 public:
  void Clear() { bands_.clear(); }
  void Cover(int32_t first, int32_t last);
  bool Meets(int32_t first, int32_t last) const;

 private:
  std::map<int32_t, int32_t> bands_;  // first row -> last row
};

}  // namespace tally::sheet
