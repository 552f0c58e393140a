/*
 * Keeps items in arrival order and counts each as unfinished from its put until task_done(), so
 * the count covers waiting and taken items alike. One mutex guards the deque and the counters.
 * Joiners sleep on changed_ and bounded putters on room_.
 */
#include "work_queue.h"

#include <stdexcept>

namespace velk {

void WorkQueue::put(WorkItem item) {
  {
    std::lock_guard lock(mutex_);
    pending_.push_back(std::move(item));
    ++unfinished_;
  }
  changed_.notify_all();
}

void WorkQueue::put_bounded(WorkItem item, std::size_t limit, const std::function<bool()>& stop_waiting) {
  {
    std::unique_lock lock(mutex_);
    if (pending_.size() >= limit) {
      ++bounded_putters_;
      // With a limit of 100, a putter that finds 100 items sleeps until 50 are left, not until the
      // next take.
      room_at_ = limit / 2;
      room_.wait(lock, [&] { return pending_.size() <= limit / 2 || stop_waiting(); });
      --bounded_putters_;
    }
    pending_.push_back(std::move(item));
    ++unfinished_;
  }
  changed_.notify_all();
}

std::optional<WorkItem> WorkQueue::try_take() {
  return try_take_if([](const WorkItem&) { return true; });
}

std::optional<WorkItem> WorkQueue::try_take_if(const std::function<bool(const WorkItem& item)>& wanted) {
  std::lock_guard lock(mutex_);
  if (pending_.empty() || !wanted(pending_.front())) return std::nullopt;
  WorkItem item = std::move(pending_.front());
  pending_.pop_front();
  if (bounded_putters_ > 0 && pending_.size() <= room_at_) room_.notify_all();
  return item;
}

void WorkQueue::task_done() {
  {
    std::lock_guard lock(mutex_);
    // Unfinished minus pending is the number of items taken but not done: 5 unfinished with 5
    // pending leaves 0, so the call throws before the count changes.
    if (unfinished_ - static_cast<int>(pending_.size()) <= 0) {
      throw std::logic_error("task_done() called more times than items were taken");
    }
    // Only the last one changes what a waiter waits for.
    if (--unfinished_ > 0) return;
  }
  changed_.notify_all();
}

void WorkQueue::join() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return unfinished_ == 0; });
}

bool WorkQueue::join_unless(const std::function<bool(int pending)>& stop_waiting) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return unfinished_ == 0 || stop_waiting(static_cast<int>(pending_.size())); });
  return unfinished_ == 0;
}

// Passing through the mutex waits out a waiter that has tested its condition but is not asleep
// yet; otherwise it could miss the notification.
void WorkQueue::wake_waiters() {
  { std::lock_guard lock(mutex_); }
  changed_.notify_all();
  room_.notify_all();
}

int WorkQueue::unfinished() const {
  std::lock_guard lock(mutex_);
  return unfinished_;
}

int WorkQueue::pending() const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(pending_.size());
}

}  // namespace velk
