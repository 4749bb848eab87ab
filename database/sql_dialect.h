#pragma once
// Every question whose answer depends on the database behind a connection: how names are
// quoted and spelt, how text is compared without regard to case, how a date literal is
// written, how the session is made read-only, whether a text may hold one statement only, and
// how results are fetched. Decided once when a connection opens; callers ask, never branch on
// the kind.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "automation/variant.h"

namespace tally::db {

// Host: the host's own texts with nothing known about the database. Access: Jet through
// ODBC. SqlServer: FreeTDS.
enum class DialectKind { Host, Sqlite, Access, PostgreSql, MariaDb, SqlServer };

class SqlDialect {
 public:
  SqlDialect() = default;
  explicit SqlDialect(DialectKind kind) : kind_(kind) {}

  // From the ODBC driver's file name (SQL_DRIVER_NAME: "libtdsodbc.so", "psqlodbcw.so") and
  // the DBMS it names (SQL_DBMS_NAME); anything unknown keeps the host texts.
  static SqlDialect ForDriver(std::string_view driverName, std::string_view dbmsName);
  static SqlDialect ForDbms(std::string_view dbmsName) { return ForDriver({}, dbmsName); }

  DialectKind Kind() const { return kind_; }
  // "host", "sqlite", "access", "postgresql", "mariadb", "sqlserver"
  std::string Name() const;

  // Whether statements name tables and columns quoted and spelt as the catalogue keeps them
  // (read from the catalogue once per connection). Otherwise the host's texts stand as
  // written: the database finds the names without regard to case itself.
  bool NamesFromCatalogue() const;

  // name as a quoted identifier, a closing quote inside it doubled: "x" on PostgreSQL, `x` on
  // MariaDB, [x] everywhere else.
  std::string Quoted(std::string_view name) const;

  // column compared to value (SQL: a literal or '?') without regard to letter case.
  // Databases that compare so by themselves get the host's text, column + equals + value;
  // PostgreSQL and MariaDB compare UPPER of both sides.
  std::string CaseBlindEquals(std::string_view column, std::string_view value,
                              std::string_view equals = " = ") const;

  // The text on both sides of a date literal: "#" for Jet, "'" for every other database.
  std::string DateDelimiter() const;
  // day as a date literal, "'yyyy-mm-dd'" (#yyyy-mm-dd# for Jet).
  std::string DateLiteral(Date day) const;

  // The statement that makes every later transaction of the session refuse writes; empty
  // when the database has none and the driver's read-only mode is all there is.
  std::string ReadOnlyStatement() const;

  // Whether Execute must refuse a text holding a second statement, because the driver would
  // run every statement of it.
  bool OneStatementPerCall() const;

  // Whether a read-only session runs each statement in a transaction of its own, rolled back
  // after it, so that nothing a statement changes outlives it.
  bool TransactionPerStatement() const;
  // Statements asking whether the session's transactions are read-only (one row, "on" or
  // "1"), the first one the server knows.
  std::vector<std::string> ReadOnlyCheckStatements() const;
  // Whether LIKE reads a backslash as its escape character (PostgreSQL and MariaDB do, even
  // where a string literal does not), so that a pattern must double it.
  bool LikeEscapesBackslash() const;
  // Settings the session must take for literals to be read as QuoteLiteral writes them.
  std::vector<std::string> LiteralRuleSettings() const;
  // The server's own limit on a statement's time, as alternatives for servers that name it
  // differently; empty where the driver's query timeout serves.
  std::vector<std::string> StatementTimeSettings(int seconds) const;

  // Settings made once per session for the statements the plug-ins write; a server that does
  // not know one keeps its default.
  std::vector<std::string> SessionSettings() const;

  // Rows per block when results are fetched many rows at a time into bound buffers; 0 to
  // read value by value (the SQLite and Jet drivers report column sizes their data exceed).
  size_t FetchBlockRows() const;

  // Whether a read-only session reads the rows of its SELECTs through the database's own
  // client library (libpq) instead of the ODBC driver, which copies and converts each value
  // twice.
  bool ReadsRowsNatively() const;

  // Creating tables (the sample on a server). Whether the sample's copy is made for this
  // database (PostgreSQL and MariaDB); the type of a double precision column; what follows a
  // CREATE TABLE's column list.
  bool TakesTheSampleCopy() const;
  std::string DoubleType() const;
  std::string TableOptions() const;
  // The statement giving the session's user and database, one row of two columns.
  std::string SessionIdentityStatement() const;
  // What to grant, when serverMessage is the database refusing user to create a table in
  // database; empty for any other message.
  std::string CreateRightsAdvice(std::string_view serverMessage, const std::string& user,
                                 const std::string& database) const;

 private:
  DialectKind kind_ = DialectKind::Host;
};

}  // namespace tally::db
