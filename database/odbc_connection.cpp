#include "database/odbc_connection.h"

#include <algorithm>
#include <cctype>
#include <chrono>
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
#include "database/stall_watch.h"
#include "database/statement_hook.h"
#include "database/statement_text.h"
#include "database/utf8_text.h"

namespace tally::db {

namespace {

constexpr const char* kSource = "ODBC";
constexpr SQLLEN kChunk = 4096;
// How much longer than its own timeout a server may take at least to report it before we
// take it for frozen and cut the connection.
constexpr std::chrono::seconds kStallGrace{5};

// Must come right after the failing call, because the next ODBC call on the same handle replaces
// its diagnostics.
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

// Maps the value's type to a C type and an SQL type and copies the value into p, since the driver
// gets addresses, not values. Objects have no SQL form and are refused with a type mismatch.
void BindParameter(const OdbcHandle& statement, SQLUSMALLINT index, const Variant& value,
                   Parameter& p, std::string_view sql) {
  SQLRETURN rc = SQL_SUCCESS;
  switch (value.GetType()) {
    case Variant::Type::Empty:
    case Variant::Type::Null:
      p.indicator = SQL_NULL_DATA;
      // A one-byte text gives the driver a valid address and the size 1 to go with it; the
      // indicator alone makes the value NULL.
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
      // A value at midnight equals its own date part and goes as the 10 characters yyyy-mm-dd; any
      // other has 19, yyyy-mm-dd hh:mm:ss.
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
      // Drivers may refuse a column size of 0, so an empty text declares 1 while its indicator
      // still says 0 bytes.
      const SQLULEN size = p.text.empty() ? 1 : p.text.size();
      // The size counts bytes, not characters: 4000 bytes still go as SQL_VARCHAR, 4001 as
      // SQL_LONGVARCHAR.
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
    RepairUtf8(column.name);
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
  if (cType == SQL_C_CHAR) RepairUtf8(data);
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

// Reads one cell by its described type, with the same grouping as BindingFor in the block fetch,
// so that a value doesn't depend on the path that read it. A change to a type here belongs there
// too. Unlisted types come as text, and binary data as raw bytes in a text Variant.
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
  // The whole list is searched for the exact spelling first: with "orders" and "Orders" stored,
  // "Orders" finds itself, while "ORDERS" gets whichever comes first.
  for (const std::string& n : names) {
    if (n == name) return n;
  }
  for (const std::string& n : names) {
    if (SameLetters(n, name)) return n;
  }
  return std::nullopt;
}

// A table the server does not know: its catalogue read may fail quietly, the statement that
// names it fails with the server's own words. Anything else (no right to read it, a lost
// connection) is the reason itself.
bool IsUnknownTable(const Error& error) {
  const std::string& text = error.Description();
  return text.find("[42P01]") != std::string::npos || text.find("[42S02]") != std::string::npos;
}

// The server's own statement timeout: PostgreSQL's cancel, MariaDB's max_statement_time.
bool IsStatementTimeout(const Error& error) {
  const std::string text = Lowered(error.Description());
  return text.find("statement timeout") != std::string::npos ||
         text.find("max_statement_time") != std::string::npos ||
         text.find("[hyt00]") != std::string::npos;
}

// A tenth more, at least kStallGrace: a long statement's rows still have to arrive.
std::chrono::milliseconds StallLimit(int seconds) {
  if (seconds <= 0) return std::chrono::milliseconds(0);
  return std::chrono::seconds(seconds) +
         std::max<std::chrono::seconds>(kStallGrace, std::chrono::seconds(seconds / 10));
}

// Marks what runs for CancelStatement, which another thread may call, until the scope ends.
template <class T>
class RunningAs {
 public:
  RunningAs(std::mutex& mutex, T& slot, T value) : mutex_(mutex), slot_(slot) {
    std::lock_guard lock(mutex_);
    slot_ = value;
  }
  ~RunningAs() {
    std::lock_guard lock(mutex_);
    slot_ = T{};
  }
  RunningAs(const RunningAs&) = delete;
  RunningAs& operator=(const RunningAs&) = delete;

 private:
  std::mutex& mutex_;
  T& slot_;
};

}  // namespace

OdbcConnection::OdbcConnection(const std::string& connectionString, bool readOnly)
    : connectionString_(connectionString),
      driverText_(connectionString),
      environment_(SQL_HANDLE_ENV, SQL_NULL_HANDLE) {
  limits_ = TakeConnectionLimits(driverText_);
  server_ = ServerOfConnectionText(driverText_);
  SQLSetEnvAttr(environment_.Get(), SQL_ATTR_ODBC_VERSION,
                reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  connection_ = OdbcHandle(SQL_HANDLE_DBC, environment_.Get());
  Connect(readOnly);
  dialect_ = SqlDialect::ForDriver(Info(SQL_DRIVER_NAME), Info(SQL_DBMS_NAME));
  SetUpSession(readOnly);
  if (readOnly && dialect_.ReadsRowsNatively()) OpenNativeRows();
}

void OdbcConnection::Connect(bool readOnly) {
  if (readOnly) {
    SQLSetConnectAttr(connection_.Get(), SQL_ATTR_ACCESS_MODE,
                      reinterpret_cast<SQLPOINTER>(SQL_MODE_READ_ONLY), 0);
  }
  if (limits_.loginSeconds > 0) {
    SQLSetConnectAttr(connection_.Get(), SQL_ATTR_LOGIN_TIMEOUT,
                      reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(limits_.loginSeconds)), 0);
  }
  std::vector<SQLCHAR> text(driverText_.begin(), driverText_.end());
  text.push_back(0);
  SQLCHAR completed[1024];
  SQLSMALLINT completedLength = 0;
  // Not every driver keeps to the login timeout while it waits for the server's greeting:
  // the sockets the connect opened are cut when it is well past.
  const std::vector<OpenSocket> before = OpenSockets();
  SQLRETURN rc = SQL_ERROR;
  bool stalled = false;
  {
    StallWatcher::Watch watch(watcher_, StallLimit(limits_.loginSeconds),
                              [&before] { ShutDownSockets(NewSockets(before, OpenSockets())); });
    rc = SQLDriverConnect(connection_.Get(), nullptr, text.data(), SQL_NTS, completed,
                          sizeof completed, &completedLength, SQL_DRIVER_NOPROMPT);
    stalled = watch.Stalled();
  }
  if (!Succeeded(rc)) {
    // The connection is named with its password masked; the driver's words follow.
    const OdbcDiagnostics d = ReadDiagnostics(connection_);
    const std::string lowered = Lowered(d.message);
    const bool timedOut = stalled || lowered.find("timeout") != std::string::npos ||
                          lowered.find("[hyt00]") != std::string::npos;
    std::string reason = d.message.empty() ? std::string("the driver gave no reason") : d.message;
    if (timedOut) {
      reason = "the server " + server_ + " did not answer within " +
               std::to_string(limits_.loginSeconds) +
               " s (LoginTimeout in the connection text): " + reason;
    }
    throw Error(d.native == 0 ? kUnspecifiedFailure : d.native,
                "cannot connect to odbc:" + MaskedConnectionText(driverText_) + ": " + reason,
                kSource);
  }
  connected_ = true;
  sockets_ = NewSockets(before, OpenSockets());
}

std::string OdbcConnection::Info(SQLUSMALLINT item) {
  SQLCHAR name[256] = {};
  SQLSMALLINT length = 0;
  if (!Succeeded(SQLGetInfo(connection_.Get(), item, name, sizeof name, &length))) return {};
  return std::string(reinterpret_cast<const char*>(name));
}

// Settings every statement of the session relies on: literals read the way QuoteLiteral
// writes them (a backslash is a character, an apostrophe doubled), names quoted one way, and
// the server's own limit on a statement's time; then the dialect's tuning, which a server
// without it may refuse.
void OdbcConnection::SetUpSession(bool readOnly) {
  for (const std::string& rule : dialect_.LiteralRuleSettings()) Run(rule, {});
  const std::vector<std::string> limits = dialect_.StatementTimeSettings(limits_.statementSeconds);
  for (size_t i = 0; i < limits.size(); ++i) {
    try {
      Run(limits[i], {});
      break;
    } catch (const Error&) {
      // MariaDB and MySQL name the limit differently.
      if (i + 1 == limits.size()) throw;
    }
  }
  for (const std::string& setting : dialect_.SessionSettings()) {
    try {
      Run(setting, {});
    } catch (const Error&) {
      // An older server without the setting runs the statements its own way.
    }
  }
  if (readOnly) EnforceReadOnly();
}

// The rows of plain SELECTs through the database's own client, on a second session under the
// same limits: its socket joins those a stalled call cuts.
void OdbcConnection::OpenNativeRows() {
  const std::vector<OpenSocket> before = OpenSockets();
  native_ = PgNativeRows::Open(driverText_, dialect_.ReadOnlyStatement(), limits_);
  const std::vector<OpenSocket> opened = NewSockets(before, OpenSockets());
  sockets_.insert(sockets_.end(), opened.begin(), opened.end());
}

// Drivers may ignore the access mode (the SQLite and the server drivers do), so the database
// is asked itself. On a server each statement runs in a transaction of its own, read-only by
// the session's default and rolled back after it: whatever a statement changes, settings
// included, goes with it, and it cannot leave that transaction.
void OdbcConnection::EnforceReadOnly() {
  const std::string statement = dialect_.ReadOnlyStatement();
  if (!statement.empty()) Run(statement, {});
  if (!dialect_.TransactionPerStatement()) return;
  if (!Succeeded(SQLSetConnectAttr(connection_.Get(), SQL_ATTR_AUTOCOMMIT,
                                   reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0))) {
    ThrowFrom(connection_, "(autocommit off)");
  }
  transactional_ = true;
  CheckReadOnly();
}

// The session must say itself that its transactions are read-only.
void OdbcConnection::CheckReadOnly() {
  std::string value;
  const std::vector<std::string> asks = dialect_.ReadOnlyCheckStatements();
  for (size_t i = 0; i < asks.size(); ++i) {
    try {
      value = Statement(asks[i], {}).At(0, 0).ToText();
      break;
    } catch (const Error&) {
      // An older server names the flag the other way.
      if (i + 1 == asks.size()) throw;
    }
  }
  if (value != "on" && value != "1") {
    throw Error(kUnspecifiedFailure,
                "the server " + server_ + " does not keep this session read-only (it reports \"" +
                    value + "\"); the plug-ins only read",
                kSource);
  }
}

const std::vector<std::string>& OdbcConnection::Tables() {
  if (tables_) return *tables_;
  ThrowIfCut();
  std::vector<std::string> names;
  OdbcHandle statement(SQL_HANDLE_STMT, connection_.Get());
  const std::vector<OpenSocket> before = OpenSockets();
  StallWatcher::Watch watch(watcher_, StallLimit(limits_.statementSeconds),
                            [this, &before] { CutConnection(before); });
  SQLCHAR types[] = "TABLE,VIEW";
  constexpr std::string_view kSql = "(table list)";
  if (!Succeeded(SQLTables(statement.Get(), nullptr, 0, nullptr, 0, nullptr, 0, types, SQL_NTS))) {
    if (watch.Stalled()) ThrowStalled(kSql);
    ThrowFrom(statement, kSql);
  }
  std::vector<char> buffer(static_cast<size_t>(kChunk));
  for (;;) {
    const SQLRETURN rc = SQLFetch(statement.Get());
    if (rc == SQL_NO_DATA) break;
    if (!Succeeded(rc)) {
      if (watch.Stalled()) ThrowStalled(kSql);
      ThrowFrom(statement, kSql);
    }
    const Variant name = ReadLong(statement, 3, SQL_C_CHAR, kSql, buffer);
    if (name.IsText()) names.push_back(name.Text());
  }
  statement = OdbcHandle();
  EndTransaction();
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
      names =
          Statement("SELECT * FROM " + dialect_.Quoted(stored) + " WHERE 1=0", {}).ColumnNames();
    } catch (const Error& error) {
      if (!IsUnknownTable(error)) throw;
    }
    found = columns_.emplace(key, std::move(names)).first;
  }
  return Matching(found->second, column).value_or(std::string(column));
}

