// A flag that one thread sets once and others poll, with a wait that ends as soon
// as it is set (a periodic loop then stops at once instead of after its period).
//
// Threads: every member may be called from any thread.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace velk {

class StopFlag {
 public:
  void set() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      set_.store(true);
    }
    changed_.notify_all();
  }
  bool is_set() const { return set_.load(); }

  // Waits up to `period`; true when the flag is set.
  template <class Rep, class Period>
  bool wait_for(std::chrono::duration<Rep, Period> period) const {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, period, [this] { return set_.load(); });
  }

 private:
  std::atomic<bool> set_{false};
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
};

}  // namespace velk
