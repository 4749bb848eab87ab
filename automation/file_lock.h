#pragma once
// Exclusive advisory locks (flock) with a bounded wait: a writer that holds a lock for ever
// (a stopped process) makes the next one fail with a message instead of hang.

#include <chrono>

namespace tally {

// Takes an exclusive flock on fd, trying until wait has passed. 0 when held; EWOULDBLOCK
// when another holder kept it all that time; another errno when locking is impossible.
int LockWithin(int fd, std::chrono::milliseconds wait);

}  // namespace tally