OdbcConnection::~OdbcConnection() {
  // The body runs before the members are destroyed, so the handle is still there to disconnect.
  if (connected_) SQLDisconnect(connection_.Get());
}

std::string OdbcConnection::ConnectionString() const {
  return "Provider=MSDASQL;" + connectionString_;
}

Recordset OdbcConnection::Execute(std::string_view sql, const std::vector<Variant>& params) {
  BeforeStatement(DriverName(), sql);
  // One statement per call, as the embedded driver: psqlODBC would run every one of a text,
  // and a server would read a literal that we take for closed as open.
  if (auto why = NotOneStatement(sql, dialect_.Kind())) {
    ThrowStatementError(kUnspecifiedFailure, "Execute runs exactly one statement: " + *why, sql,
                        kSource);
  }
  return WhileWaiting([&] { return Statement(sql, params); });
}

void OdbcConnection::CancelStatement() {
  std::lock_guard lock(runningMutex_);
  if (running_ != SQL_NULL_HSTMT) SQLCancel(running_);
  if (native_ && nativeRunning_) native_->Cancel();
}

Recordset OdbcConnection::Statement(std::string_view sql, const std::vector<Variant>& params) {
  try {
    Recordset result = Run(sql, params);
    EndTransaction();
    return result;
  } catch (...) {
    try {
      EndTransaction();
    } catch (const Error&) {
      // The statement's own failure is the one to report.
    }
    throw;
  }
}

