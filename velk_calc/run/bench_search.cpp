/*
 * Times one search up to three times in the calling thread: scored, with its leaves only counted,
 * and, when the state hands over at a depth of 0 to 9, through serialised work items that are run
 * on the spot. start_afresh puts each run's own state back to the start, so the runs differ only
 * in what is measured. run_search_bench gathers the figures, and format_search_bench turns a list
 * of them into text.
 */
#include "bench_search.h"

#include <fmt/format.h>

#include <chrono>
#include <ctime>

#include "parallel_dfs.h"
#include "platform.h"
#include "result_queue.h"
#include "search_work.h"
#include "shared_state.h"

namespace velk {
namespace {

struct TimedSearch {
  SearchStats stats;
  double seconds = 0.0;
  double cpu_seconds = 0.0;
};

// A search from its start: position 0, no best count yet, in-process heap
// queues, reproducible tie-breakers.
void start_afresh(CalcStepData& state, std::shared_ptr<SharedInt> best, std::uint64_t seed) {
  state.position.current_index = 0;
  state.best.local_max_setop = 0;
  state.best.max_setopt = std::move(best);
  // Queues the state arrived with go first, so that queue i belongs to heap i.
  state.calc_data.minheap_queues.clear();
  for (std::size_t i = 0; i < state.calc_data.minheaps.size(); ++i) {
    state.calc_data.minheap_queues.push_back(std::make_shared<LocalHeapQueue>());
  }
  seed_tie_breaker(seed);
}

// Takes the state by value, since the search changes it and the caller needs it unchanged for the
// next run.
TimedSearch timed_search(CalcStepData state, std::uint64_t seed, bool count_leaves_only) {
  state.pruning.start_parallel_computing_at_depth_n = -1;
  start_afresh(state, std::make_shared<LocalSharedInt>(0), seed);
  TimedSearch timed;
  state.runtime.search_stats = &timed.stats;
  state.runtime.count_leaves_only = count_leaves_only;

  // The clocks start after the set-up, so creating the queues isn't counted.
  const double cpu_start = platform::thread_cpu_seconds();
  const auto start = std::chrono::steady_clock::now();
  parallel_dfs(state);
  timed.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  timed.cpu_seconds = platform::thread_cpu_seconds() - cpu_start;
  return timed;
}

// Result payloads merged at once into one heap per ranking, as the main
// process's fetching threads do.
class MergingSink final : public ResultSink {
 public:
  explicit MergingSink(std::vector<MinHeap>& rankings) : rankings_(rankings) {}
  void put(int ranking, std::string payload) override {
    // at() throws for a ranking without a heap; a negative number becomes a huge index and throws
    // too.
    rankings_.at(static_cast<std::size_t>(ranking)).merge(deserialize_heap(payload));
  }

 private:
  std::vector<MinHeap>& rankings_;
};

struct TimedItems {
  std::int64_t items = 0;
  double cpu_seconds = 0.0;
};

// The producer runs each item before it returns, so the search goes on only when that item's heaps
// are merged. The locals it captures by reference outlive parallel_dfs for the same reason.
TimedItems timed_items(CalcStepData state, std::uint64_t seed) {
  CalcShared shared{};
  std::atomic<int> exit_calc{0};
  start_afresh(state, std::make_shared<AtomicRefSharedInt>(shared.max_setopt), seed);
  std::vector<MinHeap> rankings;
  for (const MinHeap& heap : state.calc_data.minheaps) rankings.emplace_back(heap.length(), std::int64_t{1} << 40);
  TimedItems timed;
  // Started before the tables are serialised, so that their cost, paid once per run, counts
  // towards the work items.
  const double cpu_start = platform::thread_cpu_seconds();
  const std::string tables = serialize_search_tables(state);
  MergingSink sink(rankings);
  const std::string name = "bench";
  int processed = 0;
  state.operations.producer = PrefixProducer{[&](const CalcStepData& prefix) {
    const std::string item = serialize_work_item(prefix);
    // ++processed numbers the items from 1 and leaves their total for timed.items.
    const WorkContext context{1, tables, shared, exit_calc, sink, name, ++processed};
    search_work_routine(context, item);
  }};
  parallel_dfs(state);
  timed.cpu_seconds = platform::thread_cpu_seconds() - cpu_start;
  timed.items = processed;
  return timed;
}

}  // namespace

SearchBenchResult run_search_bench(const std::string& name, CalcStepData state,
                                   std::uint64_t seed) {
  const TimedSearch scored = timed_search(state, seed, false);
  const TimedSearch unscored = timed_search(state, seed, true);

  SearchBenchResult result;
  result.name = name;
  result.nodes = scored.stats.nodes;
  result.leaves = scored.stats.leaves;
  result.weapons = static_cast<int>(state.calc_data.weapon_indexs.size());
  result.total_ms = scored.seconds * 1000.0;
  result.cpu_ms = scored.cpu_seconds * 1000.0;
  result.unscored_cpu_ms = unscored.cpu_seconds * 1000.0;
  result.leaves_per_second =
      scored.seconds > 0 ? static_cast<double>(scored.stats.leaves) / scored.seconds : 0.0;
  // Read before the state is moved into timed_items. The depth counts from 0 and the reported
  // value from 1: a depth of 2 is reported as 3.
  const int depth_d = state.pruning.start_parallel_computing_at_depth_n;
  if (depth_d >= 0 && depth_d <= 9) {
    const TimedItems items = timed_items(std::move(state), seed);
    result.hand_over_depth_n = depth_d + 1;
    result.work_items = items.items;
    result.work_items_cpu_ms = items.cpu_seconds * 1000.0;
  }
  return result;
}

std::string format_search_bench(const std::vector<SearchBenchResult>& results) {
  std::string out;
  std::int64_t total_nodes = 0;
  for (const SearchBenchResult& r : results) {
    // With 500 ms in all and 400 ms unscored, scoring took 100 ms and the ratio is 5.00. Timing
    // noise can make the difference zero or negative; the ratio is then printed as 0.00.
    const double scoring_ms = r.cpu_ms - r.unscored_cpu_ms;
    out += fmt::format(
        "{}\nNodes searched: {}\nLeaves scored: {}\nWeapons per leaf: {}\nTotal time (ms): {:.1f}\n"
        "CPU time (ms): "
        "{:.1f}\n"
        "CPU time without scoring (ms): {:.1f}\nSearch/scoring ratio: {:.2f}\n",
        r.name, r.nodes, r.leaves, r.weapons, r.total_ms, r.cpu_ms, r.unscored_cpu_ms,
        scoring_ms > 0 ? r.cpu_ms / scoring_ms : 0.0);
    // Item times of 550 ms against 500 ms give an overhead of +10.0%.
    if (r.hand_over_depth_n > 0) {
      out += fmt::format(
          "Work items (hand-over after position {}): {}\nCPU time through work items (ms): {:.1f}\n"
          "Work item overhead: {:+.1f}%\n",
          r.hand_over_depth_n, r.work_items, r.work_items_cpu_ms,
          r.cpu_ms > 0 ? (r.work_items_cpu_ms / r.cpu_ms - 1.0) * 100.0 : 0.0);
    }
    out += fmt::format("Leaves/second: {:.0f}\n\n", r.leaves_per_second);
    total_nodes += r.nodes;
  }
  // Only the node counts enter the sum, so it doesn't vary with the measured times.
  out += fmt::format("Signature: {}\n", total_nodes);
  return out;
}

}  // namespace velk
