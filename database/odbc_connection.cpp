#include "database/odbc_connection.h"

#include <cctype>
#include <cmath>
#include <limits>
#include <vector>

#include "automation/ascii_case.h"
#include "automation/calendar.h"
#include "automation/error.h"
#include "database/connection_text.h"
#include "database/driver_error.h"
#include "database/odbc_block_fetch.h"
#include "database/odbc_values.h"
#include "database/statement_hook.h"
#include "database/statement_text.h"

namespace tally::db {

namespace {

constexpr const char* kSource = "ODBC";
constexpr SQLLEN kChunk = 4096;

[[noreturn]] void ThrowFrom(const OdbcHandle& handle, std::string_view sql) {
  const OdbcDiagnostics d = ReadDiagnostics(handle);
  ThrowStatementError(d.native, d.message, sql, kSource);
}

using Column = OdbcColumn;

// Buffers of one bound parameter; they must stay put until the statement has run.
struct Parameter {
  SQLLEN indicator = 0;
  SQLINTEGER integer = 0;
  double number = 0;
  std::string text;
};

void BindParameter(const OdbcHandle& statement, SQLUSMALLINT index, const Variant& value,
                   Parameter& p, std::string_view sql) {
  SQLRETURN rc = SQL_SUCCESS;
  switch (value.GetType()) {
    case Variant::Type::Empty:
    case Variant::Type::Null:
      p.indicator = SQL_NULL_DATA;
      p.text.assign(1, '\0');
      rc = SQLBindParameter(statement.Get(), index, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 1, 0,
                            p.text.data(), 0, &p.indicator);
      break;
    case Variant::Type::Bool:
    case Variant::Type::Int16:
    case Variant::Type::Int32:
      p.integer =
          value.GetType() == Variant::Type::Bool ? (value.ToBool() ? 1 : 0) : value.ToInt32();
      rc = SQLBindParameter(statement.Get(), index, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 10,
                            0, &p.integer, 0, &p.indicator);
      break;
    case Variant::Type::Double:
      p.number = value.Double();
      rc = SQLBindParameter(statement.Get(), index, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 15,
                            0, &p.number, 0, &p.indicator);
      break;
    case Variant::Type::Date: {
      // The canonical ODBC text form: every driver converts it, and text-stored dates (SQLite)
      // compare equal to it, where a structure would come out as "... 08:30:00.000".
      const Date d = value.ToDate();
      const bool dateOnly = DatePart(d) == d;
      p.text = dateOnly ? FormatIsoDate(d) : FormatIsoDateTime(d);
      p.indicator = static_cast<SQLLEN>(p.text.size());
      rc = SQLBindParameter(statement.Get(), index, SQL_PARAM_INPUT, SQL_C_CHAR,
                            dateOnly ? SQL_TYPE_DATE : SQL_TYPE_TIMESTAMP, dateOnly ? 10 : 19, 0,
                            p.text.data(), p.indicator, &p.indicator);
      break;
    }
    case Variant::Type::Text: {
      p.text = value.Text();
      p.indicator = static_cast<SQLLEN>(p.text.size());
      const SQLULEN size = p.text.empty() ? 1 : p.text.size();
      const SQLSMALLINT type = size > 4000 ? SQL_LONGVARCHAR : SQL_VARCHAR;
      rc = SQLBindParameter(statement.Get(), index, SQL_PARAM_INPUT, SQL_C_CHAR, type, size, 0,
                            p.text.data(), static_cast<SQLLEN>(p.text.size()), &p.indicator);
      break;
    }
    case Variant::Type::Object:
      throw Error(errc::kTypeMismatch, "Type mismatch: parameter " + std::to_string(index) +
                                           " is an object (statement: " + StatementExcerpt(sql) +
                                           ")");
  }
  if (!Succeeded(rc)) ThrowFrom(statement, sql);
}

std::vector<Column> DescribeColumns(const OdbcHandle& statement, SQLSMALLINT count,
                                    std::string_view sql) {
  std::vector<Column> columns;
  for (SQLUSMALLINT i = 1; i <= static_cast<SQLUSMALLINT>(count); ++i) {
    std::vector<SQLCHAR> name(256);
    SQLSMALLINT length = 0;
    Column column;
    SQLSMALLINT nullable = 0;
    SQLRETURN rc =
        SQLDescribeCol(statement.Get(), i, name.data(), static_cast<SQLSMALLINT>(name.size()),
                       &length, &column.type, &column.size, &column.scale, &nullable);
    if (Succeeded(rc) && length >= static_cast<SQLSMALLINT>(name.size())) {
      name.resize(static_cast<size_t>(length) + 1);
      rc = SQLDescribeCol(statement.Get(), i, name.data(), static_cast<SQLSMALLINT>(name.size()),
                          &length, &column.type, &column.size, &column.scale, &nullable);
    }
    if (!Succeeded(rc)) ThrowFrom(statement, sql);
    column.name.assign(reinterpret_cast<const char*>(name.data()),
                       std::min<size_t>(static_cast<size_t>(length), name.size() - 1));
    columns.push_back(std::move(column));
  }
  return columns;
}

// Text and binary data in chunks, however long it is. buffer is scratch space of kChunk bytes,
// kept for the whole fetch.
Variant ReadLong(const OdbcHandle& statement, SQLUSMALLINT index, SQLSMALLINT cType,
                 std::string_view sql, std::vector<char>& buffer) {
  std::string data;
  const size_t terminator = cType == SQL_C_CHAR ? 1 : 0;
  for (;;) {
    SQLLEN indicator = 0;
    const SQLRETURN rc =
        SQLGetData(statement.Get(), index, cType, buffer.data(), kChunk, &indicator);
    if (rc == SQL_NO_DATA) break;
    if (!Succeeded(rc)) ThrowFrom(statement, sql);
    if (indicator == SQL_NULL_DATA) return Variant(Null{});
    const size_t room = buffer.size() - terminator;
    if (indicator == SQL_NO_TOTAL || indicator > static_cast<SQLLEN>(room)) {
      data.append(buffer.data(), room);  // truncated: more to come
      continue;
    }
    data.append(buffer.data(), static_cast<size_t>(indicator));
    if (rc == SQL_SUCCESS) break;
  }
  return Variant(std::move(data));
}

// Dates and times are read in the text form ODBC defines for them ("yyyy-mm-dd hh:mm:ss[.f]",
// "hh:mm:ss"): that works with every driver, while some drivers (the SQLite one) read past
// their buffers when filling the date structures. Text that is no date stays text.
Variant ReadDateText(const OdbcHandle& statement, SQLUSMALLINT index, SQLSMALLINT type,
                     std::string_view sql, std::vector<char>& buffer) {
  Variant value = ReadLong(statement, index, SQL_C_CHAR, sql, buffer);
  if (!value.IsText()) return value;
  return FromDateText(value.Text(), type);
}

template <class T>
bool ReadFixed(const OdbcHandle& statement, SQLUSMALLINT index, SQLSMALLINT cType, T& value,
               std::string_view sql) {
  SQLLEN indicator = 0;
  const SQLRETURN rc = SQLGetData(statement.Get(), index, cType, &value, sizeof value, &indicator);
  if (!Succeeded(rc)) ThrowFrom(statement, sql);
  return indicator != SQL_NULL_DATA;
}

Variant ReadColumn(const OdbcHandle& statement, SQLUSMALLINT index, const Column& column,
                   std::string_view sql, std::vector<char>& buffer) {
  switch (column.type) {
    case SQL_BIT: {
      SQLBIGINT v = 0;
      if (!ReadFixed(statement, index, SQL_C_SBIGINT, v, sql)) return Variant(Null{});
      return Variant(v != 0);
    }
    case SQL_TINYINT:
    case SQL_SMALLINT:
    case SQL_INTEGER:
    case SQL_BIGINT: {
      SQLBIGINT v = 0;
      if (!ReadFixed(statement, index, SQL_C_SBIGINT, v, sql)) return Variant(Null{});
      return FromInteger(v);
    }
    case SQL_NUMERIC:
    case SQL_DECIMAL: {
      double v = 0;
      if (!ReadFixed(statement, index, SQL_C_DOUBLE, v, sql)) return Variant(Null{});
      return FromExactNumber(v, column.scale);
    }
    case SQL_REAL:
    case SQL_FLOAT:
    case SQL_DOUBLE: {
      double v = 0;
      if (!ReadFixed(statement, index, SQL_C_DOUBLE, v, sql)) return Variant(Null{});
      return Variant(v);
    }
    case SQL_TYPE_DATE:
    case SQL_TYPE_TIMESTAMP:
    case SQL_DATE:
    case SQL_TIMESTAMP:
    case SQL_TYPE_TIME:
    case SQL_TIME:
      return ReadDateText(statement, index, column.type, sql, buffer);
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY:
      return ReadLong(statement, index, SQL_C_BINARY, sql, buffer);
    default:
      return ReadLong(statement, index, SQL_C_CHAR, sql, buffer);
  }
}

// The name in names equal to name, else equal without regard to letter case.
std::optional<std::string> Matching(const std::vector<std::string>& names, std::string_view name) {
  for (const std::string& n : names) {
    if (n == name) return n;
  }
  for (const std::string& n : names) {
    if (SameLetters(n, name)) return n;
  }
  return std::nullopt;
}

}  // namespace

OdbcConnection::OdbcConnection(const std::string& connectionString, bool readOnly)
    : connectionString_(connectionString), environment_(SQL_HANDLE_ENV, SQL_NULL_HANDLE) {
  SQLSetEnvAttr(environment_.Get(), SQL_ATTR_ODBC_VERSION,
                reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  connection_ = OdbcHandle(SQL_HANDLE_DBC, environment_.Get());
  if (readOnly) {
    SQLSetConnectAttr(connection_.Get(), SQL_ATTR_ACCESS_MODE,
                      reinterpret_cast<SQLPOINTER>(SQL_MODE_READ_ONLY), 0);
  }
  std::vector<SQLCHAR> text(connectionString.begin(), connectionString.end());
  text.push_back(0);
  SQLCHAR completed[1024];
  SQLSMALLINT completedLength = 0;
  const SQLRETURN rc = SQLDriverConnect(connection_.Get(), nullptr, text.data(), SQL_NTS, completed,
                                        sizeof completed, &completedLength, SQL_DRIVER_NOPROMPT);
  if (!Succeeded(rc)) {
    // The connection is named with its password masked; the driver's words follow.
    const OdbcDiagnostics d = ReadDiagnostics(connection_);
    throw Error(d.native == 0 ? kUnspecifiedFailure : d.native,
                "cannot connect to odbc:" + MaskedConnectionText(connectionString) + ": " +
                    (d.message.empty() ? std::string("the driver gave no reason") : d.message),
                kSource);
  }
  connected_ = true;
  const std::string dbms = DbmsName();
  dialect_ = SqlDialect::ForDbms(dbms);
  if (readOnly) EnforceReadOnly(Lowered(dbms));
}

std::string OdbcConnection::DbmsName() {
  SQLCHAR name[128] = {};
  SQLSMALLINT length = 0;
  if (!Succeeded(SQLGetInfo(connection_.Get(), SQL_DBMS_NAME, name, sizeof name, &length))) {
    return {};
  }
  return std::string(reinterpret_cast<const char*>(name));
}

// Drivers may ignore the access mode (the SQLite and the server drivers do), so the database
// is asked itself: every later transaction of the session refuses writes.
void OdbcConnection::EnforceReadOnly(const std::string& dbms) {
  if (dbms.starts_with("sqlite")) Run("PRAGMA query_only = 1", {});
  switch (dialect_.Kind()) {
    case DialectKind::PostgreSql:
      Run("SET SESSION CHARACTERISTICS AS TRANSACTION READ ONLY", {});
      break;
    case DialectKind::MariaDb:
      Run("SET SESSION TRANSACTION READ ONLY", {});
      break;
    case DialectKind::Host:
      break;
  }
}

const std::vector<std::string>& OdbcConnection::Tables() {
  if (tables_) return *tables_;
  std::vector<std::string> names;
  OdbcHandle statement(SQL_HANDLE_STMT, connection_.Get());
  SQLCHAR types[] = "TABLE,VIEW";
  constexpr std::string_view kSql = "(table list)";
  if (!Succeeded(SQLTables(statement.Get(), nullptr, 0, nullptr, 0, nullptr, 0, types, SQL_NTS))) {
    ThrowFrom(statement, kSql);
  }
  std::vector<char> buffer(static_cast<size_t>(kChunk));
  for (;;) {
    const SQLRETURN rc = SQLFetch(statement.Get());
    if (rc == SQL_NO_DATA) break;
    if (!Succeeded(rc)) ThrowFrom(statement, kSql);
    const Variant name = ReadLong(statement, 3, SQL_C_CHAR, kSql, buffer);
    if (name.IsText()) names.push_back(name.Text());
  }
  tables_ = std::move(names);
  return *tables_;
}

std::string OdbcConnection::CatalogTableName(std::string_view table) {
  return Matching(Tables(), table).value_or(std::string(table));
}

std::string OdbcConnection::CatalogColumnName(std::string_view table, std::string_view column) {
  const std::string stored = CatalogTableName(table);
  const std::string key = Lowered(stored);
  auto found = columns_.find(key);
  if (found == columns_.end()) {
    // The result's own column names are the stored ones; no row is read.
    std::vector<std::string> names;
    try {
      names = Run("SELECT * FROM " + dialect_.Quoted(stored) + " WHERE 1=0", {}).ColumnNames();
    } catch (const Error&) {
      // An unknown table: the statement that names it fails with the server's own message.
    }
    found = columns_.emplace(key, std::move(names)).first;
  }
  return Matching(found->second, column).value_or(std::string(column));
}

OdbcConnection::~OdbcConnection() {
  if (connected_) SQLDisconnect(connection_.Get());
}

std::string OdbcConnection::ConnectionString() const {
  return "Provider=MSDASQL;" + connectionString_;
}

Recordset OdbcConnection::Execute(std::string_view sql, const std::vector<Variant>& params) {
  BeforeStatement(DriverName(), sql);
  // One statement per call, as the embedded driver: psqlODBC would run every one of a text.
  if (!dialect_.HostTexts() && HoldsSecondStatement(sql)) {
    ThrowStatementError(kUnspecifiedFailure, "Execute runs one statement, this text holds more",
                        sql, kSource);
  }
  return Run(sql, params);
}

Recordset OdbcConnection::Run(std::string_view sql, const std::vector<Variant>& params) {
  OdbcHandle statement(SQL_HANDLE_STMT, connection_.Get());
  std::vector<SQLCHAR> text(sql.begin(), sql.end());
  text.push_back(0);
  if (!Succeeded(SQLPrepare(statement.Get(), text.data(), static_cast<SQLINTEGER>(sql.size())))) {
    ThrowFrom(statement, sql);
  }
  SQLSMALLINT wanted = 0;
  if (Succeeded(SQLNumParams(statement.Get(), &wanted)) &&
      static_cast<size_t>(wanted) != params.size()) {
    ThrowStatementError(kUnspecifiedFailure,
                        "the statement takes " + std::to_string(wanted) + " parameters, " +
                            std::to_string(params.size()) + " given",
                        sql, kSource);
  }
  std::vector<Parameter> buffers(params.size());
  for (size_t i = 0; i < params.size(); ++i) {
    BindParameter(statement, static_cast<SQLUSMALLINT>(i + 1), params[i], buffers[i], sql);
  }
  const SQLRETURN executed = SQLExecute(statement.Get());
  if (!Succeeded(executed) && executed != SQL_NO_DATA) ThrowFrom(statement, sql);

  SQLSMALLINT count = 0;
  if (!Succeeded(SQLNumResultCols(statement.Get(), &count))) ThrowFrom(statement, sql);
  if (count == 0) return Recordset();
  const std::vector<Column> columns = DescribeColumns(statement, count, sql);
  std::vector<std::string> names;
  for (const auto& c : columns) names.push_back(c.name);
  // Only the server drivers: the SQLite one reports sizes that its data exceed.
  if (!dialect_.HostTexts()) {
    bool rerun = false;
    if (auto block = FetchInBlocks(statement, columns, sql, rerun)) {
      return Recordset(std::move(names), std::move(*block));
    }
    const SQLRETURN again = rerun ? SQLExecute(statement.Get()) : SQL_SUCCESS;
    if (!Succeeded(again) && again != SQL_NO_DATA) ThrowFrom(statement, sql);
  }

  std::vector<std::vector<Variant>> rows;
  std::vector<char> buffer(static_cast<size_t>(kChunk));
  for (;;) {
    const SQLRETURN rc = SQLFetch(statement.Get());
    if (rc == SQL_NO_DATA) break;
    if (!Succeeded(rc)) ThrowFrom(statement, sql);
    std::vector<Variant> row;
    row.reserve(columns.size());
    for (size_t c = 0; c < columns.size(); ++c) {
      row.push_back(
          ReadColumn(statement, static_cast<SQLUSMALLINT>(c + 1), columns[c], sql, buffer));
    }
    rows.push_back(std::move(row));
  }
  return Recordset(std::move(names), std::move(rows));
}

}  // namespace tally::db
