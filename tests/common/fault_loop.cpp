#include "tests/common/fault_loop.h"

#include <gtest/gtest.h>

#include "automation/write_faults.h"
#include "tests/common/statement_faults.h"

namespace tally::testing {

namespace {

// An operation with more points than this is looping, not failing.
constexpr int kMaxPoints = 100000;

void Arm(FaultKind kind, int n) {
  if (kind == FaultKind::Write) {
    FailWritesAfter(n);
  } else {
    db::FailStatementsAfter(n);
  }
}

bool Pending(FaultKind kind) {
  return kind == FaultKind::Write ? WriteFaultPending() : db::StatementFaultPending();
}

void Disarm() {
  ResetWriteFaults();
  db::ResetStatementFaults();
}

}  // namespace

int RunFaultLoop(FaultKind kind, const std::function<void()>& run,
                 const std::function<void(int n)>& check) {
  for (int n = 1; n <= kMaxPoints; ++n) {
    Arm(kind, n);
    run();
    const bool reached = !Pending(kind);
    Disarm();
    if (!reached) return n - 1;
    SCOPED_TRACE("fault at point " + std::to_string(n));
    check(n);
    if (::testing::Test::HasFatalFailure()) return n;
  }
  ADD_FAILURE() << "more than " << kMaxPoints << " failure points";
  return kMaxPoints;
}

}  // namespace tally::testing
