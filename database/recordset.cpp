#include "database/recordset.h"

#include "automation/ascii_case.h"
#include "automation/error.h"

namespace tally::db {

namespace {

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
  if (owner_->AtEnd()) ThrowNoCurrentRecord();
  return owner_->rows_[owner_->position_][column_];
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
  rows_ = std::move(rows);
}

void Recordset::ReserveRows(size_t rows) {
  rows_.reserve(rows_.size() + rows);
}

std::span<Variant> Recordset::AddRow() {
  return rows_.emplace_back(columns_.size());
}

void Recordset::MoveNext() {
  if (AtEnd()) ThrowNoCurrentRecord();
  ++position_;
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
  throw Error(errc::kSubscriptOutOfRange, "Subscript out of range: row " + std::to_string(row) +
                                              ", column " + std::to_string(column) + " of " +
                                              std::to_string(rows_.size()) + " x " +
                                              std::to_string(columns_.size()));
}

const Variant& Recordset::At(size_t row, size_t column) const {
  if (row >= rows_.size() || column >= columns_.size()) ThrowOutOfRange(row, column);
  return rows_[row][column];
}

std::span<const Variant> Recordset::Row(size_t row) const {
  if (row >= rows_.size()) ThrowOutOfRange(row, 0);
  return rows_[row];
}

}  // namespace tally::db
