#include "database/column_values.h"

namespace tally::db {

namespace {

constexpr size_t kFirstSlots = 64;
// After this many values a column where more than half were new stops sharing.
constexpr size_t kTrialValues = 4096;

}  // namespace

uint32_t ColumnValues::Add(Variant&& value) {
  ++offered_;
  if (sharing_ && offered_ == kTrialValues && values_.size() > kTrialValues / 2) {
    sharing_ = false;
    std::vector<uint32_t>().swap(slots_);
  }
  const auto next = static_cast<uint32_t>(values_.size());
  // Rows of one employee repeat the column's last value: no hashing for those.
  if (next > 0 && values_[last_].Identical(value)) return last_;
  if (!sharing_ || value.GetType() == Variant::Type::Object) {
    values_.push_back(std::move(value));
    return last_ = next;
  }
  const size_t hash = value.Hash();
  uint32_t found = 0;
  if (Lookup(value, hash, found)) return last_ = found;
  values_.push_back(std::move(value));
  if ((values_.size() + 1) * 2 > slots_.size()) Grow();  // at most half full
  Insert(hash, next);
  return last_ = next;
}

bool ColumnValues::Lookup(const Variant& value, size_t hash, uint32_t& index) const {
  if (slots_.empty()) return false;
  const size_t mask = slots_.size() - 1;
  for (size_t at = hash & mask;; at = (at + 1) & mask) {
    const uint32_t slot = slots_[at];
    if (slot == 0) return false;
    if (values_[slot - 1].Identical(value)) {
      index = slot - 1;
      return true;
    }
  }
}

void ColumnValues::Insert(size_t hash, uint32_t index) {
  const size_t mask = slots_.size() - 1;
  size_t at = hash & mask;
  while (slots_[at] != 0) at = (at + 1) & mask;
  slots_[at] = index + 1;
}

void ColumnValues::Grow() {
  std::vector<uint32_t> old;
  old.swap(slots_);
  slots_.assign(old.empty() ? kFirstSlots : old.size() * 2, 0);
  for (const uint32_t slot : old) {
    if (slot != 0) Insert(values_[slot - 1].Hash(), slot - 1);
  }
}

}  // namespace tally::db
