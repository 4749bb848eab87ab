#include "database/sqlite_connection.h"

#include <sqlite3.h>

#include <bit>
#include <cstdint>
#include <limits>

#include "automation/calendar.h"
#include "automation/error.h"
#include "database/driver_error.h"
#include "database/statement_hook.h"
#include "database/utf8_text.h"

namespace tally::db {

namespace {

constexpr int kBusyTimeoutMs = 5000;
// Virtual machine steps between two looks at the clock.
constexpr int kProgressSteps = 10000;
constexpr const char* kSource = "SQLite";

struct StatementFinalizer {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

// The database's message; for a lock, whose lock and how long we waited, so nobody looks for
// the fault in a template or a statement.
std::string FailureText(sqlite3* db) {
  std::string message = sqlite3_errmsg(db);
  const int primary = sqlite3_extended_errcode(db) & 0xFF;
  if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED) {
    const char* file = sqlite3_db_filename(db, "main");
    message += ": another connection holds a lock on " +
               std::string(file && *file ? file : "the database") + "; gave up after " +
               std::to_string(kBusyTimeoutMs / 1000) + " s";
  }
  return message;
}

[[noreturn]] void ThrowDatabaseError(sqlite3* db, std::string_view sql) {
  ThrowStatementError(sqlite3_extended_errcode(db), FailureText(db), sql, kSource);
}

std::string Upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

// Columns declared as dates hold 'YYYY-MM-DD[ HH:MM[:SS]]' text; they come back as dates.
bool IsDateDeclaration(const char* declared) {
  if (!declared) return false;
  const std::string type = Upper(Trim(declared));
  return type == "DATE" || type == "DATETIME" || type == "TIMESTAMP";
}

Statement Prepare(sqlite3* db, std::string_view sql) {
  if (sql.size() > static_cast<size_t>(std::numeric_limits<int>::max())) {
    ThrowStatementError(SQLITE_TOOBIG, "statement too long", sql, kSource);
  }
  sqlite3_stmt* raw = nullptr;
  const char* tail = nullptr;
  if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &raw, &tail) != SQLITE_OK) {
    ThrowDatabaseError(db, sql);
  }
  Statement statement(raw);
  // One statement per Execute: a second one hidden behind a ';' is refused, not run.
  const std::string_view rest = sql.substr(static_cast<size_t>(tail - sql.data()));
  sqlite3_stmt* next = nullptr;
  const int rc = sqlite3_prepare_v2(db, rest.data(), static_cast<int>(rest.size()), &next, nullptr);
  Statement second(next);
  if (rc != SQLITE_OK || second) {
    ThrowStatementError(SQLITE_ERROR, "Execute runs one statement, this text holds more", sql,
                        kSource);
  }
  return statement;
}

void Bind(sqlite3* db, sqlite3_stmt* statement, std::string_view sql,
          const std::vector<Variant>& params) {
  const int wanted = sqlite3_bind_parameter_count(statement);
  if (static_cast<size_t>(wanted) != params.size()) {
    ThrowStatementError(SQLITE_RANGE,
                        "the statement takes " + std::to_string(wanted) + " parameters, " +
                            std::to_string(params.size()) + " given",
                        sql, kSource);
  }
  for (size_t i = 0; i < params.size(); ++i) {
    const int index = static_cast<int>(i) + 1;
    const Variant& p = params[i];
    int rc = SQLITE_OK;
    switch (p.GetType()) {
      case Variant::Type::Empty:
      case Variant::Type::Null:
        rc = sqlite3_bind_null(statement, index);
        break;
      case Variant::Type::Bool:
        rc = sqlite3_bind_int(statement, index, p.ToBool() ? 1 : 0);
        break;
      case Variant::Type::Int16:
      case Variant::Type::Int32:
        rc = sqlite3_bind_int(statement, index, p.ToInt32());
        break;
      case Variant::Type::Double:
        rc = sqlite3_bind_double(statement, index, p.Double());
        break;
      case Variant::Type::Date:
      case Variant::Type::Text: {
        // Dates go in as the 'YYYY-MM-DD[ HH:MM:SS]' text they are stored as.
        const std::string text = p.ToText();
        rc = sqlite3_bind_text64(statement, index, text.data(), text.size(), SQLITE_TRANSIENT,
                                 SQLITE_UTF8);
        break;
      }
      case Variant::Type::Object:
        throw Error(errc::kTypeMismatch, "Type mismatch: parameter " + std::to_string(index) +
                                             " is an object (statement: " + StatementExcerpt(sql) +
                                             ")");
    }
    if (rc != SQLITE_OK) ThrowDatabaseError(db, sql);
  }
}

Variant ReadColumn(sqlite3_stmt* statement, int column, bool dateColumn) {
  switch (sqlite3_column_type(statement, column)) {
    case SQLITE_NULL:
      return Variant(Null{});
    case SQLITE_INTEGER: {
      const sqlite3_int64 value = sqlite3_column_int64(statement, column);
      if (value >= std::numeric_limits<int32_t>::min() &&
          value <= std::numeric_limits<int32_t>::max()) {
        return Variant(static_cast<int32_t>(value));
      }
      return Variant(static_cast<double>(value));
    }
    case SQLITE_FLOAT:
      return Variant(sqlite3_column_double(statement, column));
    default: {
      const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
      const int size = sqlite3_column_bytes(statement, column);
      const std::string_view raw =
          bytes ? std::string_view(bytes, static_cast<size_t>(size)) : std::string_view();
      // A date is read where SQLite holds it; only a text that stays text is copied.
      const bool wellFormed = IsWellFormedUtf8(raw);
      if (dateColumn && wellFormed) {
        if (auto date = ParseDate(raw)) return Variant(*date);
      }
      std::string text(raw);
      if (!wellFormed) {
        RepairUtf8(text);
        if (dateColumn) {
          if (auto date = ParseDate(text)) return Variant(*date);
        }
      }
      return Variant(std::move(text));
    }
  }
}

