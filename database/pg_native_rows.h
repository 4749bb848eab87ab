#pragma once
// The rows of a PostgreSQL query read through libpq itself. psqlODBC copies every value of a
// result into its own cache and converts it again for each fetch, which costs a monthly run
// more than the query; reading the result where libpq leaves it halves that time. Used by the
// ODBC connection for the plain SELECTs of a read-only session, on a second session of the
// same user that is read-only too.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "database/connection_text.h"
#include "database/recordset.h"

namespace tally::db {

class PgNativeRows {
 public:
  // The libpq session for an ODBC connection text that names its server and user itself
  // (Server, Port, Database, Uid, Pwd, SSLmode); nullopt for a data source name or when the
  // session cannot be opened, for then the ODBC connection alone serves.
  // The session keeps the connection's login and statement limits.
  static std::unique_ptr<PgNativeRows> Open(std::string_view odbcConnectionText,
                                            const std::string& readOnlyStatement,
                                            const ConnectionLimits& limits);
  ~PgNativeRows();
  PgNativeRows(const PgNativeRows&) = delete;
  PgNativeRows& operator=(const PgNativeRows&) = delete;

  // Whether sql is a statement this reader takes: a SELECT without parameters.
  static bool Takes(std::string_view sql, size_t parameterCount);

  // Every row of sql, the values as the ODBC driver gives them; a failing statement throws
  // Error with the server's SQLSTATE and message, as the ODBC driver words it. The statement
  // goes through the protocol path that takes exactly one, inside a read-only transaction
  // rolled back after it.
  Recordset Select(std::string_view sql);

  // Asks the server to stop the statement now running; safe from any thread.
  void Cancel();

 private:
  struct Session;
  explicit PgNativeRows(std::unique_ptr<Session> session);
  std::unique_ptr<Session> session_;
};

}  // namespace tally::db
