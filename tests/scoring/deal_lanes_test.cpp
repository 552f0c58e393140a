// The lane scorer against the one-weapon-at-a-time scorer: the same heaps handed
// over in the same order, every score, tie-breaker and vector bit for bit.
#include "deal_lanes.h"

#include "calc_core.h"
#include "min_heap_with_queue.h"
#include "parallel_dfs.h"
#include "search_context.h"
#include "search_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

namespace velk {
namespace {

using testing_fixture::number_row;
using testing_fixture::random_deal_state;
using testing_fixture::random_row;

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// How the rows' cells are drawn: random reals; with signed zeros, NaN and
// negatives in the maximum and skill-attack entries and some rows -0 elsewhere;
// whole numbers (every entry but 11, 30, 31 then sums exactly, so the fix-up
// steps on them fold into the sums), mostly 0 in the entries of the damage
// formula's kept factors (0, 1, 10, 12, 16-20), so that neighbouring leaves share them.
enum class Cells { reals, specials, integers };

// Whether the weapons' rows agree on some entries (then the damage formula's
// factors on them are the same in every lane, unless rules 29-35 branch on a
// lane's values): entry 8 always, which rule 35 changes by the moving speed
// (29), where they always differ; the others by chance. Or whether they agree on
// the two entries rules 29-35 read (28, 29), which most pieces then leave at 0:
// the rules take the same steps in every lane of a leaf, and often in the leaves
// after it. Every weapon has a row then.
enum class Weapons { apart, sharing, alike };

// Five weapons, so that every width has a part-filled group; one has no row.
CalcStepData lane_state(std::uint64_t seed, const std::vector<int>& sizes, Cells cells,
                        Weapons weapons = Weapons::apart) {
  CalcStepData state = random_deal_state(seed, sizes, 1 << 20, std::make_shared<LocalHeapQueue>());
  std::mt19937_64 rng(seed * 31 + 7);
  state.pruning.dont_pruning = true;  // the search that scores in lanes
  CalcData& data = state.calc_data;
  data.weapon_indexs = {"111001", "111002", "111003", "111004", "111005"};
  for (const char* weapon : {"111003", "111005"}) data.deal.opt_one[weapon] = number_row(weapon, random_row(rng));
  data.deal.opt_one.erase("111004");
  if (cells == Cells::specials) {
    const double values[] = {0.0, -0.0, -1.5, -3.0, std::nan("")};
    for (auto& [code, row] : data.deal.opt_one) {
      for (int entry : {30, 31}) row.values[entry] = values[rng() % 5];
      if (rng() % 3 != 0) row.values[11] = values[rng() % 5];
      if (rng() % 4 == 0) {
        for (int entry = 0; entry < 30; ++entry) {
          if (entry != 11) row.values[entry] = -0.0;
        }
      }
    }
    for (int entry : {11, 30, 31}) data.deal.base_array_with_deal_bonus_attributes[entry] = values[rng() % 4];
  }
  if (cells == Cells::integers) {
    auto whole = [&](double& cell, int entry) {
      const bool kept_factor = entry <= 1 || entry == 10 || entry == 12 || (entry >= 16 && entry <= 20);
      cell = kept_factor && rng() % 8 != 0 ? 0.0 : std::round(cell);
    };
    for (auto& [code, row] : data.deal.opt_one) {
      for (int entry = 0; entry < 32; ++entry) whole(row.values[entry], entry);
    }
    for (int entry = 0; entry < 32; ++entry) whole(data.deal.base_array_with_deal_bonus_attributes[entry], entry);
  }
  if (weapons != Weapons::apart) {
    data.deal.opt_one["111004"] = number_row("111004", random_row(rng));  // the neutral row is a lane of its own
  }
  if (weapons == Weapons::alike) {
    const std::vector<double> first = data.deal.opt_one.at("111003").values;
    for (auto& [code, row] : data.deal.opt_one) {
      const bool weapon = std::find(data.weapon_indexs.begin(), data.weapon_indexs.end(), code) != data.weapon_indexs.end();
      if (!weapon && rng() % 4 == 0) continue;
      for (int entry : {28, 29}) row.values[entry] = weapon ? first[entry] : 0.0;
    }
  }
  if (weapons == Weapons::sharing) {
    const std::vector<double> first = data.deal.opt_one.at("111003").values;
    for (int entry = 0; entry < 32; ++entry) {
      if (entry == 29 || (entry != 8 && rng() % 2 == 0)) continue;
      for (const std::string& weapon : data.weapon_indexs) {
        if (data.deal.opt_one.count(weapon) != 0) data.deal.opt_one[weapon].values[entry] = first[entry];
      }
    }
  }
  return state;
}

struct Scored {
  std::vector<std::vector<ResultEntry>> heaps;  // as handed over
  std::int64_t processed = 0;
};

Scored take_all(CalcStepData& state) {
  HeapQueue& queue = *state.calc_data.minheap_queues[0];
  flush_heap(state.calc_data.minheaps[0], queue);
  Scored scored;
  while (std::optional<MinHeap> heap = queue.try_take()) {
    scored.processed += heap->processed_result_count();
    scored.heaps.push_back(heap->getTop());
  }
  return scored;
}

void expect_same(const Scored& lanes, const Scored& scalar) {
  EXPECT_EQ(lanes.processed, scalar.processed);
  ASSERT_EQ(lanes.heaps.size(), scalar.heaps.size());
  for (std::size_t h = 0; h < lanes.heaps.size(); ++h) {
    const auto& a = lanes.heaps[h];
    const auto& b = scalar.heaps[h];
    ASSERT_EQ(a.size(), b.size()) << "heap " << h;
    for (std::size_t i = 0; i < a.size(); ++i) {
      ASSERT_TRUE(same_bits(a[i].score, b[i].score)) << a[i].score << " vs " << b[i].score;
      ASSERT_TRUE(same_bits(a[i].tie_breaker, b[i].tie_breaker));
      ASSERT_EQ(a[i].record.equips, b[i].record.equips);
      ASSERT_EQ(a[i].record.not_owned_equips, b[i].record.not_owned_equips);
      ASSERT_EQ(a[i].record.base_array.size(), 32u);
      for (int e = 0; e < 32; ++e) {
        ASSERT_TRUE(same_bits(a[i].record.base_array[e], b[i].record.base_array[e])) << "entry " << e;
      }
    }
  }
}

// Leaves in the order a search meets them, mostly: each changes the last few
// pieces of the one before, now and then from an early position.
std::vector<std::vector<std::string>> walk(const CalcStepData& state, std::uint64_t seed, int count) {
  std::mt19937_64 rng(seed);
  std::vector<std::vector<std::string>> leaves;
  std::vector<std::string> leaf(11);
  for (int n = 0; n < count; ++n) {
    const int from = n == 0 ? 0 : (rng() % 4 == 0 ? static_cast<int>(rng() % 11) : 8 + static_cast<int>(rng() % 3));
    for (int k = from; k < 11; ++k) leaf[k] = state.candidates.items[k][rng() % state.candidates.items[k].size()];
    leaves.push_back(leaf);
  }
  return leaves;
}

Scored score_walk(CalcStepData state, const std::vector<std::vector<std::string>>& leaves) {
  seed_tie_breaker(3);
  SearchContext context(state);
  for (const auto& leaf : leaves) {
    InternedCombination combination(context.tables.sets.size());
    for (const std::string& code : leaf) {
      const CodeId id = context.tables.ids.at(code);
      combination.place(id, context.tables.info(id));
    }
    context.combination = combination;
    score_deal_combination(context, state);
  }
  return take_all(state);
}

// Each parent's leaves in one call, as the search passes them: a random pick of
// the last position's candidates, repeats and all, so that a leaf's set-bonus
// rows and conditions now match the leaf's before it and now don't.
Scored score_parents(CalcStepData state, const std::vector<std::vector<std::string>>& parents, std::uint64_t seed) {
  seed_tie_breaker(5);
  std::mt19937_64 rng(seed);
  SearchContext context(state);
  const std::vector<std::string>& candidates = state.candidates.items[10];
  for (const auto& parent : parents) {
    InternedCombination combination(context.tables.sets.size());
    for (int k = 0; k < 10; ++k) {
      const CodeId id = context.tables.ids.at(parent[static_cast<std::size_t>(k)]);
      combination.place(id, context.tables.info(id));
    }
    context.combination = combination;
    std::vector<CodeId> last(1 + rng() % (2 * DealLanes::kMaxLeaves));
    for (CodeId& id : last) id = context.tables.ids.at(candidates[rng() % candidates.size()]);
    score_deal_leaves(context, state, last.data(), static_cast<int>(last.size()));
  }
  return take_all(state);
}

Scored search_all(CalcStepData state) {
  seed_tie_breaker(4);
  state.pruning.dont_pruning = true;
  state.calc_data.minheaps[0] = MinHeap(5, 300);  // several batches handed over
  parallel_dfs(state);
  return take_all(state);
}

class DealLanesTest : public ::testing::TestWithParam<LaneIsa> {
 protected:
  void SetUp() override {
    if (!use_lane_isa(GetParam())) GTEST_SKIP() << "the processor lacks this instruction set";
  }
  void TearDown() override { use_lane_isa(best_lane_isa()); }

