#include "database/column_values.h"

namespace tally::db {

namespace {

constexpr size_t kFirstSlots = 64;
// After this many values a column where more than half were new stops sharing.
constexpr size_t kTrialValues = 4096;

uint64_t TagOf(size_t hash) {
  return static_cast<uint64_t>(hash) & 0xffffffff00000000ull;
}

}  // namespace

void ColumnValues::Offer() {
  ++offered_;
  if (sharing_ && offered_ == kTrialValues && count_ > kTrialValues / 2) {
    sharing_ = false;
    std::vector<uint64_t>().swap(slots_);
  }
}

uint32_t ColumnValues::AddLast() {
  Offer();
  return last_;
}

uint32_t ColumnValues::Add(Variant&& value) {
  Offer();
  // Rows of one employee repeat the column's last value: no hashing for those.
  if (count_ > 0 && At(last_).Identical(value)) return last_;
  if (!sharing_ || value.GetType() == Variant::Type::Object)
    return last_ = Append(std::move(value));
  const size_t hash = value.Hash();
  uint32_t found = 0;
  if (Lookup(value, hash, found)) return last_ = found;
  const uint32_t index = Append(std::move(value));
  if ((size_t(count_) + 1) * 2 > slots_.size()) Grow();  // at most half full
  Insert(hash, index);
  return last_ = index;
}

uint32_t ColumnValues::Append(Variant&& value) {
  if (count_ % kChunk == 0) chunks_.push_back(std::make_unique<Variant[]>(kChunk));
  chunks_.back()[count_ % kChunk] = std::move(value);
  return count_++;
}

bool ColumnValues::Lookup(const Variant& value, uint64_t hash, uint32_t& index) const {
  if (slots_.empty()) return false;
  const size_t mask = slots_.size() - 1;
  const uint64_t tag = TagOf(hash);
  for (size_t at = hash & mask;; at = (at + 1) & mask) {
    const uint64_t slot = slots_[at];
    if (slot == 0) return false;
    const auto candidate = static_cast<uint32_t>(slot) - 1;
    if ((slot & 0xffffffff00000000ull) == tag && At(candidate).Identical(value)) {
      index = candidate;
      return true;
    }
  }
}

void ColumnValues::Insert(uint64_t hash, uint32_t index) {
  const size_t mask = slots_.size() - 1;
  size_t at = hash & mask;
  while (slots_[at] != 0) at = (at + 1) & mask;
  slots_[at] = TagOf(hash) | (uint64_t{index} + 1);
}

void ColumnValues::Grow() {
  std::vector<uint64_t> old;
  old.swap(slots_);
  slots_.assign(old.empty() ? kFirstSlots : old.size() * 2, 0);
  for (const uint64_t slot : old) {
    if (slot == 0) continue;
    const auto index = static_cast<uint32_t>(slot) - 1;
    Insert(At(index).Hash(), index);
  }
}

}  // namespace tally::db
