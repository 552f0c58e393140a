// The pool of worker processes, main-process side.
//
// The pool is the joinable work queue of the calculations: put() queues an
// item, a supervisor thread hands queued items to the workers over their
// channels and receives what the workers send back (result payloads, routed to
// the calculation's ResultQueues, then "done"), and join() returns when every
// item put so far is done. A worker sends all of an item's results before its
// "done", so they are queued before join() can return.
//
// A worker holds up to kItemsInFlight items, run in the order sent, so that it
// never waits for the next one; idle workers are served first, and a worker
// gets more than one item only while the queue holds a full window for every
// worker, so that no worker keeps items back at the end of a calculation.
//
// Workers are further instances of a program (this one by default) started
// with the worker switch (see producer_consumer.h), never through a shell.
// All of them are started, replaced and killed by the supervisor thread, so
// they are killed when the pool, or the whole main process, ends (the
// parent-death rule of platform::spawn_child).
//
// Death of a worker: each item it held counts as done (its remaining
// results are lost), an error line is logged, and a replacement with the same
// number is started. Failed items (the routine threw) and lost items are
// counted per calculation with the first failure's text (work_failures); the
// calculation tells the user. A worker
// that ends before it reports ready is a failed start; after kMaxFailedStarts
// failed starts no worker is started any more (the user is told once) and the
// pool keeps the workers it has. When no worker is left, join() runs the
// pending items in the calling thread with the local routine.
//
// Threads: every public function may be called from any thread.
#pragma once

#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "message_channel.h"
#include "platform.h"
#include "producer_consumer.h"
#include "result_queue.h"
#include "shared_state.h"
#include "work_queue.h"
#include "work_routine.h"

namespace velk {

inline constexpr int kMaxFailedStarts = 3;
// Items a worker holds: enough that it never waits for the main process,
// also on runs of items that end at once (pruned at the first position).
inline constexpr std::size_t kItemsInFlight = 4 * kDoneBatch;
// put() waits while this many items are pending (and a worker is there), so
// that a producer far ahead of the workers holds neither memory nor a stale
// best count.
inline constexpr std::size_t kMaxPendingItems = 256;

// Items of one calculation that did not run to their end.
struct WorkFailures {
  int failed = 0;     // the routine threw; the item's later results are missing
  int lost = 0;       // the worker holding it died; its remaining results are lost
  std::string first;  // text of the first of them, empty when there is none

  bool any() const { return failed > 0 || lost > 0; }
};

struct WorkerPoolOptions {
  int worker_count = 0;                         // <= 0: no worker at all
  std::string executable;                       // empty: the running program
  std::vector<std::string> leading_arguments;   // put before the worker switch
  WorkRoutine local_routine;                    // required: runs items when no worker is left
  // Tells the user about given-up starts. Runs on the
  // supervisor thread and must not wait for the user. Default: notify_error
  // without a log line (the pool logs its own).
  std::function<void(const std::string& message)> notify_user;
};

class WorkerPool {
 public:
  // Starts the workers and returns when each of them is ready or given up.
  // `shared` must outlive the pool. Throws std::invalid_argument without a
  // local routine, std::system_error when the supervisor can't be set up.
  WorkerPool(SharedState& shared, WorkerPoolOptions options);
  // Kills and reaps every worker; queued items are dropped.
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  bool has_workers() const { return live_workers_.load() > 0; }
  int worker_count() const { return live_workers_.load(); }
  std::vector<platform::ProcessId> worker_pids() const;

  // Starts a calculation: resets its shared slot, keeps its constant tables
  // (sent once to every worker that takes one of its items) and returns one
  // new ResultQueue per ranking (1 to kMaxRankings). Throws std::invalid_argument.
  ResultQueues open_calculation(int calc_index, int ranking_count, std::string tables);
  // Replaces the constant tables of an open calculation; call before its first
  // item is put. Throws std::invalid_argument when it isn't open.
  void set_calculation_tables(int calc_index, std::string tables);
  // Forgets the calculation's tables, queues and failures; later results of it
  // are dropped.
  void close_calculation(int calc_index);
  // The failed and lost items of an open calculation so far (complete once
  // join() returned).
  WorkFailures work_failures(int calc_index) const;

  // Queues an item; waits while kMaxPendingItems are pending and a worker is there.
  void put(WorkItem item);
  // Returns when every item put so far is done (see the death rules above).
  void join();
  // Items put and not yet done (a short lock of the queue; for progress displays).
  int unfinished_items() const { return queue_.unfinished(); }

 private:
  struct Worker {
    int number = 0;
    platform::ProcessId pid = -1;
    Channel channel;
    bool ready = false;
    std::deque<int> in_flight;      // calculations of the items it holds, oldest first
    std::set<int> tables_sent;      // calculations whose tables it holds
  };
  struct Calculation {
    std::shared_ptr<const std::string> tables;
    ResultQueues queues;
    WorkFailures failures;
  };

  void start_initial_workers();
  void supervise();
  void poll_once();
  void start_worker(int number);
  void handle_messages(platform::ProcessId pid);
  void handle_message(Worker& worker, Message& message);
  void handle_worker_end(platform::ProcessId pid);
  void lose_item(const std::string& name, int calc_index);
  void count_failure(int calc_index, bool lost, const std::string& text);
  void give_up_starts();
  void dispatch();
  void fill_windows();
  void queue_item(Worker& worker, WorkItem& item);
  void forget_closed_tables(Worker& worker);
  void route_result(Message& message);
  void publish_workers();
  void stop_all_workers();

  Calculation calculation(int calc_index) const;
  std::shared_ptr<const std::string> tables_of(int calc_index) const;
  void run_locally(WorkItem item);
  void tell_user(const std::string& message);

  SharedState& shared_;
  WorkerPoolOptions options_;
  WorkQueue queue_;

  mutable std::mutex calculations_mutex_;
  std::map<int, Calculation> calculations_;

  // Supervisor thread only.
  std::map<platform::ProcessId, Worker> workers_;
  int failed_starts_ = 0;

  mutable std::mutex pids_mutex_;
  std::vector<platform::ProcessId> pids_;
  std::atomic<int> live_workers_{0};

  std::mutex local_mutex_;
  ProcessedCounter local_counter_;

  int wake_fd_ = -1;
  // Set by the supervisor while a window has room: put() wakes it then.
  std::atomic<bool> wants_items_{true};
  std::atomic<bool> stopping_{false};
  std::thread supervisor_;
};

}  // namespace velk
