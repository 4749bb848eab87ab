#pragma once
// The values of one result column, each kept once: a report's statement repeats the same
// names, dates, times and hours on row after row, so a row holds an index per column.

#include <cstdint>
#include <deque>
#include <vector>

#include "automation/variant.h"

namespace tally::db {

class ColumnValues {
 public:
  // The index of a value equal to this one (same type, same bits), kept before or now.
  uint32_t Add(Variant&& value);
  // Stable: later additions never move a value.
  const Variant& At(uint32_t index) const { return values_[index]; }
  size_t Count() const { return values_.size(); }

 private:
  bool Lookup(const Variant& value, size_t hash, uint32_t& index) const;
  void Insert(size_t hash, uint32_t index);
  void Grow();

  std::deque<Variant> values_;
  // Open addressing: 1 + an index into values_, 0 for a free slot.
  std::vector<uint32_t> slots_;
  size_t offered_ = 0;
  uint32_t last_ = 0;  // the value the last Add gave
  // Off once most values of the column are new (a free-text column): each is then kept
  // as it comes, without the table's cost.
  bool sharing_ = true;
};

}  // namespace tally::db
