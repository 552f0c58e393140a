// The joinable work queue with exact task accounting.
//
// Every put item counts as unfinished until task_done() is called for it once;
// join() returns when no item is unfinished. Thread-safe; the items stay in the
// main process (the pool hands them to workers).
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace velk {

struct WorkItem {
  int calc_index = 0;
  std::string payload;  // the serialised arguments of the work routine
};

class WorkQueue {
 public:
  void put(WorkItem item);
  // put(), but while `limit` or more items are pending it first waits until at
  // most limit / 2 are, or until `stop_waiting()` holds (run under the queue's
  // lock; whoever changes what it reads calls wake_waiters() afterwards).
  void put_bounded(WorkItem item, std::size_t limit, const std::function<bool()>& stop_waiting);
  // The oldest pending item, or nullopt at once when none is pending.
  std::optional<WorkItem> try_take();
  // The oldest pending item if `wanted(item)` holds (called under the queue's
  // lock), else nullopt at once.
  std::optional<WorkItem> try_take_if(const std::function<bool(const WorkItem& item)>& wanted);
  // Marks one taken item finished. Throws std::logic_error when no taken
  // item is left unfinished.
  void task_done();

  // Waits until every put item is done.
  void join();
  // Waits until every put item is done (true) or `stop_waiting(pending count)`
  // holds (false). `stop_waiting` runs under the queue's lock; whoever changes
  // what else it reads calls wake_waiters() afterwards.
  bool join_unless(const std::function<bool(int pending)>& stop_waiting);
  void wake_waiters();

  int unfinished() const;
  int pending() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::condition_variable room_;  // for put_bounded()
  std::deque<WorkItem> pending_;
  int unfinished_ = 0;
  int bounded_putters_ = 0;       // waiting in put_bounded()
  std::size_t room_at_ = 0;       // pending count that wakes them
};

}  // namespace velk
