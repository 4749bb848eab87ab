#pragma once
// Fault injection for file output, the counterpart of the database's statement faults: make
// the N-th file operation of a write (create, write, sync, rename) fail with a given errno.

namespace tally {

// From now on the n-th file operation (1 = the next one) fails with errorNumber (ENOSPC by
// default). n <= 0 disarms.
void FailWritesAfter(int n, int errorNumber = 28);
void ResetWriteFaults();
// True while an armed fault has not been reached yet.
bool WriteFaultPending();

// Arms a fault for one scope and disarms it when the scope ends.
class ScopedWriteFault {
 public:
  explicit ScopedWriteFault(int n, int errorNumber = 28) { FailWritesAfter(n, errorNumber); }
  ScopedWriteFault(const ScopedWriteFault&) = delete;
  ScopedWriteFault& operator=(const ScopedWriteFault&) = delete;
  ~ScopedWriteFault() { ResetWriteFaults(); }
};

// Called before each file operation of AtomicFile: the injected errno when due, else 0.
int TakeWriteFault();

}  // namespace tally
