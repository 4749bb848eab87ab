#pragma once
// The embedded driver: a connection to an SQLite database file.

#include <memory>
#include <string>

#include "database/connection.h"

struct sqlite3;

namespace tally::db {

class SqliteConnection : public Connection {
 public:
  // Opens an existing file; readOnly opens it with SQLITE_OPEN_READONLY, otherwise the file
  // is created when missing.
  SqliteConnection(const std::string& path, bool readOnly);

  std::string ConnectionString() const override;  // "Provider=SQLite;Data Source=PATH"
  Recordset Execute(std::string_view sql, const std::vector<Variant>& params = {}) override;
  std::string DriverName() const override { return "sqlite"; }
  const SqlDialect& Dialect() const override;

  const std::string& Path() const { return path_; }
  bool ReadOnly() const { return readOnly_; }

 private:
  Recordset Run(std::string_view sql, const std::vector<Variant>& params);

  struct Closer {
    void operator()(sqlite3* db) const;
  };
  std::string path_;
  bool readOnly_;
  std::unique_ptr<sqlite3, Closer> db_;
};

}  // namespace tally::db
