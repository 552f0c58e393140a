// Worker pool tests. This executable is also the worker program: started with
// the worker switch it runs the test routine below instead of the tests, and
// with "--pool-owner FD" it owns a pool and writes its workers' pids to FD.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "message_channel.h"
#include "process_spawn.h"
#include "producer_consumer.h"
#include "shared_state.h"
#include "work_queue.h"
#include "worker_pool.h"

using namespace std::chrono_literals;

namespace velk {
namespace {

// Items are "command" or "command:argument":
//   echo:T     sends "<worker name>:<processed count>:T" to ranking 0
//   results:K  sends K payloads to ranking 0, then one to ranking 1
//   tables     sends the calculation's tables to ranking 0
//   setopt:N   stores N into the calculation's shared max_setopt
//   block      sends "pid:<pid>" to ranking 0, then sleeps long
//   throw      fails
void test_routine(const WorkContext& context, const std::string& item) {
  // The first colon splits, so "echo:a:b" has the argument "a:b". Without a colon substr gets npos
  // and the whole item is the command.
  const auto colon = item.find(':');
  const std::string command = item.substr(0, colon);
  const std::string argument = colon == std::string::npos ? "" : item.substr(colon + 1);
  if (command == "echo") {
    context.results.put(0, context.worker_name + ":" + std::to_string(context.processed_count) + ":" + argument);
  } else if (command == "results") {
    // "results:3" sends r0, r1 and r2. An argument that is no number makes stoi throw, and the
    // item then fails just as "throw" does.
    for (int i = 0; i < std::stoi(argument); ++i) context.results.put(0, "r" + std::to_string(i));
    context.results.put(1, "last");
  } else if (command == "tables") {
    context.results.put(0, context.tables);
  } else if (command == "setopt") {
    context.shared.max_setopt.store(std::stoi(argument));
  } else if (command == "block") {
    context.results.put(0, "pid:" + std::to_string(getpid()));
    // Longer than the 30 seconds join_or_abort allows, so a join that returns in time cannot have
    // waited for the sleep to end.
    std::this_thread::sleep_for(60s);
  } else if (command == "throw") {
    throw std::runtime_error("item failed on purpose");
  }
}

std::vector<std::string> drain(ResultQueue& queue) {
  std::vector<std::string> payloads;
  while (auto payload = queue.try_get()) payloads.push_back(*payload);
  return payloads;
}

// Fails the whole run instead of hanging when join() never returns.
void join_or_abort(WorkerPool& pool) {
  // join() takes no time limit, so it runs in a second thread and the promise gives this one
  // something to wait on with a limit.
  std::promise<void> joined;
  auto future = joined.get_future();
  std::thread waiter([&] {
    pool.join();
    joined.set_value();
  });
  if (future.wait_for(30s) != std::future_status::ready) {
    ADD_FAILURE() << "join() did not return";
    // The stuck thread cannot be cancelled and still refers to these locals, so returning from
    // here is no option.
    std::abort();
  }
  waiter.join();
}

// Collects what the pool tells the user. The hook keeps a pointer to this object, so tests declare
// it before the pool and it is destroyed after it. The mutex lets messages come from another
// thread while the test counts them.
struct Notifications {
  std::mutex mutex;
  std::vector<std::string> messages;
  std::function<void(const std::string&)> hook() {
    return [this](const std::string& message) {
      std::lock_guard lock(mutex);
      messages.push_back(message);
    };
  }
  std::size_t count() {
    std::lock_guard lock(mutex);
    return messages.size();
  }
};

WorkerPoolOptions options_with(int worker_count, Notifications& notes) {
  WorkerPoolOptions options;
  options.worker_count = worker_count;
  // This is the routine for items run in this process. Worker processes get theirs from main,
  // which passes the same function to run_worker.
  options.local_routine = test_routine;
  options.notify_user = notes.hook();
  return options;
}

char process_state(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return 0;  // gone
  // The program name stands in parentheses and may itself hold spaces or a ')', so the search goes
  // from the end: in "12 (a) b) S 1" the last ')' plus two is the state S.
  return line[line.rfind(')') + 2];
}

bool process_gone(pid_t pid) {
  char state = process_state(pid);
  // Z is a process that has ended but was not yet waited for; for these tests it counts as gone.
  return state == 0 || state == 'Z' || state == 'X';
}

bool wait_until_gone(pid_t pid) {
  // Gives up after 200 rounds of 50 ms, about 10 seconds. The state is read once more below, since
  // the loop ends in both cases.
  for (int i = 0; i < 200 && !process_gone(pid); ++i) std::this_thread::sleep_for(50ms);
  return process_gone(pid);
}

std::vector<pid_t> children_of(pid_t parent) {
  std::vector<pid_t> children;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    // A process can end between the directory listing and this read; it is then skipped.
    if (!std::getline(stat, line)) continue;
    // What follows the last ')' starts with the state and the parent's pid, so two reads are
    // enough. Ended children that were not waited for are still listed by /proc and so are
    // returned too.
    std::istringstream rest(line.substr(line.rfind(')') + 2));
    char state = 0;
    pid_t ppid = 0;
    rest >> state >> ppid;
    if (ppid == parent) children.push_back(std::stoi(name));
  }
  return children;
}

std::string comm_of(pid_t pid) {
  std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  std::getline(comm, name);
  return name;
}

// ---- work queue accounting ----

TEST(WorkQueueTest, AccountingIsExact) {
  WorkQueue queue;
  queue.join();  // nothing put: returns at once
  EXPECT_THROW(queue.task_done(), std::logic_error);

  queue.put({1, "a"});
  queue.put({1, "b"});
  EXPECT_THROW(queue.task_done(), std::logic_error);  // nothing taken yet
  auto first = queue.try_take();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->payload, "a");
  // Two items were put and one taken, so the predicate sees 1 although two are unfinished. It
  // holds, and the call comes back with false instead of waiting for task_done.
  EXPECT_FALSE(queue.join_unless([](int pending) { return pending == 1; }));
  queue.task_done();
  EXPECT_EQ(queue.unfinished(), 1);
  // Taking the last item leaves the queue empty but not finished: join() below has to wait until
  // the other thread reports it done.
  ASSERT_TRUE(queue.try_take());
  EXPECT_FALSE(queue.try_take());

