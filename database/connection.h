#pragma once
// The host's open database connection, as the plug-ins see it.

#include <functional>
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

  // Asks the database to stop the statement now running; safe from the wait hook and from
  // any thread. That Execute then fails with the database's word for the cancel.
  virtual void CancelStatement() {}

  // While a hook is set, each statement runs on a thread of its own and the calling thread
  // calls the hook about every 50 ms until it ends, so that a window can repaint and answer
  // its close box meanwhile. The hook must not run a statement on this connection (that one
  // fails as busy). An empty hook puts statements back on the calling thread.
  void SetWaitHook(std::function<void()> hook);

 protected:
  // What the drivers' Execute does with its work: on the calling thread, or beside it while
  // the wait hook runs.
  Recordset WhileWaiting(const std::function<Recordset()>& work);

 private:
  std::function<void()> waitHook_;
  bool waiting_ = false;
};

// Opens "sqlite:PATH" or "odbc:CONNECTION-STRING". readOnly as the host opens it.
std::shared_ptr<Connection> OpenConnection(const std::string& spec, bool readOnly = true);

}  // namespace tally::db
