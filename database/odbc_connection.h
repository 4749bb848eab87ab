#pragma once
// The ODBC driver: a connection through the unixODBC driver manager.

#include <string>

#include "database/connection.h"
#include "database/odbc_handles.h"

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

 private:
  Recordset Run(std::string_view sql, const std::vector<Variant>& params);
  void EnforceReadOnly();

  std::string connectionString_;
  OdbcHandle environment_;
  OdbcHandle connection_;
  bool connected_ = false;
};

}  // namespace tally::db
