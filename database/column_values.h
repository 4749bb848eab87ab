#pragma once
// The values of one result column, each kept once: a report's statement repeats the same
// names, dates, times and hours on row after row, so a row holds an index per column.

#include <cstdint>
#include <memory>
#include <vector>

#include "automation/variant.h"

namespace tally::db {

class ColumnValues {
 public:
  // The index of a value identical to this one (same type, same bits), kept before or now.
  uint32_t Add(Variant&& value);
  // The value the last Add gave (nullptr before any), and Add of that same value again.
  const Variant* Last() const { return count_ > 0 ? &At(last_) : nullptr; }
  uint32_t AddLast();
  // Stable: later additions never move a value.
  const Variant& At(uint32_t index) const { return chunks_[index / kChunk][index % kChunk]; }
  size_t Count() const { return count_; }

 private:
  static constexpr uint32_t kChunk = 256;

  void Offer();
  uint32_t Append(Variant&& value);
  bool Lookup(const Variant& value, uint64_t tag, uint32_t& index) const;
  void Insert(uint64_t tag, uint32_t index);
  void Grow();

  std::vector<std::unique_ptr<Variant[]>> chunks_;
  uint32_t count_ = 0;
  // Open addressing: the hash's upper half and 1 + an index, 0 for a free slot; the hash
  // half spares most comparisons of values that differ.
  std::vector<uint64_t> slots_;
  size_t offered_ = 0;
  uint32_t last_ = 0;  // the value the last Add gave
  // Off once most values of the column are new (a free-text column): each is then kept
  // as it comes, without the table's cost.
  bool sharing_ = true;
};

}  // namespace tally::db
