#include "database/connection.h"

#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>

#include "automation/error.h"
#include "database/driver_error.h"
#include "database/odbc_connection.h"
#include "database/sqlite_connection.h"

namespace tally::db {

namespace {

constexpr int32_t kProviderNotFound = 3706;

}  // namespace

const SqlDialect& Connection::Dialect() const {
  static const SqlDialect host;
  return host;
}

std::string Connection::CatalogTableName(std::string_view table) {
  return std::string(table);
}

std::string Connection::CatalogColumnName(std::string_view table, std::string_view column) {
  (void)table;
  return std::string(column);
}

void Connection::SetWaitHook(std::function<void()> hook) {
  waitHook_ = std::move(hook);
}

Recordset Connection::WhileWaiting(const std::function<Recordset()>& work) {
  if (waiting_) {
    throw Error(kUnspecifiedFailure,
                "the connection is busy with another statement; try again when it has ended",
                DriverName() == "sqlite" ? "SQLite" : "ODBC");
  }
  if (!waitHook_) return work();
  struct Waiting {
    bool& flag;
    explicit Waiting(bool& f) : flag(f) { flag = true; }
    ~Waiting() { flag = false; }
    Waiting(const Waiting&) = delete;
    Waiting& operator=(const Waiting&) = delete;
  } waiting(waiting_);
  std::mutex mutex;
  std::condition_variable ended;
  bool done = false;
  std::optional<Recordset> result;
  std::exception_ptr failure;
  std::thread worker([&] {
    try {
      result = work();
    } catch (...) {
      failure = std::current_exception();
    }
    std::lock_guard lock(mutex);
    done = true;
    ended.notify_all();
  });
  const std::function<void()> hook = waitHook_;
  for (;;) {
    {
      std::unique_lock lock(mutex);
      if (ended.wait_for(lock, std::chrono::milliseconds(50), [&] { return done; })) break;
    }
    try {
      hook();
    } catch (...) {
      // A failing hook must not leave the statement's thread behind.
    }
  }
  worker.join();
  if (failure) std::rethrow_exception(failure);
  return std::move(*result);
}

Variant Connection::Invoke(std::string_view member, std::vector<Variant>& args) {
  if (member == "ConnectionString" && args.empty()) return Variant(ConnectionString());
  return Object::Invoke(member, args);
}

std::shared_ptr<Connection> OpenConnection(const std::string& spec, bool readOnly) {
  constexpr std::string_view kSqlite = "sqlite:";
  constexpr std::string_view kOdbc = "odbc:";
  const std::string_view s = spec;
  if (s.starts_with(kSqlite) && s.size() > kSqlite.size()) {
    return std::make_shared<SqliteConnection>(spec.substr(kSqlite.size()), readOnly);
  }
  if (s.starts_with(kOdbc) && s.size() > kOdbc.size()) {
    return std::make_shared<OdbcConnection>(spec.substr(kOdbc.size()), readOnly);
  }
  // The text may be an ODBC string with a password: name only what comes before the colon.
  const size_t colon = s.find(':');
  const std::string kind = colon == std::string_view::npos
                               ? "no kind"
                               : std::string("'").append(s.substr(0, colon)).append(":'");
  throw Error(kProviderNotFound, "Provider cannot be found: the connection text has " + kind +
                                     ", expected \"sqlite:PATH\" or \"odbc:CONNECTION-STRING\"");
}

}  // namespace tally::db
