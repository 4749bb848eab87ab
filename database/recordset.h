#pragma once
// A fully fetched result: the true row count is always known.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "automation/variant.h"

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

// Each row is one allocation of its values, filled in place by the driver. One table for the
// whole result, or one per 32 to 8,192 rows, measured slower on the 10,000-employee monthly
// run (6 to 14 %): the rows are freed before the save, and the heap they leave is where the
// save then writes its XML; memory the table returned to the system had to be faulted in again.
class Recordset {
 public:
  Recordset() = default;
  // Columns only: a driver adds the rows as it fetches them.
  explicit Recordset(std::vector<std::string> columns);
  Recordset(std::vector<std::string> columns, std::vector<std::vector<Variant>> rows);

  // Room for this many rows more, when the driver knows the count before fetching.
  void ReserveRows(size_t rows);
  // A new last row of empty values for the driver to fill in place; valid until the next call.
  std::span<Variant> AddRow();

  int32_t RecordCount() const { return static_cast<int32_t>(rows_.size()); }
  bool AtEnd() const { return position_ >= rows_.size(); }
  void MoveNext();  // Error 3021 when already at the end
  void MoveFirst() { position_ = 0; }
  size_t Position() const { return position_; }

  tally::db::Fields Fields() const { return tally::db::Fields(this); }
  const std::vector<std::string>& ColumnNames() const { return columns_; }
  // Column index by name without regard to letter case; -1 when absent.
  int ColumnIndex(std::string_view name) const;
  // Direct access for bulk readers: references into the table, no copies.
  const Variant& At(size_t row, size_t column) const;
  std::span<const Variant> Row(size_t row) const;  // Error 9 past the last row

 private:
  friend class Field;
  [[noreturn]] void ThrowOutOfRange(size_t row, size_t column) const;

  std::vector<std::string> columns_;
  std::vector<std::string> foldedColumns_;  // lower-case ASCII, for name lookups
  std::vector<std::vector<Variant>> rows_;  // columns_.size() values each
  size_t position_ = 0;
};

}  // namespace tally::db
