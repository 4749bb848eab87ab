#include "database/sql_dialect.h"

#include "automation/ascii_case.h"
#include "automation/calendar.h"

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

bool Has(const std::string& text, std::string_view part) {
  return text.find(part) != std::string::npos;
}

// One server round trip per block: large enough that a 30,000-row result takes a hundred
// or so, small enough that the bound buffers stay well under a megabyte.
constexpr size_t kServerBlockRows = 256;

}  // namespace

SqlDialect SqlDialect::ForDriver(std::string_view driverName, std::string_view dbmsName) {
  const std::string driver = Lowered(driverName);
  const std::string dbms = Lowered(dbmsName);
  // FreeTDS reports "Microsoft SQL Server" for Sybase too; its own file name is what we know.
  if (Has(driver, "tdsodbc") || Has(driver, "freetds")) return SqlDialect(DialectKind::SqlServer);
  if (Has(dbms, "postgres")) return SqlDialect(DialectKind::PostgreSql);
  // Connector/ODBC reports "MariaDB" or "MySQL" depending on the server's version string.
  if (Has(dbms, "mariadb") || Has(dbms, "mysql")) return SqlDialect(DialectKind::MariaDb);
  if (Has(dbms, "sqlite")) return SqlDialect(DialectKind::Sqlite);
  if (Has(dbms, "access") || Has(driver, "mdbtools") || Has(driver, "odbcjt")) {
    return SqlDialect(DialectKind::Access);
  }
  return SqlDialect(DialectKind::Host);
}

std::string SqlDialect::Name() const {
  switch (kind_) {
    case DialectKind::Sqlite:
      return "sqlite";
    case DialectKind::Access:
      return "access";
    case DialectKind::PostgreSql:
      return "postgresql";
    case DialectKind::MariaDb:
      return "mariadb";
    case DialectKind::SqlServer:
      return "sqlserver";
    case DialectKind::Host:
      break;
  }
  return "host";
}

bool SqlDialect::NamesFromCatalogue() const {
  return kind_ == DialectKind::PostgreSql || kind_ == DialectKind::MariaDb ||
         kind_ == DialectKind::SqlServer;
}

std::string SqlDialect::Quoted(std::string_view name) const {
  switch (kind_) {
    case DialectKind::PostgreSql:
      return Enclosed(name, '"', '"');
    case DialectKind::MariaDb:
      return Enclosed(name, '`', '`');
    default:
      break;
  }
  return Enclosed(name, '[', ']');
}

std::string SqlDialect::CaseBlindEquals(std::string_view column, std::string_view value,
                                        std::string_view equals) const {
  if (kind_ == DialectKind::PostgreSql || kind_ == DialectKind::MariaDb) {
    return "UPPER(" + std::string(column) + ")" + std::string(equals) + "UPPER(" +
           std::string(value) + ")";
  }
  return std::string(column) + std::string(equals) + std::string(value);
}

std::string SqlDialect::DateDelimiter() const {
  return kind_ == DialectKind::Access ? "#" : "'";
}

std::string SqlDialect::DateLiteral(Date day) const {
  const std::string delimiter = DateDelimiter();
  return delimiter + FormatIsoDate(day) + delimiter;
}

std::string SqlDialect::ReadOnlyStatement() const {
  switch (kind_) {
    case DialectKind::Sqlite:
      return "PRAGMA query_only = 1";
    case DialectKind::PostgreSql:
      return "SET SESSION CHARACTERISTICS AS TRANSACTION READ ONLY";
    case DialectKind::MariaDb:
      return "SET SESSION TRANSACTION READ ONLY";
    default:
      break;
  }
  return {};
}

std::vector<std::string> SqlDialect::SessionSettings() const {
  // MariaDB turns an IN list of more than 1,000 values (the report's employees) into a join
  // on a table of them, which reads every day of each employee and drops those outside the
  // period afterwards; as a list, the index on employee and date reads the period's rows
  // only: 1.6 s against 1.0 s for 10,000 employees with four months of attendance.
  if (kind_ == DialectKind::MariaDb) return {"SET SESSION in_predicate_conversion_threshold = 0"};
  return {};
}

bool SqlDialect::OneStatementPerCall() const {
  return kind_ == DialectKind::PostgreSql || kind_ == DialectKind::MariaDb ||
         kind_ == DialectKind::SqlServer;
}

