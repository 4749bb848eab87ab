#include "automation/write_faults.h"

#include <mutex>

namespace tally {

namespace {

struct WriteFaultState {
  std::mutex mutex;
  int untilFailure = 0;  // operations left before the failing one; 0 = disarmed
  int errorNumber = 0;
};

WriteFaultState& State() {
  static WriteFaultState state;
  return state;
}

}  // namespace

void FailWritesAfter(int n, int errorNumber) {
  auto& s = State();
  std::lock_guard lock(s.mutex);
  s.untilFailure = n > 0 ? n : 0;
  s.errorNumber = errorNumber;
}

void ResetWriteFaults() {
  FailWritesAfter(0);
}

bool WriteFaultPending() {
  auto& s = State();
  std::lock_guard lock(s.mutex);
  return s.untilFailure > 0;
}

int TakeWriteFault() {
  auto& s = State();
  std::lock_guard lock(s.mutex);
  if (s.untilFailure == 0) return 0;
  return --s.untilFailure == 0 ? s.errorNumber : 0;
}

}  // namespace tally