  std::thread finisher([&] {
    std::this_thread::sleep_for(20ms);
    queue.task_done();
  });
  queue.join();
  finisher.join();
  EXPECT_EQ(queue.unfinished(), 0);
}

TEST(WorkQueueTest, BoundedPutWaitsForHalfTheLimitOrTheStop) {
  WorkQueue queue;
  std::atomic<bool> stop{false};
  auto stopped = [&stop] { return stop.load(); };
  // With a limit of 4 these four go in without waiting and leave the queue full for the next
  // bounded put.
  for (int i = 0; i < 4; ++i) queue.put_bounded({1, "x"}, 4, stopped);

  std::atomic<bool> put{false};
  std::thread room_waiter([&] {
    queue.put_bounded({1, "y"}, 4, stopped);
    put = true;
  });
  std::this_thread::sleep_for(20ms);
  EXPECT_FALSE(put);
  queue.try_take();
  std::this_thread::sleep_for(20ms);
  EXPECT_FALSE(put);  // 3 pending: more than half the limit
  // Now 2 are pending, half of 4, so the waiting put goes ahead and brings the count to 3.
  queue.try_take();
  room_waiter.join();
  EXPECT_EQ(queue.pending(), 3);

  // A plain put takes no limit; it fills the queue to 4 so that the next bounded put has to wait.
  queue.put({1, "z"});
  std::thread stop_waiter([&] { queue.put_bounded({1, "w"}, 4, stopped); });
  std::this_thread::sleep_for(20ms);
  stop = true;
  // The flag alone does not wake a sleeping thread, so it is set first and the waiters are then
  // woken to look at it.
  queue.wake_waiters();
  stop_waiter.join();
  // The stop ends the waiting, not the put: "w" is still queued as the fifth item.
  EXPECT_EQ(queue.pending(), 5);
  // Seven items were put (4 and then y, z, w) and task_done was not called, so the two taken ones
  // still count.
  EXPECT_EQ(queue.unfinished(), 7);
}

