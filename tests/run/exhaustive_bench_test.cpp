/*
 * Runs the exhaustive search on a small random deal state and checks its counts, its report text
 * and the hash of the results it keeps. The state has three candidates in each of 11 slots, and an
 * array of 11 limits says how many of them take part per slot.
 */
#include "exhaustive_bench.h"

#include "search_fixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace velk {
namespace {

CalcStepData three_candidates_each() {
  CalcStepData s = testing_fixture::random_deal_state(3, std::vector<int>(11, 1), 5,
                                                      std::make_shared<LocalHeapQueue>());
  for (int k = 0; k < 11; ++k) {
    const std::string& slot = testing_fixture::kSlots[k];
    s.candidates.items[k] = {slot + "020", slot + "030", slot + "080"};
  }
  return s;
}

TEST(ExhaustiveBench, ScoresEveryCombinationOfTheKeptCandidates) {
  // Two of three candidates per slot give 2^11 = 2048 leaves, and two weapons on each leaf give
  // 4096 results.
  const std::array<int, 11> two = {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2};
  const ExhaustiveBenchResult r = run_exhaustive_bench("part", three_candidates_each(), two);
  EXPECT_EQ(r.leaves, 2048);
  EXPECT_EQ(r.weapons, 2);
  EXPECT_EQ(r.results, 4096);
  const std::string report = format_exhaustive_bench(r);
  EXPECT_NE(report.find("part\nLeaves scored: 2048\nWeapons per leaf: 2\n"), std::string::npos) << report;
  EXPECT_NE(report.find("Exhaustive signature: 2048 "), std::string::npos) << report;
}

// The signature is the same run after run and changes with one bit of one row.
TEST(ExhaustiveBench, SignatureFollowsTheBitsOfTheKeptResults) {
  const std::array<int, 11> all = {3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3};
  CalcStepData state = three_candidates_each();
  const std::uint64_t first = run_exhaustive_bench("a", state, all).kept_hash;
  EXPECT_EQ(run_exhaustive_bench("b", state, all).kept_hash, first);
  // Moves the cells to the neighbouring double towards 1e9, the smallest step there is. It edits
  // the state in place, so the two runs that must agree come first; their differing labels also
  // show that the label stays out of the hash.
  for (auto& [code, row] : state.calc_data.deal.opt_one) {
    for (double& cell : row.values) cell = std::nextafter(cell, 1e9);
  }
  EXPECT_NE(run_exhaustive_bench("c", state, all).kept_hash, first);
}

}  // namespace
}  // namespace velk
