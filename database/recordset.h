#pragma once
// A fully fetched result: the true row count is always known.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "automation/variant.h"
#include "database/column_values.h"

namespace tally::db {

class Recordset;

class Field {
 public:
  Field(const Recordset* owner, size_t column) : owner_(owner), column_(column) {}
  const std::string& Name() const;
  const Variant& Value() const;  // Error when the recordset is at its end

 private:
  const Recordset* owner_;
  size_t column_;
};

class Fields {
 public:
  explicit Fields(const Recordset* owner) : owner_(owner) {}
  Field Item(std::string_view name) const;  // without regard to letter case; Error 3265 if absent
  Field Item(size_t index) const;
  size_t Count() const;

 private:
  const Recordset* owner_;
};

// Each column keeps its values once (ColumnValues) and a row is one index per column, held
// in chunks of rows: the 10,000-employee monthly statement, 305,000 rows of 18 values, took
// 221 MB as rows of values and takes 35 MB so. Readers get references to the kept values,
// which never move.
class Recordset {
 public:
  Recordset() = default;
  // Columns only: a driver adds the rows as it fetches them.
  explicit Recordset(std::vector<std::string> columns);
  Recordset(std::vector<std::string> columns, std::vector<std::vector<Variant>> rows);

  // Room for this many rows more, when the driver knows the count before fetching.
  void ReserveRows(size_t rows);
  // A new last row of empty values for the driver to fill in place; valid until the next
  // call of any member. Its values are taken in at that call.
  std::span<Variant> AddRow();
  // For the row being filled: the value `column` holds in the row before it (nullptr for
  // the first row), and the same value taken again. A driver that reads what the row before
  // held (a statement repeats names and dates row after row) keeps it so, without building
  // the value anew; the column's slot in the row is then not read.
  const Variant* PreviousValue(size_t column) const;
  void KeepPreviousValue(size_t column);

  int32_t RecordCount() const { return static_cast<int32_t>(count_); }
  bool AtEnd() const { return position_ >= count_; }
  void MoveNext();  // Error 3021 when already at the end
  void MoveFirst() { position_ = 0; }
  size_t Position() const { return position_; }

  // Lets go of every row before this one, for a reader that has written them and will not
  // come back. RecordCount is unchanged; reading a released row fails as a deleted one does
  // (Field::Value 3021, At 9). Positions past the end release every row.
  void ReleaseRowsBefore(size_t row);
  size_t ReleasedRows() const { return released_; }

  tally::db::Fields Fields() const { return tally::db::Fields(this); }
  const std::vector<std::string>& ColumnNames() const { return columns_; }
  // Column index by name without regard to letter case; -1 when absent.
  int ColumnIndex(std::string_view name) const;
  // Direct access for bulk readers: a reference to the kept value, no copy.
  const Variant& At(size_t row, size_t column) const;

 private:
  friend class Field;
  [[noreturn]] void ThrowOutOfRange(size_t row, size_t column) const;
  // Takes in the row a driver was filling.
  void Settle() const;
  const Variant& ValueAt(size_t row, size_t column) const;

  std::vector<std::string> columns_;
  std::vector<std::string> foldedColumns_;  // lower-case ASCII, for name lookups
  // Settle changes them from const readers: the row being filled is part of the result.
  mutable std::vector<ColumnValues> values_;  // one per column
  // kChunkRows rows of columns_.size() indices each; a chunk goes once all its rows are
  // released, so a chunk before the first kept row may be null.
  mutable std::vector<std::unique_ptr<uint32_t[]>> chunks_;
  mutable std::vector<Variant> filling_;
  std::vector<uint8_t> keeping_;  // per column of the row being filled: 1 = previous value
  mutable bool pending_ = false;
  size_t count_ = 0;     // rows, the one being filled included
  size_t released_ = 0;  // rows before this one hold no values
  size_t position_ = 0;
};

}  // namespace tally::db