TEST(MessageChannelTest, FramesArriveWholeAndEndIsSeen) {
  auto [a, b] = make_channel_pair();
  const std::string big(3 << 20, 'x');
  // The 3 MiB payload may not fit into the channel at once, so one thread sends while this one
  // reads.
  std::thread sender([&, &a = a] {
    a.send(MessageKind::result, 7, 2, big);
    a.send(MessageKind::done, 7, 0, {});
    a.close();
  });
  auto first = b.receive();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->kind, MessageKind::result);
  EXPECT_EQ(first->calc_index, 7);
  EXPECT_EQ(first->arg, 2);
  EXPECT_EQ(first->payload, big);
  auto second = b.receive();
  ASSERT_TRUE(second);
  EXPECT_EQ(second->kind, MessageKind::done);
  sender.join();
  // After the close, the end of the stream is an empty result, whereas sending to the closed side
  // throws.
  EXPECT_FALSE(b.receive());
  EXPECT_THROW(b.send(MessageKind::ready, 0, 0, "x"), ChannelClosed);
}

TEST(MessageChannelTest, QueuedFramesLeaveTogetherAndAreReadAhead) {
  auto [a, b] = make_channel_pair();
  a.queue(MessageKind::item, 1, 0, "first");
  a.queue(MessageKind::item, 1, 0, std::string(100 << 10, 'y'));  // beyond the read-ahead
  a.queue(MessageKind::forget, 2, 0, {});
  EXPECT_FALSE(b.message_waiting());  // nothing written before the flush
  // Nobody reads during this flush, so the queued frames have to fit into the channel. A much
  // larger payload here could block the test and would need a sending thread.
  a.flush();
  EXPECT_FALSE(a.has_queued());

  ASSERT_TRUE(b.message_waiting());
  auto first = b.receive();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->payload, "first");
  auto big = b.receive();
  ASSERT_TRUE(big);
  EXPECT_EQ(big->payload.size(), 100u << 10);
  EXPECT_EQ(big->payload.find_first_not_of('y'), std::string::npos);
  // The last frame must be noticed wherever it is by now, in the read-ahead buffer or still in the
  // channel.
  ASSERT_TRUE(b.message_waiting());
  auto last = b.receive();
  ASSERT_TRUE(last);
  EXPECT_EQ(last->kind, MessageKind::forget);
  EXPECT_EQ(last->calc_index, 2);
  EXPECT_FALSE(b.has_buffered_message());

  a.close();
  // A closed channel does not count as a waiting message; receive() is what reports the end.
  EXPECT_FALSE(b.message_waiting());
  EXPECT_FALSE(b.receive());
}

TEST(SharedStateTest, CalculationSlotStartsFresh) {
  SharedState shared = SharedState::create();
  EXPECT_EQ(shared.exit_calc().load(), 1);
  CalcShared& first = shared.open_calc(3);
  first.max_setopt.store(7);
  first.queue_length[1].store(4);
  // Numbers kCalcSlots apart land in the same slot, and opening the later one clears the counters
  // of the earlier. Two such calculations therefore cannot be in use together.
  CalcShared& again = shared.open_calc(3 + kCalcSlots);
  EXPECT_EQ(&first, &again);
  EXPECT_EQ(again.max_setopt.load(), 0);
  EXPECT_EQ(again.queue_length[1].load(), 0);
  EXPECT_EQ(again.calc_index.load(), 3 + kCalcSlots);
}

TEST(WorkerArgsTest, RoundTripAndRejectsBadValues) {
  WorkerArgs args{4, 11, 12};
  std::vector<std::string> words = worker_arguments(args);
  // The program name goes in before pointers are taken, because inserting moves the strings. From
  // then on argv points into words, which must stay unchanged.
  words.insert(words.begin(), "prog");
  std::vector<char*> argv;
  for (auto& word : words) argv.push_back(word.data());
  auto parsed = parse_worker_args(static_cast<int>(argv.size()), argv.data());
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->number, 4);
  EXPECT_EQ(parsed->channel_fd, 11);
  EXPECT_EQ(parsed->shm_fd, 12);

  // Plain arrays, since argv entries are writable char pointers and string literals are not.
  char prog[] = "prog", sw[] = "--worker", zero[] = "0", nothing[] = "--version";
  char* no_switch[] = {prog, nothing};
  EXPECT_FALSE(parse_worker_args(2, no_switch));
  char* bad[] = {prog, sw, zero};
  // Without the switch the result is empty and the program goes on in another role. With the
  // switch, bad values are an error and throw.
  EXPECT_THROW(parse_worker_args(3, bad), std::invalid_argument);
}