// The column holds what `previous` holds, so that reading it would give an identical value
// (same type, same bits). Texts of date columns are left to ReadColumn, which makes dates of
// them; an ill-formed text never matches, as what was kept of one is repaired.
bool RepeatsPrevious(sqlite3_stmt* statement, int column, bool dateColumn,
                     const Variant* previous) {
  if (!previous) return false;
  switch (sqlite3_column_type(statement, column)) {
    case SQLITE_NULL:
      return previous->IsNull();
    case SQLITE_INTEGER: {
      const sqlite3_int64 value = sqlite3_column_int64(statement, column);
      return previous->GetType() == Variant::Type::Int32 && previous->ToInt32() == value;
    }
    case SQLITE_FLOAT:
      return previous->GetType() == Variant::Type::Double &&
             std::bit_cast<uint64_t>(previous->Double()) ==
                 std::bit_cast<uint64_t>(sqlite3_column_double(statement, column));
    case SQLITE_TEXT: {
      if (dateColumn || !previous->IsText()) return false;
      const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
      const int size = sqlite3_column_bytes(statement, column);
      const std::string_view raw =
          bytes ? std::string_view(bytes, static_cast<size_t>(size)) : std::string_view();
      return raw == previous->Text();
    }
    default:
      return false;
  }
}

}  // namespace

void SqliteConnection::Closer::operator()(sqlite3* db) const {
  sqlite3_close_v2(db);
}

SqliteConnection::SqliteConnection(const std::string& path, bool readOnly)
    : path_(path), readOnly_(readOnly) {
  limits_ = TakeTrailingConnectionLimits(path_);
  const int flags = readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(path_.c_str(), &raw, flags | SQLITE_OPEN_NOMUTEX, nullptr);
  db_.reset(raw);
  if (rc != SQLITE_OK) {
    const std::string message = raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc);
    const int code = raw ? sqlite3_extended_errcode(raw) : rc;
    throw Error(code, message + ": " + path_, kSource);
  }
  sqlite3_extended_result_codes(raw, 1);
  sqlite3_busy_timeout(raw, kBusyTimeoutMs);
  if (limits_.statementSeconds > 0) sqlite3_progress_handler(raw, kProgressSteps, Progress, this);
  // A foreign file opens without complaint; reading the schema proves it is a database.
  try {
    Run("SELECT count(*) FROM sqlite_master", {});
  } catch (const Error&) {
    const int primary = sqlite3_extended_errcode(raw) & 0xFF;
    if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED) {
      throw Error(sqlite3_extended_errcode(raw), FailureText(raw), kSource);
    }
    throw Error(sqlite3_extended_errcode(raw), std::string(sqlite3_errmsg(raw)) + ": " + path_,
                kSource);
  }
}

std::string SqliteConnection::ConnectionString() const {
  return "Provider=SQLite;Data Source=" + path_;
}

Recordset SqliteConnection::Execute(std::string_view sql, const std::vector<Variant>& params) {
  BeforeStatement(DriverName(), sql);
  return WhileWaiting([&] { return Run(sql, params); });
}

int SqliteConnection::Progress(void* self) {
  auto* connection = static_cast<SqliteConnection*>(self);
  if (std::chrono::steady_clock::now() < connection->deadline_) return 0;
  connection->timedOut_ = true;
  return 1;
}

void SqliteConnection::CancelStatement() {
  sqlite3_interrupt(db_.get());
}

Recordset SqliteConnection::Run(std::string_view sql, const std::vector<Variant>& params) {
  sqlite3* db = db_.get();
  timedOut_ = false;
  deadline_ = limits_.statementSeconds > 0 ? std::chrono::steady_clock::now() +
                                                 std::chrono::seconds(limits_.statementSeconds)
                                           : std::chrono::steady_clock::time_point::max();
  Statement statement = Prepare(db, sql);
  if (!statement) return Recordset();  // only blanks or comments
  Bind(db, statement.get(), sql, params);

  const int count = sqlite3_column_count(statement.get());
  std::vector<std::string> columns;
  std::vector<bool> dateColumns;
  for (int c = 0; c < count; ++c) {
    const char* name = sqlite3_column_name(statement.get(), c);
    columns.emplace_back(name ? name : "");
    dateColumns.push_back(IsDateDeclaration(sqlite3_column_decltype(statement.get(), c)));
  }
  Recordset rows(std::move(columns));
  for (;;) {
    const int rc = sqlite3_step(statement.get());
    if (rc == SQLITE_DONE) break;
    if (rc == SQLITE_INTERRUPT && timedOut_) {
      ThrowStatementError(kTimeoutExpired,
                          "the statement did not finish within " +
                              std::to_string(limits_.statementSeconds) +
                              " s (StatementTimeout in the connection text): " + path_,
                          sql, kSource);
    }
    if (rc != SQLITE_ROW) ThrowDatabaseError(db, sql);
    const std::span<Variant> row = rows.AddRow();
    for (int c = 0; c < count; ++c) {
      if (RepeatsPrevious(statement.get(), c, dateColumns[c], rows.PreviousValue(c))) {
        rows.KeepPreviousValue(c);
        continue;
      }
      row[c] = ReadColumn(statement.get(), c, dateColumns[c]);
    }
  }
  return rows;
}

const SqlDialect& SqliteConnection::Dialect() const {
  static const SqlDialect sqlite(DialectKind::Sqlite);
  return sqlite;
}

}  // namespace tally::db