bool SqlDialect::LikeEscapesBackslash() const {
  return kind_ == DialectKind::PostgreSql || kind_ == DialectKind::MariaDb;
}

bool SqlDialect::TransactionPerStatement() const {
  return kind_ == DialectKind::PostgreSql || kind_ == DialectKind::MariaDb;
}

std::vector<std::string> SqlDialect::ReadOnlyCheckStatements() const {
  if (kind_ == DialectKind::PostgreSql) return {"SHOW transaction_read_only"};
  if (kind_ == DialectKind::MariaDb) {
    return {"SELECT @@session.tx_read_only", "SELECT @@session.transaction_read_only"};
  }
  return {};
}

// A backslash is a character and names are quoted one way.
std::vector<std::string> SqlDialect::LiteralRuleSettings() const {
  if (kind_ == DialectKind::PostgreSql) return {"SET standard_conforming_strings = on"};
  if (kind_ == DialectKind::MariaDb) {
    return {"SET SESSION sql_mode = CONCAT(@@sql_mode, ',NO_BACKSLASH_ESCAPES,ANSI_QUOTES')"};
  }
  return {};
}

// MariaDB counts seconds, MySQL milliseconds under another name; PostgreSQL's driver sets
// statement_timeout from the query timeout.
std::vector<std::string> SqlDialect::StatementTimeSettings(int seconds) const {
  if (kind_ != DialectKind::MariaDb) return {};
  const std::string s = std::to_string(seconds);
  return {"SET SESSION max_statement_time = " + s, "SET SESSION max_execution_time = " + s + "000"};
}

size_t SqlDialect::FetchBlockRows() const {
  return OneStatementPerCall() ? kServerBlockRows : 0;
}

bool SqlDialect::ReadsRowsNatively() const {
  return kind_ == DialectKind::PostgreSql;
}

bool SqlDialect::TakesTheSampleCopy() const {
  return kind_ == DialectKind::PostgreSql || kind_ == DialectKind::MariaDb;
}

// REAL is single precision on PostgreSQL.
std::string SqlDialect::DoubleType() const {
  switch (kind_) {
    case DialectKind::PostgreSql:
      return "DOUBLE PRECISION";
    case DialectKind::SqlServer:
      return "FLOAT";
    case DialectKind::Sqlite:
      return "REAL";
    default:
      break;
  }
  return "DOUBLE";
}

std::string SqlDialect::TableOptions() const {
  return kind_ == DialectKind::MariaDb ? " DEFAULT CHARSET=utf8mb4" : "";
}

std::string SqlDialect::SessionIdentityStatement() const {
  switch (kind_) {
    case DialectKind::PostgreSql:
      return "SELECT current_user, current_database()";
    case DialectKind::MariaDb:
      return "SELECT CURRENT_USER(), DATABASE()";
    case DialectKind::SqlServer:
      return "SELECT SUSER_SNAME(), DB_NAME()";
    default:
      break;
  }
  return {};
}

// PostgreSQL 15 and later give a new user no right to create in schema public of a database
// it does not own; MariaDB users have only the rights they were granted.
std::string SqlDialect::CreateRightsAdvice(std::string_view serverMessage, const std::string& user,
                                           const std::string& database) const {
  const std::string text = Lowered(serverMessage);
  constexpr std::string_view kSchema = "permission denied for schema ";
  const size_t at = text.find(kSchema);
  if (kind_ == DialectKind::PostgreSql && at != std::string::npos) {
    const size_t from = at + kSchema.size();
    const size_t to = serverMessage.find_first_of(" ;\n\"", from);
    const std::string schema(serverMessage.substr(from, to - from));
    return "the user " + user + " may not create tables in schema " + schema + " of database " +
           database +
           " (PostgreSQL 15 and later give new users no such right). As the database's owner "
           "or a superuser, run: GRANT USAGE, CREATE ON SCHEMA " +
           schema + " TO " + Quoted(user) +
           "; or give the user a database of its own: ALTER DATABASE " + Quoted(database) +
           " OWNER TO " + Quoted(user) + ";";
  }
  if (kind_ == DialectKind::MariaDb && text.find("command denied to user") != std::string::npos) {
    return "the user " + user + " may not create tables in database " + database +
           ". As an administrator, run: GRANT CREATE, INDEX, INSERT, SELECT, DROP ON " +
           Quoted(database) + ".* TO " + user + ";";
  }
  return {};
}

}  // namespace tally::db