  template <class Run>
  void expect_lanes_match_scalar(Run run) {
    ASSERT_TRUE(use_lane_isa(LaneIsa::scalar));
    const Scored scalar = run();
    ASSERT_TRUE(use_lane_isa(GetParam()));
    const Scored lanes = run();
    ASSERT_FALSE(scalar.heaps.empty());
    expect_same(lanes, scalar);
  }
};

INSTANTIATE_TEST_SUITE_P(Isas, DealLanesTest, ::testing::Values(LaneIsa::sse2, LaneIsa::avx2),
                         [](const ::testing::TestParamInfo<LaneIsa>& info) {
                           return std::string(info.param == LaneIsa::sse2 ? "sse2" : "avx2");
                         });

const Cells kAllCells[] = {Cells::reals, Cells::specials, Cells::integers};
const Weapons kAllWeapons[] = {Weapons::apart, Weapons::sharing, Weapons::alike};

// Random leaves over pieces and sets that the fix-up rules name (rules 1-28 as
// steps, 29-35 on the vector), with every kind of cells.
TEST_P(DealLanesTest, RandomLeavesMatchTheScalarScorer) {
  for (std::uint64_t seed = 1; seed <= 24; ++seed) {
    const CalcStepData state = lane_state(seed, std::vector<int>(11, 12), kAllCells[seed % 3], kAllWeapons[seed / 3 % 3]);
    const auto leaves = walk(state, seed, 400);
    expect_lanes_match_scalar([&] { return score_walk(state, leaves); });
  }
}

TEST_P(DealLanesTest, LeavesOfOneParentMatchTheScalarScorer) {
  for (std::uint64_t seed = 1; seed <= 12; ++seed) {
    const CalcStepData state = lane_state(seed, std::vector<int>(11, 6), kAllCells[seed % 3], kAllWeapons[seed / 3 % 3]);
    const auto parents = walk(state, seed, 150);
    expect_lanes_match_scalar([&] { return score_parents(state, parents, seed); });
  }
}

// The search scores the last position's candidates of a parent together; with
// twelve of them there, more than one batch of the lane scorer.
TEST_P(DealLanesTest, ExhaustiveSearchHandsOverTheSameHeaps) {
  for (std::uint64_t seed : {11u, 12u, 13u}) {
    for (const Cells cells : kAllCells) {
      for (const Weapons weapons : kAllWeapons) {
        const CalcStepData state = lane_state(seed, {2, 2, 2, 2, 2, 2, 2, 2, 3, 2, seed == 13 ? 12 : 3}, cells, weapons);
        expect_lanes_match_scalar([&] { return search_all(state); });
      }
    }
  }
}

// A cell that holds no number fails the scoring with the same error, whether it
// is in a weapon's row (the lanes leave such a search to the scalar scorer), a
// piece's (the last position's too) or the set-bonus rows' (raised before the pieces').
TEST_P(DealLanesTest, RowErrorsAreRaisedAsByTheScalarScorer) {
  enum class Broken { weapon, piece, last_piece, set_bonuses };
  for (const Broken broken : {Broken::weapon, Broken::piece, Broken::last_piece, Broken::set_bonuses}) {
    CalcStepData state = lane_state(5, std::vector<int>(11, 2), Cells::reals);
    std::vector<std::string> codes;
    if (broken == Broken::weapon) codes = {"111002"};
    if (broken == Broken::piece) codes = {state.candidates.items[4][1]};
    if (broken == Broken::last_piece) codes = {state.candidates.items[10][1]};
    if (broken == Broken::set_bonuses) {
      codes = {state.candidates.items[7][0]};  // and every set-bonus row
      for (const std::string& set : testing_fixture::kSetCodes) {
        for (int step = 1; step <= 7; ++step) codes.push_back("1" + set + std::to_string(step));
      }
    }
    for (const std::string& code : codes) {
      testing_fixture::cell(state.calc_data.deal.opt_one, code, 3) = std::nan("");
      state.calc_data.deal.opt_one[code].non_numbers = {{3, 6}};
    }
    const std::string& code = codes.front();
    auto run = [&] {
      try {
        search_all(state);
      } catch (const GameDataError& e) {
        return std::string(e.what());
      }
      return std::string();
    };
    ASSERT_TRUE(use_lane_isa(LaneIsa::scalar));
    const std::string scalar = run();
    ASSERT_TRUE(use_lane_isa(GetParam()));
    EXPECT_NE(scalar, "");
    EXPECT_EQ(run(), scalar) << code;
  }
}

}  // namespace
}  // namespace velk