// ---- the pool with real worker processes ----

TEST(WorkerPoolTest, NoItemJoinReturnsAtOnce) {
  Notifications notes;
  SharedState shared = SharedState::create();
  WorkerPool pool(shared, options_with(2, notes));
  EXPECT_EQ(pool.worker_count(), 2);
  pool.open_calculation(1, 1, "");
  join_or_abort(pool);
  // A second join with nothing new put must return just as the first did.
  join_or_abort(pool);
}

TEST(WorkerPoolTest, AllItemsDoneAndTheirResultsQueuedBeforeJoinReturns) {
  Notifications notes;
  SharedState shared = SharedState::create();
  WorkerPool pool(shared, options_with(2, notes));
  std::vector<pid_t> pids = pool.worker_pids();
  ASSERT_EQ(pids.size(), 2u);
  std::set<std::string> names{comm_of(pids[0]), comm_of(pids[1])};
  EXPECT_EQ(names, (std::set<std::string>{"worker#1", "worker#2"}));

  ResultQueues queues = pool.open_calculation(5, 2, "");
  constexpr int kItems = 30;
  // Thirty items with three payloads each make 90 on ranking 0, and their closing "last" makes 30
  // on ranking 1.
  for (int i = 0; i < kItems; ++i) pool.put({5, "results:3"});
  pool.put({5, "setopt:6"});
  join_or_abort(pool);

  EXPECT_EQ(queues[0]->size(), kItems * 3);
  // The length is also kept in shared memory. Ranking 1 falls back to 0 below because drain has
  // taken its payloads.
  EXPECT_EQ(shared.calc(5).queue_length[0].load(), kItems * 3);
  EXPECT_EQ(drain(*queues[1]).size(), static_cast<std::size_t>(kItems));
  EXPECT_EQ(shared.calc(5).queue_length[1].load(), 0);
  EXPECT_EQ(shared.calc(5).max_setopt.load(), 6);
  EXPECT_EQ(notes.count(), 0u);

  // A new calculation starts from a fresh best count.
  pool.open_calculation(6, 1, "");
  EXPECT_EQ(shared.calc(6).max_setopt.load(), 0);
}

TEST(WorkerPoolTest, ItemsUseTheTablesOfTheirCalculation) {
  Notifications notes;
  SharedState shared = SharedState::create();
  WorkerPool pool(shared, options_with(2, notes));
  const std::string big_tables(2 << 20, 't');
  ResultQueues first = pool.open_calculation(1, 1, big_tables);
  for (int i = 0; i < 4; ++i) pool.put({1, "tables"});
  join_or_abort(pool);
  // The result queues are shared pointers held by the test, so the payloads can still be read
  // after the calculation is closed.
  pool.close_calculation(1);
  ResultQueues second = pool.open_calculation(2, 1, "second");
  for (int i = 0; i < 4; ++i) pool.put({2, "tables"});
  join_or_abort(pool);

  EXPECT_EQ(drain(*first[0]), std::vector<std::string>(4, big_tables));
  EXPECT_EQ(drain(*second[0]), std::vector<std::string>(4, "second"));
}

TEST(WorkerPoolTest, TablesSetAfterOpeningReachTheItems) {
  Notifications notes;
  SharedState shared = SharedState::create();
  WorkerPool pool(shared, options_with(2, notes));
  ResultQueues queues = pool.open_calculation(3, 1, "");
  // The tables must be set before the first item is put, as an item needs them when it runs.
  // Calculation 4 was not opened, so setting its tables throws.
  pool.set_calculation_tables(3, "filled later");
  for (int i = 0; i < 4; ++i) pool.put({3, "tables"});
  join_or_abort(pool);
  EXPECT_EQ(drain(*queues[0]), std::vector<std::string>(4, "filled later"));
  EXPECT_THROW(pool.set_calculation_tables(4, "x"), std::invalid_argument);
}

