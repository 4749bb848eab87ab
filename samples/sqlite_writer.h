#pragma once
// Just enough of SQLite to build the sample file quickly: one connection, prepared inserts.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace tally::samples {

class SqliteStatement;

class SqliteFile {
 public:
  explicit SqliteFile(const std::filesystem::path& path);  // created when missing
  ~SqliteFile();
  SqliteFile(const SqliteFile&) = delete;
  SqliteFile& operator=(const SqliteFile&) = delete;

  void Execute(std::string_view sql);  // one or more statements, no results
  SqliteStatement Prepare(std::string_view sql);
  void Close();  // Error when the file cannot be finished

  sqlite3* Handle() const { return db_; }

 private:
  sqlite3* db_ = nullptr;
  std::filesystem::path path_;
};

class SqliteStatement {
 public:
  SqliteStatement(SqliteFile& file, sqlite3_stmt* statement);
  SqliteStatement(SqliteStatement&& other) noexcept;
  SqliteStatement& operator=(SqliteStatement&&) = delete;
  ~SqliteStatement();

  // Binds in order, starting again after each Step.
  SqliteStatement& Text(std::string_view value);
  SqliteStatement& OptionalText(const std::optional<std::string>& value);
  SqliteStatement& Int(int64_t value);
  SqliteStatement& Real(double value);
  SqliteStatement& OptionalReal(std::optional<double> value);
  SqliteStatement& Null();

  void Run();  // for inserts: runs, then resets for the next row
  bool Row();  // for queries: true while there is a row
  std::string ColumnText(int column) const;

 private:
  void Check(int rc, const char* what) const;
  SqliteFile* file_;
  sqlite3_stmt* statement_;
  int next_ = 1;
};

}  // namespace tally::samples
