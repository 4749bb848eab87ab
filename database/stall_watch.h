#pragma once
// A watch over the blocking calls of one connection that are still blocked well after the
// server's own statement timeout should have ended them: the server stopped answering
// altogether. One thread per connection serves every call, so a report of many statements
// starts no thread per statement.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace tally::db {

class StallWatcher {
 public:
  StallWatcher();
  ~StallWatcher();  // ends and joins the thread
  StallWatcher(const StallWatcher&) = delete;
  StallWatcher& operator=(const StallWatcher&) = delete;

  // Watches one call for its lifetime: after limit, onStalled runs on the watcher's thread,
  // and again each second while the call is still blocked (a driver may reconnect by itself
  // and wait on the new socket); it must not block. A zero limit watches nothing. One watch
  // at a time per watcher.
  class Watch {
   public:
    Watch(StallWatcher& watcher, std::chrono::milliseconds limit, std::function<void()> onStalled);
    // Ends the watch; onStalled never runs after this returns.
    ~Watch();
    Watch(const Watch&) = delete;
    Watch& operator=(const Watch&) = delete;

    bool Stalled() const;

   private:
    StallWatcher& watcher_;
    bool armed_;
  };

 private:
  void Loop();

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool stopping_ = false;
  bool armed_ = false;
  uint64_t generation_ = 0;
  bool stalled_ = false;
  std::chrono::steady_clock::time_point deadline_;
  std::function<void()> onStalled_;
  std::thread thread_;
};

}  // namespace tally::db
