#pragma once
// Fault injection for the tests: make the N-th statement fail the way a driver fails when the
// database goes away in the middle of a report. Linked only into test programs.

#include <string_view>

#include "database/statement_hook.h"

namespace tally::db {

// From now on, the n-th Execute on any connection (1 = the next one) and the count - 1
// after it throw a driver error instead of running. n <= 0 disarms.
void FailStatementsAfter(int n, int count = 1);
void ResetStatementFaults();
// True while an armed fault has not been reached yet.
bool StatementFaultPending();

// Arms a fault for one scope and disarms it when the scope ends.
class ScopedStatementFault {
 public:
  explicit ScopedStatementFault(int n, int count = 1) { FailStatementsAfter(n, count); }
  ScopedStatementFault(const ScopedStatementFault&) = delete;
  ScopedStatementFault& operator=(const ScopedStatementFault&) = delete;
  ~ScopedStatementFault() { ResetStatementFaults(); }
};

// The drivers' seam (database/statement_hook.h), defined again here: throws the injected
// error when due, looking like that driver's own.
void BeforeStatement(std::string_view driver, std::string_view sql);

}  // namespace tally::db
