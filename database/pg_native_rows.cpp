#include "database/pg_native_rows.h"

#include <libpq-fe.h>

#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "automation/ascii_case.h"
#include "automation/error.h"
#include "database/driver_error.h"
#include "database/odbc_values.h"
#include "database/utf8_text.h"

namespace tally::db {

namespace {

// Type numbers of pg_type that get other values than text.
enum : Oid {
  kBool = 16,
  kBytea = 17,
  kInt8 = 20,
  kInt2 = 21,
  kInt4 = 23,
  kFloat4 = 700,
  kFloat8 = 701,
  kDate = 1082,
  kTime = 1083,
  kTimestamp = 1114,
  kTimestampTz = 1184,
  kNumeric = 1700,
};

// ODBC's key=value; pairs, a braced value taken whole ("}}" for a brace inside).
std::vector<std::pair<std::string, std::string>> Pairs(std::string_view text) {
  std::vector<std::pair<std::string, std::string>> pairs;
  size_t i = 0;
  while (i < text.size()) {
    const size_t equals = text.find('=', i);
    if (equals == std::string_view::npos) break;
    std::string key = Lowered(Trim(std::string(text.substr(i, equals - i))));
    std::string value;
    size_t j = equals + 1;
    if (j < text.size() && text[j] == '{') {
      for (++j; j < text.size(); ++j) {
        if (text[j] == '}') {
          if (j + 1 < text.size() && text[j + 1] == '}') {
            value += '}';
            ++j;
            continue;
          }
          ++j;
          break;
        }
        value += text[j];
      }
      const size_t semicolon = text.find(';', j);
      i = semicolon == std::string_view::npos ? text.size() : semicolon + 1;
    } else {
      const size_t semicolon = text.find(';', j);
      const size_t end = semicolon == std::string_view::npos ? text.size() : semicolon;
      value = Trim(std::string(text.substr(j, end - j)));
      i = end + 1;
    }
    if (!key.empty()) pairs.emplace_back(std::move(key), std::move(value));
  }
  return pairs;
}

struct Parameters {
  std::vector<std::string> keys, values;
};

// libpq's keywords for the ODBC ones; nullopt when the text leaves them to a data source.
std::optional<Parameters> LibpqParameters(std::string_view odbcText) {
  Parameters p;
  bool postgres = false, server = false;
  for (auto& [key, value] : Pairs(odbcText)) {
    const char* keyword = nullptr;
    if (key == "dsn" || key == "filedsn") return std::nullopt;
    if (key == "driver")
      postgres = Lowered(value).find("postgres") != std::string::npos ||
                 Lowered(value).find("psqlodbc") != std::string::npos;
    if (key == "server" || key == "servername") keyword = "host";
    if (key == "port") keyword = "port";
    if (key == "database") keyword = "dbname";
    if (key == "uid" || key == "username" || key == "user") keyword = "user";
    if (key == "pwd" || key == "password") keyword = "password";
    if (key == "sslmode") keyword = "sslmode";
    if (keyword == nullptr) continue;
    server |= std::strcmp(keyword, "host") == 0;
    p.keys.emplace_back(keyword);
    p.values.push_back(value);
  }
  if (!postgres || !server) return std::nullopt;
  return p;
}

// The value as psqlODBC's column types make it.
Variant ValueOf(const PGresult* result, int row, int column, Oid type) {
  if (PQgetisnull(result, row, column)) return Variant(Null{});
  const char* text = PQgetvalue(result, row, column);
  const size_t length = static_cast<size_t>(PQgetlength(result, row, column));
  switch (type) {
    case kBool:
      // psqlODBC's default (BoolsAsChar) makes booleans the texts "1" and "0".
      return Variant(std::string(text[0] == 't' ? "1" : "0"));
    case kInt2:
    case kInt4:
    case kInt8:
      return FromInteger(std::strtoll(text, nullptr, 10));
    case kFloat4:
    case kFloat8:
      return Variant(std::strtod(text, nullptr));
    case kNumeric: {
      const int modifier = PQfmod(result, column);
      const char* point = std::strchr(text, '.');
      const SQLSMALLINT scale = modifier >= 4
                                    ? static_cast<SQLSMALLINT>((modifier - 4) & 0xFFFF)
                                    : static_cast<SQLSMALLINT>(point ? std::strlen(point + 1) : 0);
      return FromExactNumber(std::strtod(text, nullptr), scale);
    }
    case kDate:
      return FromDateText(std::string_view(text, length), SQL_TYPE_DATE);
    case kTimestamp:
      return FromDateText(std::string_view(text, length), SQL_TYPE_TIMESTAMP);
    case kTimestampTz:
      // The session's zone is left off, as psqlODBC gives it.
      return FromDateText(std::string_view(text, std::min<size_t>(length, 19)), SQL_TYPE_TIMESTAMP);
    case kTime:
      return FromDateText(std::string_view(text, length), SQL_TYPE_TIME);
    case kBytea: {
      size_t size = 0;
      unsigned char* bytes = PQunescapeBytea(reinterpret_cast<const unsigned char*>(text), &size);
      if (bytes == nullptr) return Variant(std::string(text, length));
      std::string data(reinterpret_cast<const char*>(bytes), size);
      PQfreemem(bytes);
      return Variant(std::move(data));
    }
    default: {
      std::string value(text, length);
      RepairUtf8(value);
      return Variant(std::move(value));
    }
  }
}

struct ResultDeleter {
  void operator()(PGresult* r) const { PQclear(r); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

}  // namespace

struct PgNativeRows::Session {
  PGconn* connection = nullptr;
  PGcancel* cancel = nullptr;
  ~Session() {
    if (cancel) PQfreeCancel(cancel);
    if (connection) PQfinish(connection);
  }
};

namespace {

bool Command(PGconn* connection, const char* text) {
  Result done(PQexec(connection, text));
  return PQresultStatus(done.get()) == PGRES_COMMAND_OK;
}

}  // namespace

PgNativeRows::PgNativeRows(std::unique_ptr<Session> session) : session_(std::move(session)) {}
PgNativeRows::~PgNativeRows() = default;

std::unique_ptr<PgNativeRows> PgNativeRows::Open(std::string_view odbcConnectionText,
                                                 const std::string& readOnlyStatement,
                                                 const ConnectionLimits& limits) {
  const std::optional<Parameters> p = LibpqParameters(odbcConnectionText);
  if (!p) return nullptr;
  std::vector<const char*> keys, values;
  for (size_t i = 0; i < p->keys.size(); ++i) {
    keys.push_back(p->keys[i].c_str());
    values.push_back(p->values[i].c_str());
  }
  keys.push_back("client_encoding");
  values.push_back("UTF8");
  const std::string loginSeconds = std::to_string(limits.loginSeconds);
  if (limits.loginSeconds > 0) {
    keys.push_back("connect_timeout");
    values.push_back(loginSeconds.c_str());
  }
  keys.push_back(nullptr);
  values.push_back(nullptr);
  auto session = std::make_unique<Session>();
  session->connection = PQconnectdbParams(keys.data(), values.data(), 0);
  if (session->connection == nullptr || PQstatus(session->connection) != CONNECTION_OK) {
    return nullptr;
  }
  if (!Command(session->connection, "SET standard_conforming_strings = on")) return nullptr;
  const std::string timeout =
      "SET statement_timeout = " + std::to_string(limits.statementSeconds * 1000LL);
  if (!Command(session->connection, timeout.c_str())) return nullptr;
  if (!readOnlyStatement.empty() && !Command(session->connection, readOnlyStatement.c_str())) {
    return nullptr;
  }
  session->cancel = PQgetCancel(session->connection);
  return std::unique_ptr<PgNativeRows>(new PgNativeRows(std::move(session)));
}

bool PgNativeRows::Takes(std::string_view sql, size_t parameterCount) {
  if (parameterCount != 0) return false;
  size_t i = 0;
  while (i < sql.size() && (sql[i] == ' ' || sql[i] == '\t' || sql[i] == '\r' || sql[i] == '\n')) {
    ++i;
  }
  return SameLetters(sql.substr(i, 6), "select") && sql.size() > i + 6 &&
         (sql[i + 6] == ' ' || sql[i + 6] == '\t' || sql[i + 6] == '\n' || sql[i + 6] == '\r');
}

Recordset PgNativeRows::Select(std::string_view sql) {
  const std::string text(sql);
  // The extended protocol takes one statement only; what the statement changes, settings
  // included, goes with the rollback.
  Result result;
  if (Command(session_->connection, "BEGIN READ ONLY")) {
    result.reset(
        PQexecParams(session_->connection, text.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0));
    Command(session_->connection, "ROLLBACK");
  }
  if (PQresultStatus(result.get()) != PGRES_TUPLES_OK) {
    const char* state = result ? PQresultErrorField(result.get(), PG_DIAG_SQLSTATE) : nullptr;
    std::string message =
        result ? PQresultErrorMessage(result.get()) : PQerrorMessage(session_->connection);
    while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) {
      message.pop_back();
    }
    // 1: the native number psqlODBC gives every error the server reports.
    ThrowStatementError(1, "[" + std::string(state ? state : "HY000") + "] " + message, sql,
                        "ODBC");
  }
  const int rows = PQntuples(result.get());
  const int columns = PQnfields(result.get());
  std::vector<std::string> names;
  std::vector<Oid> types;
  for (int c = 0; c < columns; ++c) {
    names.emplace_back(PQfname(result.get(), c));
    RepairUtf8(names.back());
    types.push_back(PQftype(result.get(), c));
  }
  // The values go from libpq's result straight into the table, row by row.
  Recordset values(std::move(names));
  values.ReserveRows(static_cast<size_t>(rows));
  for (int r = 0; r < rows; ++r) {
    const std::span<Variant> row = values.AddRow();
    for (int c = 0; c < columns; ++c) {
      row[static_cast<size_t>(c)] = ValueOf(result.get(), r, c, types[static_cast<size_t>(c)]);
    }
  }
  return values;
}

void PgNativeRows::Cancel() {
  char reason[256];
  if (session_->cancel) PQcancel(session_->cancel, reason, sizeof reason);
}

}  // namespace tally::db