TEST(WorkerPoolTest, FailingItemStillEndsTheCalculation) {
  Notifications notes;
  SharedState shared = SharedState::create();
  WorkerPool pool(shared, options_with(1, notes));
  const pid_t worker = pool.worker_pids().at(0);
  ResultQueues queues = pool.open_calculation(1, 1, "");
  pool.put({1, "echo:a"});
  pool.put({1, "throw"});
  pool.put({1, "echo:b"});
  pool.put({1, "throw"});
  join_or_abort(pool);
  // With one worker the items run in order. The failed second item also counts as processed, so b
  // carries 3 and not 2.
  EXPECT_EQ(drain(*queues[0]), (std::vector<std::string>{"worker#1:1:a", "worker#1:3:b"}));
  EXPECT_EQ(pool.worker_pids(), std::vector<pid_t>{worker});  // the worker goes on
  // Counted for the calculation with the first failure's text; the user is
  // told by the calculation, not by the pool.
  const WorkFailures failures = pool.work_failures(1);
  EXPECT_EQ(failures.failed, 2);
  EXPECT_EQ(failures.lost, 0);
  EXPECT_EQ(failures.first, "item failed on purpose");
  EXPECT_EQ(notes.count(), 0u);
  pool.close_calculation(1);
  // Closing a calculation drops its failure record, so the text and counts have to be read before.
  EXPECT_FALSE(pool.work_failures(1).any());
}

TEST(WorkerPoolTest, ProcessedCountRestartsWithEachCalculation) {
  Notifications notes;
  SharedState shared = SharedState::create();
  WorkerPool pool(shared, options_with(1, notes));
  // producer_data is global and only borrows the pool. It is set back to null before the pool is
  // destroyed, and ProducerWithoutQueueThrows relies on that.
  producer_data.work_queue = &pool;

  std::vector<std::string> seen;
  for (int round = 0; round < 2; ++round) {
    // The number goes on from whatever the global holds instead of starting at a fixed value, so
    // the expected names are worked out from it below.
    const int calc_index = ++producer_data.calc_index;
    producer_data.produced_count = 0;
    ResultQueues queues = pool.open_calculation(calc_index, 1, "");
    // Three items in the first round and two in the second. The second round's counts start at 1
    // again, though the same worker runs both.
    for (int i = 0; i < 3 - round; ++i) producer("echo:c" + std::to_string(calc_index));
    EXPECT_EQ(producer_data.produced_count.load(), 3 - round);
    join_or_abort(pool);
    pool.close_calculation(calc_index);
    for (auto& payload : drain(*queues[0])) seen.push_back(payload);
  }
  producer_data.work_queue = nullptr;
  const std::string c1 = "c" + std::to_string(producer_data.calc_index - 1);
  const std::string c2 = "c" + std::to_string(producer_data.calc_index.load());
  EXPECT_EQ(seen, (std::vector<std::string>{"worker#1:1:" + c1, "worker#1:2:" + c1, "worker#1:3:" + c1,
                                            "worker#1:1:" + c2, "worker#1:2:" + c2}));
}

TEST(WorkerPoolTest, ProducerWithoutQueueThrows) {
  ASSERT_EQ(producer_data.work_queue, nullptr);
  EXPECT_THROW(producer("x"), std::logic_error);
}

