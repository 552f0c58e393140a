// Scored (combination, weapon) pairs per second of the damage-dealer scorer, per
// instruction set (0 scalar, 1 SSE2, 2 AVX2): in an exhaustive search, where
// neighbouring leaves share their first pieces, and on combinations in random
// order, where they don't.
#include "search_fixture.h"
#include "bench_search.h"
#include "calc_core.h"
#include "deal_lanes.h"
#include "score_in_turn.h"
#include "search_context.h"

#include <benchmark/benchmark.h>

namespace velk {
namespace {

CalcStepData three_weapon_state(std::vector<int> sizes) {
  CalcStepData state = testing_fixture::random_deal_state(17, sizes, 5, std::make_shared<LocalHeapQueue>());
  std::mt19937_64 rng(3);
  state.calc_data.weapon_indexs = {"111001", "111002", "111003"};
  state.calc_data.deal.opt_one["111003"] = testing_fixture::number_row("111003", testing_fixture::random_row(rng));
  return state;
}

bool choose(benchmark::State& bench) {
  if (use_lane_isa(static_cast<LaneIsa>(bench.range(0)))) return true;
  bench.SkipWithError("the processor lacks this instruction set");
  return false;
}

void BM_exhaustive_search(benchmark::State& bench) {
  if (!choose(bench)) return;
  CalcStepData state = three_weapon_state({4, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3});
  state.pruning.dont_pruning = true;
  std::int64_t scored = 0;
  for (auto _ : bench) {
    SearchBenchResult result = run_search_bench("search", state);
    scored += result.leaves * 3;
  }
  bench.SetItemsProcessed(scored);
  use_lane_isa(best_lane_isa());
}
BENCHMARK(BM_exhaustive_search)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

void BM_random_combinations(benchmark::State& bench) {
  if (!choose(bench)) return;
  CalcStepData state = three_weapon_state(std::vector<int>(11, 20));
  state.pruning.dont_pruning = true;  // the search that scores in lanes
  SearchContext context(state);
  std::vector<InternedCombination> combinations = random_interned_combinations(context, 1024, 5);
  score_in_turn(bench, context, state, combinations);
  bench.SetItemsProcessed(bench.iterations() * 3);
  use_lane_isa(best_lane_isa());
}
BENCHMARK(BM_random_combinations)->DenseRange(0, 2);

}  // namespace
}  // namespace velk
