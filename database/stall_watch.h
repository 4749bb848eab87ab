#pragma once
// A watch over one blocking database call that is still blocked well after the server's own
// statement timeout should have ended it: the server stopped answering altogether.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace tally::db {

class StallWatch {
 public:
  // After limit, onStalled runs on the watch's own thread, and again each second while the
  // call is still blocked (a driver may reconnect by itself and wait on the new socket); it
  // must not block. A zero limit watches nothing.
  StallWatch(std::chrono::milliseconds limit, std::function<void()> onStalled);
  // Ends the watch; onStalled never runs after this returns.
  ~StallWatch();
  StallWatch(const StallWatch&) = delete;
  StallWatch& operator=(const StallWatch&) = delete;

  bool Stalled() const;

 private:
  void Watch(std::chrono::milliseconds limit);

  std::function<void()> onStalled_;
  mutable std::mutex mutex_;
  std::condition_variable finished_;
  bool done_ = false;
  bool stalled_ = false;
  std::thread thread_;
};

}  // namespace tally::db
