#include "database/stall_watch.h"

namespace tally::db {

StallWatch::StallWatch(std::chrono::milliseconds limit, std::function<void()> onStalled)
    : onStalled_(std::move(onStalled)) {
  if (limit.count() > 0) thread_ = std::thread([this, limit] { Watch(limit); });
}

StallWatch::~StallWatch() {
  {
    std::lock_guard lock(mutex_);
    done_ = true;
  }
  finished_.notify_all();
  if (thread_.joinable()) thread_.join();
}

bool StallWatch::Stalled() const {
  std::lock_guard lock(mutex_);
  return stalled_;
}

void StallWatch::Watch(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::unique_lock lock(mutex_);
  if (finished_.wait_until(lock, deadline, [this] { return done_; })) return;
  stalled_ = true;
  do {
    // Under the lock: the watched call's owner cannot end the watch and free what the action
    // touches halfway through.
    if (onStalled_) onStalled_();
  } while (!finished_.wait_for(lock, std::chrono::seconds(1), [this] { return done_; }));
}

}  // namespace tally::db
