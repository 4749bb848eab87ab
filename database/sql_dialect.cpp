#include "database/sql_dialect.h"

#include "automation/ascii_case.h"

namespace tally::db {

namespace {

std::string Enclosed(std::string_view name, char open, char close) {
  std::string quoted(1, open);
  for (char c : name) {
    quoted += c;
    if (c == close) quoted += c;
  }
  quoted += close;
  return quoted;
}

}  // namespace

SqlDialect SqlDialect::ForDbms(std::string_view dbmsName) {
  const std::string dbms = Lowered(dbmsName);
  if (dbms.find("postgres") != std::string::npos) return SqlDialect(DialectKind::PostgreSql);
  // Connector/ODBC reports "MariaDB" or "MySQL" depending on the server's version string.
  if (dbms.find("mariadb") != std::string::npos || dbms.find("mysql") != std::string::npos) {
    return SqlDialect(DialectKind::MariaDb);
  }
  return SqlDialect(DialectKind::Host);
}

std::string SqlDialect::Name() const {
  switch (kind_) {
    case DialectKind::PostgreSql:
      return "postgresql";
    case DialectKind::MariaDb:
      return "mariadb";
    case DialectKind::Host:
      break;
  }
  return "host";
}

std::string SqlDialect::Quoted(std::string_view name) const {
  switch (kind_) {
    case DialectKind::PostgreSql:
      return Enclosed(name, '"', '"');
    case DialectKind::MariaDb:
      return Enclosed(name, '`', '`');
    case DialectKind::Host:
      break;
  }
  return Enclosed(name, '[', ']');
}

std::string SqlDialect::CaseBlindEquals(std::string_view column, std::string_view value) const {
  if (HostTexts()) return std::string(column) + " = " + std::string(value);
  return "UPPER(" + std::string(column) + ") = UPPER(" + std::string(value) + ")";
}

}  // namespace tally::db
