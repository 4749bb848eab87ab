#pragma once
// The ODBC driver: a connection through the unixODBC driver manager.

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "database/connection.h"
#include "database/connection_text.h"
#include "database/odbc_handles.h"
#include "database/pg_native_rows.h"
#include "database/process_sockets.h"
#include "database/stall_watch.h"

namespace tally::db {

class OdbcConnection : public Connection {
 public:
  // connectionString as SQLDriverConnect takes it ("DSN=...;" or "Driver=...;Database=..."),
  // with LoginTimeout= and StatementTimeout= of our own (connection_text.h). readOnly asks
  // the driver for a read-only connection and, on a server, runs every statement inside a
  // read-only transaction that is rolled back after it.
  OdbcConnection(const std::string& connectionString, bool readOnly);
  ~OdbcConnection() override;

  std::string ConnectionString() const override;  // "Provider=MSDASQL;" + the given string
  Recordset Execute(std::string_view sql, const std::vector<Variant>& params = {}) override;
  std::string DriverName() const override { return "odbc"; }
  const SqlDialect& Dialect() const override { return dialect_; }
  std::string CatalogTableName(std::string_view table) override;
  std::string CatalogColumnName(std::string_view table, std::string_view column) override;

  // Asks the server to stop the statement now running (from any thread); that Execute then
  // fails with the server's word for the cancel. Nothing happens when none runs.
  void CancelStatement() override;

 private:
  void Connect(bool readOnly);
  // One statement inside the session's transaction, which ends after it however it ends.
  Recordset Statement(std::string_view sql, const std::vector<Variant>& params);
  // One statement under the stall watch.
  Recordset Run(std::string_view sql, const std::vector<Variant>& params);
  Recordset RunWatched(std::string_view sql, const std::vector<Variant>& params);
  void EndTransaction();
  void SetUpSession(bool readOnly);
  void EnforceReadOnly();
  void CheckReadOnly();
  void OpenNativeRows();
  void CutConnection(const std::vector<OpenSocket>& before);
  void ThrowIfCut() const;
  [[noreturn]] void ThrowStalled(std::string_view sql);
  std::string Info(SQLUSMALLINT item);  // a text of SQLGetInfo, empty when the driver has none
  const std::vector<std::string>& Tables();

  std::string connectionString_;
  std::string driverText_;  // without our own keys
  ConnectionLimits limits_;
  std::string server_;  // for messages
  OdbcHandle environment_;
  OdbcHandle connection_;
  bool connected_ = false;
  // Autocommit is off and every statement ends with a rollback.
  bool transactional_ = false;
  // The connection's sockets, cut when the server stops answering; after that every call
  // fails at once.
  std::vector<OpenSocket> sockets_;
  StallWatcher watcher_;
  bool cut_ = false;
  std::mutex runningMutex_;
  SQLHSTMT running_ = SQL_NULL_HSTMT;
  bool nativeRunning_ = false;
  SqlDialect dialect_;
  std::unique_ptr<PgNativeRows> native_;  // the SELECTs of a read-only PostgreSQL session
  // The catalogue, read once per connection when a server statement first needs it.
  std::optional<std::vector<std::string>> tables_;
  std::map<std::string, std::vector<std::string>> columns_;  // by lower-case table name
};

}  // namespace tally::db
