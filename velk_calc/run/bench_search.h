// The search benchmark behind `orlimar --bench`: runs a whole search in the calling
// thread (no hand-over, fixed tie-breaker seed) and reports node and leaf counts
// and speed. The counts depend only on the candidate lists, tables and options, so
// a change of search behaviour shows as a changed signature.
#pragma once

#include "data_struct.h"

#include <cstdint>
#include <string>
#include <vector>

namespace velk {

struct SearchBenchResult {
  std::string name;
  std::int64_t nodes = 0;
  std::int64_t leaves = 0;
  int weapons = 0;  // scored per leaf
  double total_ms = 0.0;
  double cpu_ms = 0.0;  // CPU time of the searching thread
  double unscored_cpu_ms = 0.0;  // the same search with its leaves counted, not scored
  double leaves_per_second = 0.0;
  // The same search through work items (see run_search_bench); 0 items when the
  // state hands nothing over.
  int hand_over_depth_n = 0;  // the configuration value: after this many positions
  std::int64_t work_items = 0;
  double work_items_cpu_ms = 0.0;
};

// Runs the search of `state` with D = -1, a fresh best count and in-process queues,
// then once more without scoring its leaves (pruning depends on set counts only,
// so both runs visit the same nodes). When the state hands over (D in 0..9), runs
// it a third time through work items: each item serialised, read back and run
// by the work routine at once in this thread, its heaps merged into the
// rankings; everything the pool does for an item but the socket, with no time
// spent waiting. Errors of the search propagate.
SearchBenchResult run_search_bench(const std::string& name, CalcStepData state,
                                   std::uint64_t seed = 20200730);

// "{name}\nNodes searched: {}\nLeaves scored: {}\nWeapons per leaf: {}\nTotal time (ms): {}\nCPU time (ms): {}\n
// CPU time without scoring (ms): {}\nSearch/scoring ratio: {}\nLeaves/second: {}\n" per result,
// with "Work items (hand-over after position {}): {}\nCPU time through work items (ms): {}\n
// Work item overhead: {:+.1f}%\n" before the leaves per second when items ran, then
// "Signature: {total nodes}". The ratio is the CPU time over the part of it spent scoring.
std::string format_search_bench(const std::vector<SearchBenchResult>& results);

}  // namespace velk