void OdbcConnection::EndTransaction() {
  if (!transactional_ || cut_) return;
  constexpr std::string_view kWhat = "(end of the read-only transaction)";
  // The server may stop between a statement's answer and the rollback.
  const std::vector<OpenSocket> before = OpenSockets();
  StallWatcher::Watch watch(watcher_, StallLimit(limits_.statementSeconds),
                            [this, &before] { CutConnection(before); });
  const SQLRETURN rc = SQLEndTran(SQL_HANDLE_DBC, connection_.Get(), SQL_ROLLBACK);
  if (watch.Stalled()) ThrowStalled(kWhat);
  if (!Succeeded(rc)) ThrowFrom(connection_, kWhat);
}

// The connection's sockets, and any the driver opened during the blocked call (a reconnect
// to the same frozen server).
void OdbcConnection::CutConnection(const std::vector<OpenSocket>& before) {
  ShutDownSockets(sockets_);
  ShutDownSockets(NewSockets(before, OpenSockets()));
}

void OdbcConnection::ThrowIfCut() const {
  if (!cut_) return;
  throw Error(kTimeoutExpired,
              "the database server " + server_ +
                  " stopped answering earlier and its connection was closed; open the window "
                  "again once the server answers",
              kSource);
}

void OdbcConnection::ThrowStalled(std::string_view sql) {
  cut_ = true;
  ThrowStatementError(kTimeoutExpired,
                      "the database server " + server_ + " did not answer within " +
                          std::to_string(limits_.statementSeconds) +
                          " s (StatementTimeout in the connection text); the connection was "
                          "closed",
                      sql, kSource);
}

