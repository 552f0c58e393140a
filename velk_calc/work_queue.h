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
  std::deque<WorkItem> pending_;
  int unfinished_ = 0;
};

}  // namespace velk
