#pragma once
// How statements are written for one database: the host's own texts (Jet, SQL Server, SQLite)
// or a server's equivalent (PostgreSQL, MariaDB). Decided once when a connection opens.

#include <string>
#include <string_view>

namespace tally::db {

enum class DialectKind { Host, PostgreSql, MariaDb };

class SqlDialect {
 public:
  SqlDialect() = default;
  explicit SqlDialect(DialectKind kind) : kind_(kind) {}

  // From the driver's DBMS name (ODBC SQL_DBMS_NAME); anything unknown keeps the host texts.
  static SqlDialect ForDbms(std::string_view dbmsName);

  DialectKind Kind() const { return kind_; }
  // Jet, SQL Server and SQLite read the statements exactly as the host writes them.
  bool HostTexts() const { return kind_ == DialectKind::Host; }
  // "host", "postgresql", "mariadb"
  std::string Name() const;

  // name as a quoted identifier, a quote inside it doubled: "x" on PostgreSQL, `x` on
  // MariaDB, [x] for the host's databases.
  std::string Quoted(std::string_view name) const;

  // "column = value" for the host's databases, which compare text without regard to case;
  // the servers compare UPPER of both sides. value is SQL (a literal or '?').
  std::string CaseBlindEquals(std::string_view column, std::string_view value) const;

 private:
  DialectKind kind_ = DialectKind::Host;
};

}  // namespace tally::db
