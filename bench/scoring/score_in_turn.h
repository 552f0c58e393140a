// The scorer's benchmark loop: combinations placed beforehand (placing pieces is
// the search's work, not the scorer's), each swapped into the context for its
// turn and scored; the ranking queue is emptied now and then.
#pragma once

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "calc_core.h"
#include "min_heap.h"
#include "search_context.h"

namespace velk {

inline std::vector<InternedCombination> random_interned_combinations(const SearchContext& context, int count,
                                                                     std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::vector<InternedCombination> combinations;
  for (int n = 0; n < count; ++n) {
    InternedCombination combination(context.tables.sets.size());
    for (int k = 0; k < 11; ++k) {
      const auto& ids = context.tables.items[k];
      const CodeId id = ids[rng() % ids.size()];
      combination.place(id, context.tables.info(id));
    }
    combinations.push_back(std::move(combination));
  }
  return combinations;
}

inline void score_in_turn(benchmark::State& bench, SearchContext& context, CalcStepData& state,
                          std::vector<InternedCombination>& combinations) {
  seed_tie_breaker(1);
  std::size_t next = 0;
  auto& queue = *state.calc_data.minheap_queues[0];
  for (auto _ : bench) {
    InternedCombination& combination = combinations[next++ % combinations.size()];
    std::swap(context.combination, combination);
    score_deal_combination(context, state);
    std::swap(context.combination, combination);
    if (queue.size() > 64) while (queue.try_take()) {}
  }
}

}  // namespace velk
