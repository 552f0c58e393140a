// ns per scored (combination, weapon): process_deal on the interned combination,
// and the whole search per scored (leaf, weapon) for comparison.
#include "search_fixture.h"
#include "bench_search.h"
#include "calc_core.h"
#include "parallel_dfs.h"
#include "search_context.h"

#include <benchmark/benchmark.h>

namespace velk {
namespace {

void BM_process_deal(benchmark::State& bench) {
  CalcStepData state = testing_fixture::random_deal_state(17, std::vector<int>(11, 20), 5,
                                                          std::make_shared<LocalHeapQueue>());
  state.calc_data.minheaps[0] = MinHeap(5, 1000);  // the shown ranks; export keeps more
  SearchContext context(state);
  // Combinations placed beforehand: placing pieces is the search's work, not the
  // scorer's. Each is swapped into the context for its turn.
  std::mt19937_64 rng(5);
  std::vector<InternedCombination> combinations;
  for (int n = 0; n < 1024; ++n) {
    InternedCombination combination(context.tables.sets.size());
    for (int k = 0; k < 11; ++k) {
      const auto& ids = context.tables.items[k];
      const CodeId id = ids[rng() % ids.size()];
      combination.place(id, context.tables.info(id));
    }
    combinations.push_back(std::move(combination));
  }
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
  bench.SetItemsProcessed(bench.iterations() * static_cast<std::int64_t>(state.calc_data.weapon_indexs.size()));
}
BENCHMARK(BM_process_deal);

void BM_search(benchmark::State& bench) {
  CalcStepData state = testing_fixture::random_deal_state(17, {4, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3}, 5,
                                                          std::make_shared<LocalHeapQueue>());
  state.dont_pruning = true;  // every leaf scored: compare with BM_process_deal per item
  std::int64_t scored = 0;
  for (auto _ : bench) {
    SearchBenchResult result = run_search_bench("search", state);
    scored += result.leaves * static_cast<std::int64_t>(state.calc_data.weapon_indexs.size());
  }
  bench.SetItemsProcessed(scored);
}
BENCHMARK(BM_search)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace velk
