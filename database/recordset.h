#pragma once
// A fully fetched result: the true row count is always known.

#include <cstdint>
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

class Recordset {
 public:
  Recordset() = default;
  Recordset(std::vector<std::string> columns, std::vector<std::vector<Variant>> rows);

  int32_t RecordCount() const { return static_cast<int32_t>(rows_.size()); }
  bool AtEnd() const { return position_ >= rows_.size(); }
  void MoveNext();  // Error 3021 when already at the end
  void MoveFirst() { position_ = 0; }
  size_t Position() const { return position_; }

  tally::db::Fields Fields() const { return tally::db::Fields(this); }
  const std::vector<std::string>& ColumnNames() const { return columns_; }
  // Column index by name without regard to letter case; -1 when absent.
  int ColumnIndex(std::string_view name) const;
  const Variant& At(size_t row, size_t column) const;  // direct access for bulk readers

 private:
  friend class Field;
  std::vector<std::string> columns_;
  std::vector<std::string> foldedColumns_;  // lower-case ASCII, for name lookups
  std::vector<std::vector<Variant>> rows_;
  size_t position_ = 0;
};

}  // namespace tally::db
