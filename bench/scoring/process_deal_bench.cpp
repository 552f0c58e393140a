// ns per scored (combination, weapon): process_deal on the interned combination,
// and the whole search per scored (leaf, weapon) for comparison.
#include "search_fixture.h"
#include "bench_search.h"
#include "calc_core.h"
#include "parallel_dfs.h"
#include "score_in_turn.h"
#include "search_context.h"

#include <benchmark/benchmark.h>

namespace velk {
namespace {

void BM_process_deal(benchmark::State& bench) {
  CalcStepData state = testing_fixture::random_deal_state(17, std::vector<int>(11, 20), 5,
                                                          std::make_shared<LocalHeapQueue>());
  state.calc_data.minheaps[0] = MinHeap(5, 1000);  // the shown ranks; export keeps more
  SearchContext context(state);
  std::vector<InternedCombination> combinations = random_interned_combinations(context, 1024, 5);
  score_in_turn(bench, context, state, combinations);
  bench.SetItemsProcessed(bench.iterations() * static_cast<std::int64_t>(state.calc_data.weapon_indexs.size()));
}
BENCHMARK(BM_process_deal);

void BM_search(benchmark::State& bench) {
  CalcStepData state = testing_fixture::random_deal_state(17, {4, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3}, 5,
                                                          std::make_shared<LocalHeapQueue>());
  state.pruning.dont_pruning = true;  // every leaf scored: compare with BM_process_deal per item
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
