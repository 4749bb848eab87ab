#pragma once
// The ODBC driver: a connection through the unixODBC driver manager.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "database/connection.h"
#include "database/odbc_handles.h"
#include "database/pg_native_rows.h"

namespace tally::db {

class OdbcConnection : public Connection {
 public:
  // connectionString as SQLDriverConnect takes it ("DSN=...;" or "Driver=...;Database=...").
  // readOnly asks the driver for a read-only connection.
  OdbcConnection(const std::string& connectionString, bool readOnly);
  ~OdbcConnection() override;

  std::string ConnectionString() const override;  // "Provider=MSDASQL;" + the given string
  Recordset Execute(std::string_view sql, const std::vector<Variant>& params = {}) override;
  std::string DriverName() const override { return "odbc"; }
  const SqlDialect& Dialect() const override { return dialect_; }
  std::string CatalogTableName(std::string_view table) override;
  std::string CatalogColumnName(std::string_view table, std::string_view column) override;

 private:
  Recordset Run(std::string_view sql, const std::vector<Variant>& params);
  void EnforceReadOnly();
  std::string Info(SQLUSMALLINT item);  // a text of SQLGetInfo, empty when the driver has none
  const std::vector<std::string>& Tables();

  std::string connectionString_;
  OdbcHandle environment_;
  OdbcHandle connection_;
  bool connected_ = false;
  SqlDialect dialect_;
  std::unique_ptr<PgNativeRows> native_;  // the SELECTs of a read-only PostgreSQL session
  // The catalogue, read once per connection when a server statement first needs it.
  std::optional<std::vector<std::string>> tables_;
  std::map<std::string, std::vector<std::string>> columns_;  // by lower-case table name
};

}  // namespace tally::db