Recordset OdbcConnection::Run(std::string_view sql, const std::vector<Variant>& params) {
  ThrowIfCut();
  const std::vector<OpenSocket> before = OpenSockets();
  StallWatcher::Watch watch(watcher_, StallLimit(limits_.statementSeconds),
                            [this, &before] { CutConnection(before); });
  try {
    Recordset result = RunWatched(sql, params);
    if (watch.Stalled()) cut_ = true;
    return result;
  } catch (const Error& error) {
    if (watch.Stalled()) ThrowStalled(sql);
    if (IsStatementTimeout(error)) {
      throw Error(error.Number(),
                  "the database server " + server_ + " did not finish the statement within " +
                      std::to_string(limits_.statementSeconds) +
                      " s (StatementTimeout in the connection text): " + error.Description(),
                  error.Source());
    }
    throw;
  }
}

Recordset OdbcConnection::RunWatched(std::string_view sql, const std::vector<Variant>& params) {
  if (native_ && PgNativeRows::Takes(sql, params.size())) {
    const RunningAs running(runningMutex_, nativeRunning_, true);
    return native_->Select(sql);
  }
  OdbcHandle statement(SQL_HANDLE_STMT, connection_.Get());
  if (limits_.statementSeconds > 0) {
    SQLSetStmtAttr(statement.Get(), SQL_ATTR_QUERY_TIMEOUT,
                   reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(limits_.statementSeconds)), 0);
  }
  const RunningAs running(runningMutex_, running_, statement.Get());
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
  if (const size_t blockRows = dialect_.FetchBlockRows()) {
    bool rerun = false;
    if (auto block = FetchInBlocks(statement, columns, sql, blockRows, rerun)) {
      return std::move(*block);
    }
    const SQLRETURN again = rerun ? SQLExecute(statement.Get()) : SQL_SUCCESS;
    if (!Succeeded(again) && again != SQL_NO_DATA) ThrowFrom(statement, sql);
  }

  Recordset rows(NamesOf(columns));
  std::vector<char> buffer(static_cast<size_t>(kChunk));
  for (;;) {
    const SQLRETURN rc = SQLFetch(statement.Get());
    if (rc == SQL_NO_DATA) break;
    if (!Succeeded(rc)) ThrowFrom(statement, sql);
    const std::span<Variant> row = rows.AddRow();
    for (size_t c = 0; c < columns.size(); ++c) {
      row[c] = ReadColumn(statement, static_cast<SQLUSMALLINT>(c + 1), columns[c], sql, buffer);
    }
  }
  return rows;
}

}  // namespace tally::db
