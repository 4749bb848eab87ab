#pragma once
// Runs an operation again and again, failing its 1st, 2nd, ... file write or database
// statement, until a run ends without reaching the armed fault: every failure point of the
// operation is then known to have ended cleanly.

#include <functional>

namespace tally::testing {

enum class FaultKind { Write, Statement };

// For n = 1, 2, ...: arms the n-th fault, calls run(), and when the fault was reached calls
// check(n). Stops at the first run that did not reach it (a clean run, left for the caller to
// check) and returns the number of failure points found. Stops early on a fatal failure.
int RunFaultLoop(FaultKind kind, const std::function<void()>& run,
                 const std::function<void(int n)>& check);

}  // namespace tally::testing
