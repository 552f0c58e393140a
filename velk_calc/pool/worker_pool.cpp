/*
 * Runs work items in child processes, looked after by one supervisor thread that starts, feeds,
 * reads and reaps them. put() adds to a bounded queue and wakes the supervisor if a worker has
 * room. The supervisor sends items to ready workers, routes their results to the ranking queues of
 * the open calculation, and marks items done when a worker reports them or dies with them. join()
 * waits for the last item and runs pending ones itself when no worker is left. The functions here
 * use workers_ without a lock because they run on the supervisor thread.
 */
#include "worker_pool.h"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <future>
#include <stdexcept>
#include <system_error>

#include "common.h"
#include "platform.h"
#include "producer_consumer.h"

namespace velk {

WorkerPool::WorkerPool(SharedState& shared, WorkerPoolOptions options) : shared_(shared), options_(std::move(options)) {
  if (!options_.local_routine) throw std::invalid_argument("WorkerPool needs a local routine");
  if (options_.executable.empty()) options_.executable = platform::current_executable();
  if (!options_.notify_user) options_.notify_user = [](const std::string& message) { notify_error(false, message); };
  wake_fd_ = platform::create_wake_event();

  // Holds the constructor until the initial workers are ready or starting them has been given up;
  // start_initial_workers() logs a failure instead of throwing it, so the promise is still set.
  std::promise<void> started;
  std::future<void> started_future = started.get_future();
  supervisor_ = std::thread([this, &started] {
    start_initial_workers();
    started.set_value();
    supervise();
  });
  started_future.wait();
  LOG_INFO("已启动{}个工作进程", worker_count());
}

WorkerPool::~WorkerPool() {
  // The flag is set before the wake because the supervisor may be blocked in wait_readable() and
  // tests it only after that returns. The handle stays open until the thread waiting on it has
  // ended.
  stopping_ = true;
  platform::raise_wake_event(wake_fd_);
  supervisor_.join();
  platform::close_handle(wake_fd_);
}

std::vector<platform::ProcessId> WorkerPool::worker_pids() const {
  std::lock_guard lock(pids_mutex_);
  return pids_;
}

ResultQueues WorkerPool::open_calculation(int calc_index, int ranking_count, std::string tables) {
  if (ranking_count < 1 || ranking_count > kMaxRankings) throw std::invalid_argument("ranking count out of range");
  CalcShared& slot = shared_.open_calc(calc_index);
  Calculation calc{std::make_shared<const std::string>(std::move(tables)), {}, {}};
  for (int i = 0; i < ranking_count; ++i) calc.queues.push_back(std::make_shared<ResultQueue>(slot.queue_length[i]));
  std::lock_guard lock(calculations_mutex_);
  // The stored entry and the returned list share the same queue objects, so results routed later
  // reach the caller, who can still read them after close_calculation().
  calculations_[calc_index] = calc;
  return calc.queues;
}

void WorkerPool::set_calculation_tables(int calc_index, std::string tables) {
  std::lock_guard lock(calculations_mutex_);
  auto found = calculations_.find(calc_index);
  if (found == calculations_.end()) throw std::invalid_argument("no open calculation for its tables");
  // Swaps the pointer, not the string, so a thread still sending or running with the old tables
  // keeps them alive. A worker that already got this calculation's tables is not sent new ones, so
  // set them before the first item is put.
  found->second.tables = std::make_shared<const std::string>(std::move(tables));
}

void WorkerPool::close_calculation(int calc_index) {
  std::lock_guard lock(calculations_mutex_);
  calculations_.erase(calc_index);
}

WorkFailures WorkerPool::work_failures(int calc_index) const {
  std::lock_guard lock(calculations_mutex_);
  auto found = calculations_.find(calc_index);
  return found == calculations_.end() ? WorkFailures{} : found->second.failures;
}

void WorkerPool::count_failure(int calc_index, bool lost, const std::string& text) {
  std::lock_guard lock(calculations_mutex_);
  auto found = calculations_.find(calc_index);
  // A late failure of a calculation closed in the meantime has nowhere to be recorded and is
  // dropped.
  if (found == calculations_.end()) return;
  WorkFailures& failures = found->second.failures;
  if (!failures.any()) failures.first = text;
  ++(lost ? failures.lost : failures.failed);
}

WorkerPool::Calculation WorkerPool::calculation(int calc_index) const {
  std::lock_guard lock(calculations_mutex_);
  auto found = calculations_.find(calc_index);
  return found == calculations_.end() ? Calculation{} : found->second;
}

std::shared_ptr<const std::string> WorkerPool::tables_of(int calc_index) const {
  std::lock_guard lock(calculations_mutex_);
  auto found = calculations_.find(calc_index);
  return found == calculations_.end() ? nullptr : found->second.tables;
}

void WorkerPool::put(WorkItem item) {
  // With no worker left nothing would shrink the queue, so the stop condition lets the put
  // through; join() picks such items up later.
  queue_.put_bounded(std::move(item), kMaxPendingItems, [this] { return !has_workers(); });
  // The exchange lets just one of several putters raise the event; later puts skip it until
  // dispatch() sets the flag again.
  if (wants_items_.exchange(false)) platform::raise_wake_event(wake_fd_);
}

void WorkerPool::join() {
  // Nothing pending means there is nothing to run here: the unfinished items are with another
  // joining thread or about to be counted as lost, so the wait goes on.
  auto no_worker_for_pending = [this](int pending) { return pending > 0 && !has_workers(); };
  while (!queue_.join_unless(no_worker_for_pending)) {
    while (auto item = queue_.try_take()) run_locally(std::move(*item));
  }
}

void WorkerPool::run_locally(WorkItem item) {
  static const std::string name = "MainProcess";
  static const std::string no_tables;
  // Works on a copy that shares the tables and queues, so they outlive a close_calculation()
  // during the run and no lock is held while the routine works.
  Calculation calc = calculation(item.calc_index);
  LocalResultSink sink(calc.queues);
  int processed = 0;
  {
    std::lock_guard lock(local_mutex_);
    processed = local_counter_.next(item.calc_index);
  }
  WorkContext context{item.calc_index, calc.tables ? *calc.tables : no_tables, shared_.calc(item.calc_index),
                      shared_.exit_calc(), sink, name, processed};
  try {
    options_.local_routine(context, item.payload);
  } catch (const std::exception& e) {
    LOG_ERROR("work thread {} unhandled exception={} when processing {}th work", name, e.what(), processed);
    count_failure(item.calc_index, false, e.what());
  } catch (...) {
    LOG_ERROR("work thread {} unhandled exception=unknown when processing {}th work", name, processed);
    count_failure(item.calc_index, false, "unknown exception");
  }
  // Comes last and also after a failure: a returning join() must find the failure already counted,
  // and an item never marked done would block it for ever.
  queue_.task_done();
}

// ---- supervisor thread ----

void WorkerPool::start_initial_workers() {
  // This ends even if every start fails: dead workers are erased from the map, and all_of over an
  // empty map is true.
  auto all_settled = [this] {
    return std::all_of(workers_.begin(), workers_.end(), [](const auto& entry) { return entry.second.ready; });
  };
  try {
    for (int number = 1; number <= options_.worker_count; ++number) start_worker(number);
    while (!all_settled()) poll_once();
  } catch (const std::exception& e) {
    LOG_ERROR("starting the workers failed: {}", e.what());
  }
}

void WorkerPool::supervise() {
  try {
    while (!stopping_) poll_once();
  } catch (const std::exception& e) {
    LOG_ERROR("worker pool supervisor failed: {}", e.what());
  }
  // Also reached after an exception: publishing an empty worker list releases blocked putters and
  // lets join() run the pending items.
  stop_all_workers();
}

void WorkerPool::poll_once() {
  // Entry 0 is the wake event, with -1 in place of an owner, so handles[i] belongs to owners[i].
  // The pids are copied because handling messages can erase and add workers during the loop below.
  std::vector<platform::Handle> handles{wake_fd_};
  std::vector<platform::ProcessId> owners{-1};
  for (const auto& [pid, worker] : workers_) {
    handles.push_back(worker.channel.fd());
    owners.push_back(pid);
  }
  std::vector<bool> ready;
  if (!platform::wait_readable(handles, ready)) return;
  // Cleared before dispatch() looks at the queue, so an event raised by a put during dispatch
  // makes the next wait return at once.
  if (ready[0]) platform::clear_wake_event(wake_fd_);
  for (std::size_t i = 1; i < handles.size(); ++i) {
    if (ready[i]) handle_messages(owners[i]);
  }
  dispatch();
}

void WorkerPool::start_worker(int number) {
  auto [ours, theirs] = make_channel_pair();
  WorkerArgs args{number, theirs.fd(), shared_.fd()};
  platform::SpawnRequest request{
      options_.executable, options_.leading_arguments, {theirs.fd(), shared_.fd()}};
  for (auto& argument : worker_arguments(args)) request.arguments.push_back(std::move(argument));
  platform::ProcessId pid = -1;
  try {
    pid = platform::spawn_child(request);
  } catch (const std::exception& e) {
    ++failed_starts_;
    LOG_ERROR("{} could not be started: {}, failed starts={}", worker_name(number), e.what(), failed_starts_);
    // Each retry recurses one level, bounded because failed_starts_ rises every time. No success
    // lowers the count, so the limit covers the pool's whole life.
    if (failed_starts_ < kMaxFailedStarts) {
      start_worker(number);
    } else {
      give_up_starts();
    }
    return;
  }
  // The replacement of a dead worker starts with an empty window and no tables recorded as sent,
  // so its first item brings the tables along again.
  workers_[pid] = Worker{number, pid, std::move(ours), false, {}, {}};
  publish_workers();
}

// Handles the frames read ahead with the first one too: poll() doesn't see them.
void WorkerPool::handle_messages(platform::ProcessId pid) {
  Worker& worker = workers_.at(pid);
  do {
    std::optional<Message> message = worker.channel.receive();
    if (!message) {
      // This erases the entry `worker` refers to, so the loop must not touch it again.
      handle_worker_end(pid);
      return;
    }
    handle_message(worker, *message);
  } while (worker.channel.has_buffered_message());
}

void WorkerPool::handle_message(Worker& worker, Message& message) {
  switch (message.kind) {
    case MessageKind::ready:
      worker.ready = true;
      LOG_DEBUG("{} (pid {}) is ready", worker_name(worker.number), worker.pid);
      break;
    case MessageKind::result:
      route_result(message);
      break;
    case MessageKind::done:
      if (worker.in_flight.empty()) {
        LOG_WARNING("{} reported an item done that it was not given", worker_name(worker.number));
        break;
      }
      // The message doesn't say which item it means; the oldest one in flight is taken, so a
      // worker must finish its items in the order they were sent. A nonzero arg marks a failure,
      // with its text in the payload.
      if (message.arg != 0) count_failure(worker.in_flight.front(), false, message.payload);
      worker.in_flight.pop_front();
      queue_.task_done();
      break;
    default:
      LOG_WARNING("{} sent unknown message kind {}", worker_name(worker.number), static_cast<unsigned>(message.kind));
  }
}

void WorkerPool::handle_worker_end(platform::ProcessId pid) {
  // Moved out first, since the entry is erased and start_worker() changes the map, while the
  // number and the items in flight are needed to the end.
  Worker worker = std::move(workers_.at(pid));
  workers_.erase(pid);
  worker.channel.close();
  platform::kill_and_reap(pid);
  const std::string name = worker_name(worker.number);
  if (!worker.in_flight.empty()) {
    for (int calc_index : worker.in_flight) {
      LOG_ERROR("{} (pid {}) ended while processing a work item of calc#{}; the item counts as done", name, pid,
                calc_index);
    }
  } else if (!worker.ready) {
    ++failed_starts_;
    LOG_ERROR("{} (pid {}) ended before it was ready, failed starts={}", name, pid, failed_starts_);
  } else {
    LOG_ERROR("{} (pid {}) ended while waiting for work", name, pid);
  }
  // The replacement keeps the old number. At the limit, only a worker that died before it was
  // ready can have just raised the count, so the user is told once and not again at later deaths.
  if (failed_starts_ < kMaxFailedStarts) {
    start_worker(worker.number);
  } else if (failed_starts_ == kMaxFailedStarts && !worker.ready) {
    give_up_starts();
  }
  publish_workers();
  // Counted done only now, so that a returning join() sees the replacement.
  for (int calc_index : worker.in_flight) lose_item(name, calc_index);
}

void WorkerPool::lose_item(const std::string& name, int calc_index) {
  count_failure(calc_index, true, fmt::format("工作进程{}在处理计算项时意外退出，该计算项剩余的结果已丢失", name));
  queue_.task_done();
}

void WorkerPool::give_up_starts() {
  LOG_ERROR("{} failed worker starts, no further worker is started; workers={}", failed_starts_, workers_.size());
  tell_user(fmt::format("工作进程已有{}次启动失败，不再启动新的工作进程，当前可用的工作进程为{}个", failed_starts_,
                        workers_.size()));
}

// Fills the workers' windows level by level (idle workers first) and writes
// each worker's new frames at once. Tables go only to a worker without items:
// it reads them at once, so that the supervisor never waits on a busy worker.
// While a window has room, the next put() wakes the supervisor.
void WorkerPool::dispatch() {
  fill_windows();
  const bool room = std::any_of(workers_.begin(), workers_.end(), [](const auto& entry) {
    return entry.second.ready && entry.second.in_flight.size() < kItemsInFlight;
  });
  if (room) {
    const int pending = queue_.pending();
    wants_items_ = true;
    if (queue_.pending() != pending) platform::raise_wake_event(wake_fd_);  // put before the flag was set
  }
  // Collected first and handled after the loop, because handle_worker_end() erases and inserts
  // workers, which would break the iteration.
  std::vector<platform::ProcessId> broken;
  for (auto& [pid, worker] : workers_) {
    try {
      worker.channel.flush();
    } catch (const ChannelClosed&) {
      broken.push_back(pid);
    }
  }
  for (platform::ProcessId pid : broken) handle_worker_end(pid);
}

void WorkerPool::fill_windows() {
  // If the window were 2 items, 3 workers would give 6: each idle worker first gets one item, and
  // second items follow only if at least 6 are still pending when that level starts. Near the end
  // of the work, items thus stay free for whichever worker falls idle.
  const std::size_t full_windows = workers_.size() * kItemsInFlight;
  for (std::size_t level = 0; level < kItemsInFlight; ++level) {
    if (level > 0 && static_cast<std::size_t>(queue_.pending()) < full_windows) return;
    for (auto& [pid, worker] : workers_) {
      if (!worker.ready || worker.in_flight.size() != level) continue;
      // The test runs under the queue's lock and takes calculations_mutex_ inside tables_of(), so
      // no code may call into the queue while holding calculations_mutex_, or the two could
      // deadlock.
      std::optional<WorkItem> item = queue_.try_take_if([&](const WorkItem& next) {
        return level == 0 || worker.tables_sent.contains(next.calc_index) || !tables_of(next.calc_index);
      });
      if (!item && level == 0) return;  // the queue is empty
      if (item) queue_item(worker, *item);
    }
  }
}

void WorkerPool::queue_item(Worker& worker, WorkItem& item) {
  // Recorded before the frames are flushed: if the channel turns out closed, handle_worker_end()
  // finds the item here and counts it as lost, which lets join() finish.
  worker.in_flight.push_back(item.calc_index);
  forget_closed_tables(worker);
  if (!worker.tables_sent.contains(item.calc_index)) {
    if (std::shared_ptr<const std::string> tables = tables_of(item.calc_index)) {
      worker.channel.queue(MessageKind::tables, item.calc_index, 0, *tables);
      worker.tables_sent.insert(item.calc_index);
    }
  }
  worker.channel.queue(MessageKind::item, item.calc_index, 0, item.payload);
}

// Cleanup is lazy: a worker is told to forget a closed calculation's tables when it is given its
// next item, not at the close itself.
void WorkerPool::forget_closed_tables(Worker& worker) {
  for (auto it = worker.tables_sent.begin(); it != worker.tables_sent.end();) {
    if (tables_of(*it)) {
      ++it;
      continue;
    }
    worker.channel.queue(MessageKind::forget, *it, 0, {});
    it = worker.tables_sent.erase(it);
  }
}

void WorkerPool::route_result(Message& message) {
  std::shared_ptr<ResultQueue> queue;
  {
    std::lock_guard lock(calculations_mutex_);
    auto found = calculations_.find(message.calc_index);
    if (found != calculations_.end() && message.arg >= 0 &&
        static_cast<std::size_t>(message.arg) < found->second.queues.size()) {
      // The shared pointer keeps the queue alive for the put() below, which runs after the lock is
      // released.
      queue = found->second.queues[static_cast<std::size_t>(message.arg)];
    }
  }
  if (!queue) {
    LOG_WARNING("result for calc#{} ranking {} dropped: no such open calculation or ranking", message.calc_index,
                message.arg);
    return;
  }
  queue->put(std::move(message.payload));
}

void WorkerPool::publish_workers() {
  std::vector<platform::ProcessId> pids;
  for (const auto& [pid, worker] : workers_) pids.push_back(pid);
  {
    std::lock_guard lock(pids_mutex_);
    pids_ = pids;
  }
  // The count is stored before the wake, because woken putters and joiners test at once whether
  // workers remain.
  live_workers_ = static_cast<int>(pids.size());
  queue_.wake_waiters();
}

void WorkerPool::stop_all_workers() {
  for (auto& [pid, worker] : workers_) {
    worker.channel.close();
    platform::kill_and_reap(pid);
  }
  workers_.clear();
  publish_workers();
}

void WorkerPool::tell_user(const std::string& message) {
  // The callback runs on the supervisor thread, where an escaping exception would end the
  // supervision and stop all workers.
  try {
    options_.notify_user(message);
  } catch (const std::exception& e) {
    LOG_ERROR("telling the user failed: {}", e.what());
  }
}

}  // namespace velk
