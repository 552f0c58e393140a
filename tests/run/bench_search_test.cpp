/*
 * Pins how many nodes and leaves the search benchmark counts, so that a change in the search or
 * its pruning shows up as a changed number. A fixture builds a seeded state and sets its pruning
 * from a speed name. The last test replaces the candidates with two pieces per slot, where the
 * totals follow from arithmetic.
 */
#include "bench_search.h"

#include "search_fixture.h"
#include "parallel_dfs.h"

#include <gtest/gtest.h>

namespace velk {
namespace {

CalcStepData bench_fixture(std::uint64_t seed, const char* speed) {
  CalcStepData s = testing_fixture::random_deal_state(seed, {3, 3, 2, 3, 2, 3, 2, 3, 2, 3, 2}, 5,
                                                      std::make_shared<LocalHeapQueue>());
  const SpeedFlags flags = speed_flags(*parse_speed(speed));
  s.pruning.dont_pruning = flags.dont_pruning;
  s.pruning.set_perfect = flags.set_perfect;
  s.pruning.prefer_god = flags.prefer_god;
  // Computed from the flags set just above, so it must come after them.
  s.best.max_possiable_setopt = max_possiable_setopt(s.pruning.set_perfect, s.pruning.prefer_god, s.candidates.last_god_slot);
  return s;
}

TEST(SearchBench, CountsArePinned) {
  std::vector<SearchBenchResult> results = {run_search_bench("medium", bench_fixture(1, "中速")),
                                            run_search_bench("slow", bench_fixture(2, "慢速"))};
  EXPECT_EQ(results[0].nodes, 1505);
  EXPECT_EQ(results[0].leaves, 159);
  EXPECT_EQ(results[0].weapons, 2);
  EXPECT_EQ(results[1].nodes, 16691);
  EXPECT_EQ(results[1].leaves, 4162);
  const std::string report = format_search_bench(results);
  EXPECT_NE(report.find("medium\nNodes searched: 1505\nLeaves scored: 159\nWeapons per leaf: 2\n"),
            std::string::npos);
  EXPECT_NE(report.find("Leaves/second: "), std::string::npos);
  // The signature is the sum of the node counts: 1505 + 16691 = 18196.
  EXPECT_NE(report.find("Signature: 18196\n"), std::string::npos) << report;
}

TEST(SearchBench, WithoutPruningEveryCombinationIsALeaf) {
  CalcStepData s = bench_fixture(3, "超慢速");
  s.candidates.items = std::vector<CodeList>(11, CodeList{});
  for (int k = 0; k < 11; ++k) s.candidates.items[k] = {testing_fixture::kSlots[k] + "020", testing_fixture::kSlots[k] + "030"};
  const SearchBenchResult r = run_search_bench("all", s);
  // Two choices in each of 11 slots: 2^11 = 2048.
  EXPECT_EQ(r.leaves, 2048);
  EXPECT_EQ(r.nodes, 4094);  // 2 + 4 + ... + 2048
}

}  // namespace
}  // namespace velk
