#pragma once
// The host's open database connection, as the plug-ins see it.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "automation/object.h"
#include "database/recordset.h"
#include "database/sql_dialect.h"

namespace tally::db {

class Connection : public Object {
 public:
  // The text the connection was opened with: "sqlite:PATH" or "odbc:DSN=...;..." style,
  // written the way a provider test can read (Provider=SQLite / Provider=MSDASQL;Driver=...).
  virtual std::string ConnectionString() const = 0;

  // Runs one statement; '?' placeholders take params in order. A failing statement throws
  // Error with the database's native code and message.
  virtual Recordset Execute(std::string_view sql, const std::vector<Variant>& params = {}) = 0;

  // "sqlite", "odbc"
  virtual std::string DriverName() const = 0;

  // How statements are written here; decided when the connection opened (host texts unless
  // the driver names a server that needs its own).
  virtual const SqlDialect& Dialect() const;

  // The spelling of a table, and of a column of a table, as the database's catalogue keeps
  // it, matched without regard to letter case; the name as given when nothing matches.
  virtual std::string CatalogTableName(std::string_view table);
  virtual std::string CatalogColumnName(std::string_view table, std::string_view column);

  // Late-bound access for callers that hold the connection as a plain object: the
  // ConnectionString property.
  Variant Invoke(std::string_view member, std::vector<Variant>& args) override;
};

// Opens "sqlite:PATH" or "odbc:CONNECTION-STRING". readOnly as the host opens it.
std::shared_ptr<Connection> OpenConnection(const std::string& spec, bool readOnly = true);

}  // namespace tally::db
