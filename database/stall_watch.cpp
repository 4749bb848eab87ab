#include "database/stall_watch.h"

namespace tally::db {

StallWatcher::StallWatcher() : thread_([this] { Loop(); }) {}

StallWatcher::~StallWatcher() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void StallWatcher::Loop() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    if (!armed_) {
      changed_.wait(lock);
      continue;
    }
    const uint64_t generation = generation_;
    if (changed_.wait_until(lock, deadline_,
                            [&] { return stopping_ || !armed_ || generation_ != generation; })) {
      continue;
    }
    stalled_ = true;
    // Under the lock: the watched call cannot end its watch and free what the action touches
    // halfway through.
    if (onStalled_) onStalled_();
    deadline_ = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  }
}

StallWatcher::Watch::Watch(StallWatcher& watcher, std::chrono::milliseconds limit,
                           std::function<void()> onStalled)
    : watcher_(watcher), armed_(limit.count() > 0) {
  {
    std::lock_guard lock(watcher_.mutex_);
    watcher_.stalled_ = false;
    if (!armed_) return;
    watcher_.armed_ = true;
    ++watcher_.generation_;
    watcher_.deadline_ = std::chrono::steady_clock::now() + limit;
    watcher_.onStalled_ = std::move(onStalled);
  }
  watcher_.changed_.notify_all();
}

StallWatcher::Watch::~Watch() {
  if (!armed_) return;
  {
    std::lock_guard lock(watcher_.mutex_);
    watcher_.armed_ = false;
    watcher_.onStalled_ = nullptr;
  }
  watcher_.changed_.notify_all();
}

bool StallWatcher::Watch::Stalled() const {
  std::lock_guard lock(watcher_.mutex_);
  return armed_ && watcher_.stalled_;
}

}  // namespace tally::db
