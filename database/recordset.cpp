#include "database/recordset.h"

#include <algorithm>

#include "automation/ascii_case.h"
#include "automation/error.h"

namespace tally::db {

namespace {

// Rows per chunk of indices: small enough that a fill releasing block after block gives
// memory back as it goes.
constexpr size_t kChunkRows = 1024;

[[noreturn]] void ThrowNoCurrentRecord() {
  throw Error(errc::kNoCurrentRecord,
              "Either BOF or EOF is True, or the current record has been deleted. Requested "
              "operation requires a current record.");
}

[[noreturn]] void ThrowItemNotFound(const std::string& what) {
  throw Error(errc::kItemNotFound,
              "Item cannot be found in the collection corresponding to the requested name or "
              "ordinal: " +
                  what);
}

}  // namespace

const std::string& Field::Name() const {
  return owner_->columns_.at(column_);
}

const Variant& Field::Value() const {
  if (owner_->AtEnd() || owner_->position_ < owner_->released_) ThrowNoCurrentRecord();
  return owner_->ValueAt(owner_->position_, column_);
}

Field Fields::Item(std::string_view name) const {
  const int index = owner_->ColumnIndex(name);
  if (index < 0) ThrowItemNotFound("'" + std::string(name) + "'");
  return Field(owner_, static_cast<size_t>(index));
}

Field Fields::Item(size_t index) const {
  if (index >= owner_->ColumnNames().size()) {
    ThrowItemNotFound("column " + std::to_string(index) + " of " +
                      std::to_string(owner_->ColumnNames().size()));
  }
  return Field(owner_, index);
}

size_t Fields::Count() const {
  return owner_->ColumnNames().size();
}

Recordset::Recordset(std::vector<std::string> columns) : columns_(std::move(columns)) {
  // Columns match as the classic data library matches them: ASCII letters without regard to
  // case, everything else byte for byte.
  foldedColumns_.reserve(columns_.size());
  for (const auto& name : columns_) foldedColumns_.push_back(Lowered(name));
  values_.resize(columns_.size());
}

Recordset::Recordset(std::vector<std::string> columns, std::vector<std::vector<Variant>> rows)
    : Recordset(std::move(columns)) {
  for (size_t r = 0; r < rows.size(); ++r) {
    if (rows[r].size() != columns_.size()) {
      throw Error(errc::kInvalidArgument, "Invalid procedure call or argument: row " +
                                              std::to_string(r) + " has " +
                                              std::to_string(rows[r].size()) + " values for " +
                                              std::to_string(columns_.size()) + " columns");
    }
  }
  ReserveRows(rows.size());
  for (std::vector<Variant>& row : rows) std::move(row.begin(), row.end(), AddRow().begin());
  Settle();
}

void Recordset::ReserveRows(size_t rows) {
  chunks_.reserve((count_ + rows + kChunkRows - 1) / kChunkRows);
}

std::span<Variant> Recordset::AddRow() {
  Settle();
  filling_.assign(columns_.size(), Variant());
  keeping_.assign(columns_.size(), 0);
  pending_ = true;
  ++count_;
  return filling_;
}

const Variant* Recordset::PreviousValue(size_t column) const {
  if (!pending_ || count_ < 2 || column >= values_.size()) return nullptr;
  return values_[column].Last();
}

void Recordset::KeepPreviousValue(size_t column) {
  if (PreviousValue(column)) keeping_[column] = 1;
}

void Recordset::Settle() const {
  if (!pending_) return;
  pending_ = false;
  const size_t row = count_ - 1;
  const size_t width = columns_.size();
  if (width == 0) return;
  if (row / kChunkRows >= chunks_.size()) {
    chunks_.push_back(std::make_unique_for_overwrite<uint32_t[]>(kChunkRows * width));
  }
  uint32_t* indices = chunks_[row / kChunkRows].get() + (row % kChunkRows) * width;
  for (size_t c = 0; c < width; ++c)
    indices[c] = keeping_[c] ? values_[c].AddLast() : values_[c].Add(std::move(filling_[c]));
}

const Variant& Recordset::ValueAt(size_t row, size_t column) const {
  Settle();
  const uint32_t* indices = chunks_[row / kChunkRows].get() + (row % kChunkRows) * columns_.size();
  return values_[column].At(indices[column]);
}

void Recordset::MoveNext() {
  if (AtEnd()) ThrowNoCurrentRecord();
  ++position_;
}

void Recordset::ReleaseRowsBefore(size_t row) {
  const size_t before = released_;
  released_ = std::max(released_, std::min(row, count_));
  // Only whole chunks go; the values stay, shared with the rows still kept.
  for (size_t c = before / kChunkRows; c < chunks_.size() && (c + 1) * kChunkRows <= released_;
       ++c) {
    chunks_[c].reset();
  }
}

int Recordset::ColumnIndex(std::string_view name) const {
  const std::string wanted = Lowered(name);
  // The first of equal names wins, as with joined tables that share a column name.
  for (size_t i = 0; i < foldedColumns_.size(); ++i) {
    if (foldedColumns_[i] == wanted) return static_cast<int>(i);
  }
  return -1;
}

void Recordset::ThrowOutOfRange(size_t row, size_t column) const {
  const std::string released = row < released_ ? " (released after it was read)" : std::string();
  throw Error(errc::kSubscriptOutOfRange, "Subscript out of range: row " + std::to_string(row) +
                                              ", column " + std::to_string(column) + " of " +
                                              std::to_string(count_) + " x " +
                                              std::to_string(columns_.size()) + released);
}

const Variant& Recordset::At(size_t row, size_t column) const {
  if (row >= count_ || row < released_ || column >= columns_.size()) {
    ThrowOutOfRange(row, column);
  }
  return ValueAt(row, column);
}

}  // namespace tally::db
