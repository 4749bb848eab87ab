#pragma once
// The embedded driver: a connection to an SQLite database file.

#include <chrono>
#include <memory>
#include <string>

#include "database/connection.h"
#include "database/connection_text.h"

struct sqlite3;

namespace tally::db {

class SqliteConnection : public Connection {
 public:
  // Opens an existing file; readOnly opens it with SQLITE_OPEN_READONLY, otherwise the file
  // is created when missing. ";StatementTimeout=N" after the path limits each statement to N
  // seconds (connection_text.h).
  SqliteConnection(const std::string& path, bool readOnly);

  std::string ConnectionString() const override;  // "Provider=SQLite;Data Source=PATH"
  Recordset Execute(std::string_view sql, const std::vector<Variant>& params = {}) override;
  std::string DriverName() const override { return "sqlite"; }
  const SqlDialect& Dialect() const override;

  const std::string& Path() const { return path_; }
  bool ReadOnly() const { return readOnly_; }

  // Stops the statement now running (from any thread); that Execute then fails.
  void CancelStatement() override;

 private:
  Recordset Run(std::string_view sql, const std::vector<Variant>& params);
  static int Progress(void* self);

  struct Closer {
    void operator()(sqlite3* db) const;
  };
  std::string path_;
  bool readOnly_;
  ConnectionLimits limits_;
  std::unique_ptr<sqlite3, Closer> db_;
  // The end of the running statement's time; a statement past it is interrupted.
  std::chrono::steady_clock::time_point deadline_ = std::chrono::steady_clock::time_point::max();
  bool timedOut_ = false;
};

}  // namespace tally::db
