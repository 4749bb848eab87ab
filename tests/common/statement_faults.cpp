#include "tests/common/statement_faults.h"

#include <mutex>

#include "database/driver_error.h"

namespace tally::db {

namespace {

struct FaultState {
  std::mutex mutex;
  int untilFailure = 0;  // executes left before the first failing one; 0 = disarmed
  int failures = 0;      // failing executes still to come once due
};

FaultState& State() {
  static FaultState state;
  return state;
}

constexpr int32_t kSqliteIoError = 10;  // SQLITE_IOERR

}  // namespace

void FailStatementsAfter(int n, int count) {
  auto& s = State();
  std::lock_guard lock(s.mutex);
  s.untilFailure = n > 0 ? n : 0;
  s.failures = n > 0 && count > 0 ? count : 0;
}

void ResetStatementFaults() {
  FailStatementsAfter(0);
}

bool StatementFaultPending() {
  auto& s = State();
  std::lock_guard lock(s.mutex);
  return s.failures > 0 && s.untilFailure > 0;
}

void BeforeStatement(std::string_view driver, std::string_view sql) {
  auto& s = State();
  {
    std::lock_guard lock(s.mutex);
    if (s.failures == 0) return;
    if (s.untilFailure > 1) {
      --s.untilFailure;
      return;
    }
    --s.failures;
  }
  if (driver == "sqlite") {
    ThrowStatementError(kSqliteIoError, "disk I/O error (injected fault)", sql, "SQLite");
  }
  ThrowStatementError(kUnspecifiedFailure, "[08S01] Communication link failure (injected fault)",
                      sql, "ODBC");
}

}  // namespace tally::db