TEST(WorkerPoolTest, KilledWorkerMidItemDoesNotHangAndIsReplaced) {
  Notifications notes;
  SharedState shared = SharedState::create();
  std::vector<pid_t> before;
  {
    WorkerPool pool(shared, options_with(2, notes));
    before = pool.worker_pids();
    ResultQueues queues = pool.open_calculation(1, 1, "");
    pool.put({1, "block"});
    pool.put({1, "block"});

    // Both workers are inside an item once both pids arrived.
    std::vector<pid_t> blocked;
    // Polls for at most 600 rounds of 10 ms, about 6 seconds. substr(4) cuts off "pid:".
    for (int i = 0; i < 600 && blocked.size() < 2; ++i) {
      if (auto payload = queues[0]->try_get()) blocked.push_back(std::stoi(payload->substr(4)));
      std::this_thread::sleep_for(10ms);
    }
    ASSERT_EQ(blocked.size(), 2u);
    for (pid_t pid : blocked) kill(pid, SIGKILL);
    join_or_abort(pool);
    const WorkFailures failures = pool.work_failures(1);
    // An item whose worker died counts as lost, one that threw counts as failed. The text looked
    // for below means "exited unexpectedly".
    EXPECT_EQ(failures.lost, 2);
    EXPECT_EQ(failures.failed, 0);
    EXPECT_NE(failures.first.find("意外退出"), std::string::npos) << failures.first;

    std::vector<pid_t> after = pool.worker_pids();
    ASSERT_EQ(after.size(), 2u);
    for (pid_t pid : after) EXPECT_EQ(std::count(before.begin(), before.end(), pid), 0);
    for (pid_t pid : blocked) EXPECT_TRUE(process_gone(pid));

    // The replacements serve the next calculation.
    ResultQueues next = pool.open_calculation(2, 1, "");
    pool.put({2, "echo:x"});
    join_or_abort(pool);
    auto payloads = drain(*next[0]);
    ASSERT_EQ(payloads.size(), 1u);
    // Either replacement may take the item, so the worker's name is cut off. The count is 1
    // because a new process starts from nothing.
    EXPECT_EQ(payloads[0].substr(payloads[0].find(':')), ":1:x");
  }
  // The pool's scope has ended. Since children_of also lists ended processes nobody waited for, an
  // empty list means that the pool both stopped and reaped its workers.
  EXPECT_TRUE(children_of(getpid()).empty());
}

TEST(WorkerPoolTest, KilledWorkerCountsEveryItemItHeldAsDone) {
  Notifications notes;
  SharedState shared = SharedState::create();
  WorkerPool pool(shared, options_with(1, notes));
  ResultQueues queues = pool.open_calculation(1, 1, "");
  // Four times the window, so most echoes are still in the pool's queue when the worker dies.
  constexpr int kEchoes = 4 * static_cast<int>(kItemsInFlight);
  pool.put({1, "block"});
  for (int i = 0; i < kEchoes; ++i) pool.put({1, "echo:x"});

  // The worker runs its items in order: it is inside "block" with a window of
  // items behind it (whose results, "pid:" included, wait with their "done").
  std::this_thread::sleep_for(300ms);
  ASSERT_EQ(pool.worker_pids().size(), 1u);
  kill(pool.worker_pids()[0], SIGKILL);
  join_or_abort(pool);
  const int lost = pool.work_failures(1).lost;

  // The items held behind the blocked one were lost with it, the rest ran.
  const std::vector<std::string> payloads = drain(*queues[0]);
  const auto echoed = static_cast<std::size_t>(
      std::count_if(payloads.begin(), payloads.end(), [](const std::string& p) { return p.ends_with(":x"); }));
  // "block" takes one place in the window, so at most kItemsInFlight - 1 echoes can be lost with
  // it. With a window of 4, that is 3 of 16 echoes: 13 arrive and 4 items are lost in all.
  EXPECT_GE(echoed, static_cast<std::size_t>(kEchoes) - (kItemsInFlight - 1));
  EXPECT_LT(echoed, static_cast<std::size_t>(kEchoes));
  EXPECT_EQ(static_cast<std::size_t>(lost), 1 + kEchoes - echoed);  // "block" and the echoes it held
}

TEST(WorkerPoolTest, NoWorkerRunsItemsInTheCallingThread) {
  Notifications notes;
  SharedState shared = SharedState::create();
  WorkerPool pool(shared, options_with(-1, notes));
  EXPECT_FALSE(pool.has_workers());
  ResultQueues queues = pool.open_calculation(1, 1, "");
  pool.put({1, "echo:a"});
  pool.put({1, "throw"});
  pool.put({1, "echo:b"});
  join_or_abort(pool);
  // The same routine now runs in this process under the name MainProcess. The exception does not
  // escape from put or join; it is counted like a worker's failure.
  EXPECT_EQ(drain(*queues[0]), (std::vector<std::string>{"MainProcess:1:a", "MainProcess:3:b"}));
  EXPECT_EQ(notes.count(), 0u);
  EXPECT_EQ(pool.work_failures(1).failed, 1);
}

