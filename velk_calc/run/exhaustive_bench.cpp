/*
 * Runs a search over a trimmed copy of a calculation and condenses it into a leaf count, a speed
 * and a hash of the kept results. run_exhaustive_bench trims and resets the state, seeds the
 * tie-breakers, times parallel_dfs, then drains the heaps into Fnv. The resets must come before
 * the search, because leftover queues or best values would leak into the hash and the timing.
 */
#include "exhaustive_bench.h"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <ctime>

#include "equipment.h"
#include "min_heap_with_queue.h"
#include "parallel_dfs.h"
#include "platform.h"

namespace velk {
namespace {

class Fnv {
 public:
  void add(std::uint64_t word) {
    // Bytes go in from the lowest up by shifting, so the hash doesn't depend on the byte order of
    // the machine.
    for (int i = 0; i < 8; ++i) {
      hash_ = (hash_ ^ ((word >> (8 * i)) & 0xff)) * 0x100000001b3ULL;
    }
  }
  // Hashes the bit pattern, so even 0.0 and -0.0 give different results.
  void add(double value) { add(std::bit_cast<std::uint64_t>(value)); }
  void add(const std::string& text) {
    for (unsigned char c : text) hash_ = (hash_ ^ c) * 0x100000001b3ULL;
    // The length after the characters keeps "ab","c" apart from "a","bc".
    add(std::uint64_t{text.size()});
  }
  std::uint64_t value() const { return hash_; }

 private:
  std::uint64_t hash_ = 0xcbf29ce484222325ULL;
};

}  // namespace

ExhaustiveBenchResult run_exhaustive_bench(const std::string& name, CalcStepData state,
                                           const std::array<int, 11>& per_position, std::uint64_t seed) {
  for (std::size_t k = 0; k < state.candidates.items.size() && k < per_position.size(); ++k) {
    if (static_cast<int>(state.candidates.items[k].size()) > per_position[k]) state.candidates.items[k].resize(per_position[k]);
  }
  state.candidates.has_baibianguai = false;
  state.candidates.can_upgrade_work_unifrom_nums = 0;
  state.candidates.transfer_max_count = 0;
  // Computed from the trimmed lists, so it has to follow the loop above.
  state.candidates.last_god_slot = get_last_god_slot(state.candidates.items);
  state.pruning.dont_pruning = true;
  state.pruning.start_parallel_computing_at_depth_n = -1;
  state.position.current_index = 0;
  state.best.local_max_setop = 0;
  // A copied state still shares what its pointers refer to; a new counter keeps the caller's one
  // untouched.
  state.best.max_setopt = std::make_shared<LocalSharedInt>(0);
  CalcData& data = state.calc_data;
  data.minheap_queues.clear();
  // Queue i belongs to heap i; the draining loop below relies on this pairing.
  for (std::size_t i = 0; i < data.minheaps.size(); ++i) data.minheap_queues.push_back(std::make_shared<LocalHeapQueue>());
  SearchStats stats;
  state.runtime.search_stats = &stats;
  seed_tie_breaker(seed);

  const double cpu_start = platform::thread_cpu_seconds();
  parallel_dfs(state);
  const double cpu_seconds = platform::thread_cpu_seconds() - cpu_start;

  ExhaustiveBenchResult result;
  result.name = name;
  result.leaves = stats.leaves;
  result.weapons = static_cast<int>(data.weapon_indexs.size());
  // One leaf is scored once per weapon: 1000 leaves with 3 weapons make 3000 results.
  result.results = stats.leaves * result.weapons;
  result.cpu_ms = cpu_seconds * 1000.0;
  // A short run can measure as zero on a coarse clock; the speed is then 0 instead of a division
  // by zero.
  result.results_per_cpu_second = cpu_seconds > 0 ? static_cast<double>(result.results) / cpu_seconds : 0.0;
  Fnv hash;
  for (std::size_t i = 0; i < data.minheaps.size(); ++i) {
    // Flushing comes first because the merge below sees just what is in the queue.
    flush_heap(data.minheaps[i], *data.minheap_queues[i]);
    MinHeap kept(data.minheaps[i].length(), std::int64_t{1} << 40);
    while (std::optional<MinHeap> heap = data.minheap_queues[i]->try_take()) kept.merge(*heap);
    hash.add(std::uint64_t(kept.processed_result_count()));
    for (const ResultEntry& entry : kept.getTop()) {
      hash.add(entry.score);
      hash.add(entry.tie_breaker);
      for (const std::string& code : entry.record.equips) hash.add(code);
      for (double value : entry.record.base_array) hash.add(value);
    }
  }
  result.kept_hash = hash.value();
  return result;
}

std::string format_exhaustive_bench(const ExhaustiveBenchResult& r) {
  return fmt::format(
      "{}\nLeaves scored: {}\nWeapons per leaf: {}\nCPU time (ms): {:.1f}\nResults/CPU second: {:.0f}\n"
      "Exhaustive signature: {} {:016x}\n",
      r.name, r.leaves, r.weapons, r.cpu_ms, r.results_per_cpu_second, r.leaves, r.kept_hash);
}

}  // namespace velk
