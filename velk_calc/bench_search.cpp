/*
 * Times a search on a private copy of its state: run_search_bench resets that copy, points it at
 * local counters and runs parallel_dfs between clock readings, and format_search_bench turns the
 * gathered results into text.
 */
#include "velk_calc/bench_search.h"

#include "velk_calc/parallel_dfs.h"

#include <fmt/format.h>

#include <chrono>
#include <ctime>

namespace velk {
namespace {

double thread_cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

}  // namespace

SearchBenchResult run_search_bench(const std::string& name, CalcStepData state, std::uint64_t seed) {
  state.start_parallel_computing_at_depth_n = -1;
  state.current_index = 0;
  state.local_max_setop = 0;
  // The copy still shares its pointers with the caller, so the maximum and the queues are
  // replaced; otherwise the run would work on the caller's objects.
  state.max_setopt = std::make_shared<LocalSharedInt>(0);
  state.calc_data.minheap_queues.clear();
  for (std::size_t i = 0; i < state.calc_data.minheaps.size(); ++i) {
    state.calc_data.minheap_queues.push_back(std::make_shared<LocalHeapQueue>());
  }
  SearchStats stats;
  state.search_stats = &stats;
  seed_tie_breaker(seed);

  // Counts the calling thread alone: work done on other threads would be missing from cpu_ms.
  const double cpu_start = thread_cpu_seconds();
  const auto start = std::chrono::steady_clock::now();
  parallel_dfs(state);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double cpu_seconds = thread_cpu_seconds() - cpu_start;

  SearchBenchResult result;
  result.name = name;
  result.nodes = stats.nodes;
  result.leaves = stats.leaves;
  result.total_ms = seconds * 1000.0;
  result.cpu_ms = cpu_seconds * 1000.0;
  // An interval of zero gives 0 instead of a division by zero; 500 leaves in 0.25 s give 2000.
  result.leaves_per_second = seconds > 0 ? static_cast<double>(stats.leaves) / seconds : 0.0;
  return result;
}

std::string format_search_bench(const std::vector<SearchBenchResult>& results) {
  std::string out;
  std::int64_t total_nodes = 0;
  for (const SearchBenchResult& r : results) {
    out += fmt::format("{}\nNodes searched: {}\nLeaves scored: {}\nTotal time (ms): {:.0f}\nCPU time (ms): {:.0f}\nLeaves/second: {:.0f}\n\n",
                       r.name, r.nodes, r.leaves, r.total_ms, r.cpu_ms, r.leaves_per_second);
    total_nodes += r.nodes;
  }
  // Node counts hold no timing, so runs that search equally many nodes print the same signature at
  // any speed.
  out += fmt::format("Signature: {}\n", total_nodes);
  return out;
}

}  // namespace velk