TEST(WorkerPoolTest, ThreeFailedStartsStopRestarts) {
  Notifications notes;
  SharedState shared = SharedState::create();
  const std::string log = ::testing::TempDir() + "/failed_starts_" + std::to_string(getpid());
  // The children append to this log, so lines left from an earlier run would be counted too.
  std::filesystem::remove(log);
  WorkerPoolOptions options = options_with(1, notes);
  // These words come before the worker switch, so main sees "--fail-start" first, logs its pid and
  // exits with 1 before it becomes a worker.
  options.leading_arguments = {"--fail-start", log};
  WorkerPool pool(shared, std::move(options));

  EXPECT_FALSE(pool.has_workers());
  // The user is told once, not at each failed attempt, and this is already so when the constructor
  // returns.
  EXPECT_EQ(notes.count(), 1u);
  std::ifstream starts(log);
  std::string line;
  int count = 0;
  while (std::getline(starts, line)) ++count;
  EXPECT_EQ(count, kMaxFailedStarts);

  // The run still completes, in this thread.
  ResultQueues queues = pool.open_calculation(1, 1, "");
  pool.put({1, "echo:a"});
  join_or_abort(pool);
  EXPECT_EQ(drain(*queues[0]), std::vector<std::string>{"MainProcess:1:a"});
  std::filesystem::remove(log);
}

TEST(WorkerPoolTest, KilledPoolOwnerLeavesNoOrphans) {
  int fds[2];
  ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
  // The pipe is opened close-on-exec, so the write end is named in the last list for the child to
  // inherit.
  SpawnRequest request{current_executable(), {"--pool-owner", std::to_string(fds[1])}, {fds[1]}};
  const pid_t owner = spawn_child(request);
  // While this process held a write end, read() would not see the end of the pipe if the owner
  // died early, and the loop below would hang.
  close(fds[1]);

  std::string text;
  char buffer[256];
  ssize_t n = 0;
  while (text.find('\n') == std::string::npos && (n = read(fds[0], buffer, sizeof buffer)) > 0) text.append(buffer, n);
  close(fds[0]);
  std::istringstream pids_text(text);
  std::vector<pid_t> workers;
  for (pid_t pid; pids_text >> pid;) workers.push_back(pid);
  ASSERT_EQ(workers.size(), 2u) << text;
  for (pid_t pid : workers) EXPECT_FALSE(process_gone(pid));

  kill(owner, SIGKILL);
  waitpid(owner, nullptr, 0);
  // The workers are the owner's children, not this process's, so waitpid cannot be used on them
  // and /proc is polled instead.
  for (pid_t pid : workers) EXPECT_TRUE(wait_until_gone(pid)) << "worker " << pid << " survived its main process";
}

// ---- roles of this executable ----

int run_pool_owner(int fd) {
  SharedState shared = SharedState::create();
  WorkerPoolOptions options;
  options.worker_count = 2;
  options.local_routine = test_routine;
  WorkerPool pool(shared, std::move(options));
  std::string text;
  for (pid_t pid : pool.worker_pids()) text += std::to_string(pid) + " ";
  // The newline tells the reader that the list is complete, as a pipe may deliver it in pieces.
  text += "\n";
  if (write(fd, text.data(), text.size()) < 0) return 1;
  close(fd);
  // pause() returns after a handled signal, hence the loop. The pool's destructor is not reached,
  // so the workers have to notice the owner's death themselves.
  for (;;) pause();
}

}  // namespace
}  // namespace velk

// The roles are checked before GoogleTest sees the arguments. "--fail-start" comes ahead of the
// worker switch because a start that should fail carries both.
int main(int argc, char** argv) {
  if (argc >= 3 && std::string(argv[1]) == "--fail-start") {
    std::ofstream(argv[2], std::ios::app) << getpid() << "\n";
    return 1;
  }
  if (argc >= 3 && std::string(argv[1]) == "--pool-owner") return velk::run_pool_owner(std::atoi(argv[2]));
  if (auto worker = velk::parse_worker_args(argc, argv)) return velk::run_worker(*worker, velk::test_routine);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
