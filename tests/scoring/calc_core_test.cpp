/*
 * Checks the damage formula and process_deal, mostly by scoring the same combinations a second
 * time in the slow, plain way and comparing bits. literal_score sums the rows, runs LiteralFixups
 * and multiplies the formula out, and expect_matches_literal holds a result entry against it.
 * Results travel from process_deal into minheaps[0]; flush_and_take moves that heap to the queue
 * and takes it out again. The hand-made cases start from hand_state, the random ones from
 * random_deal_state with fixed seeds. The width of the row sums is a switch outside CalcStepData,
 * which the ProcessDealSums fixture sets before a test and turns to wide after it.
 */
#include "calc_core.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>

#include "deal_row_sums.h"
#include "equipment.h"
#include "literal_fixups.h"
#include "min_heap_with_queue.h"
#include "parallel_dfs.h"
#include "search_fixture.h"

namespace velk {
namespace {

using testing_fixture::cell;
using testing_fixture::random_deal_state;

// The plain reading of the scoring: texts, hash-map rows, get_set_on, the fix-up
// rules as written and the formula written out as one left-to-right product.
struct LiteralResult {
  double damage;
  // The vector after the fix-ups, with entry 4 replaced by B, which is the form the result record
  // keeps.
  BaseArray v;
};

// Set codes come first, then the weapon, then the pieces. The order is part of the result:
// floating-point sums depend on it in their last bits, and so does the zero or NaN left by the
// maxima.
LiteralResult literal_score(const CalcStepData& state, const std::vector<std::string>& combination,
                            const std::string& weapon) {
  const CalcData& d = state.calc_data;
  const std::vector<std::string> set_on = get_set_on(combination);
  std::vector<std::string> codes = set_on;
  codes.push_back(weapon);
  codes.insert(codes.end(), combination.begin(), combination.end());
  BaseArray v = d.deal.base_array_with_deal_bonus_attributes;
  // Entries 11, 30 and 31 are tracked apart, because the loop below adds up all 32 entries. The
  // plain sums it leaves in these three are overwritten afterwards.
  double s = v[11], a = v[30], c = v[31];
  for (const std::string& code : codes) {
    auto it = d.deal.opt_one.find(code);
    // A code without a row is skipped and not added as zeros: -0.0 + 0.0 is 0.0, so adding zeros
    // could flip the sign of a sum.
    if (it == d.deal.opt_one.end()) continue;
    const std::vector<double>& r = it->second.values;
    for (int i = 0; i < 32; ++i) v[i] = v[i] + r[i];
    s = multiply_entry(s, r[11]);
    // std::max returns its first argument unless that is less than the second. A NaN in the row is
    // therefore ignored, a NaN already in a stays, and of 0.0 and -0.0 the earlier one wins.
    a = std::max(a, r[30]);
    c = std::max(c, r[31]);
  }
  // These must be back in v before the fix-ups run, since the fix-ups change the vector itself and
  // the formula reads it afterwards.
  v[11] = s;
  v[30] = a;
  v[31] = c;
  testing_fixture::LiteralFixups fixups(v, combination, set_on);
  fixups.check_dark_resistance = state.settings.check_dayouhun_dark_resistance;
  fixups.check_moving_speed = state.settings.check_junshen_moving_speed;
  fixups.apply();
  const double B = v[4] + v[5] * (v[9] * 0.0045 + 1.05);
  const double act =
      (v[21] + v[22] * d.deal.job_lv1 + v[23] * d.deal.job_lv2 + v[24] * d.deal.job_lv3 +
       v[25] * d.deal.job_lv4 + v[26] * d.deal.job_lv5 + v[27] * d.deal.job_lv6) /
          100 +
      1;
  const double pas = (100 + v[16] * d.deal.job_pas0) / 100 * (100 + v[17] * d.deal.job_pas1) / 100 *
                     (100 + v[18] * d.deal.job_pas2) / 100 * (100 + v[19] * d.deal.job_pas3) / 100;
  const double damage = ((v[30] + v[2]) / 100 + 1) * ((v[31] + v[3]) / 100 + 1) * (B / 100 + 1) *
                        (v[6] / 100 + 1) * (v[7] / 100 + 1) * (v[8] / 100 + 1) *
                        (v[9] * 0.0045 + 1.05) * (v[10] / 100 + 1) * (v[11] / 100 + 1) *
                        (v[12] / 100 + 1) * act * pas * ((54500 + 3.31 * v[0]) / 54500) *
                        ((4800 + v[1]) / 4800) * (1 + d.deal.cool_on * v[20] / 100) /
                        (1.05 + 0.0045 * d.deal.ele_skill);
  // Stored only after the product is formed, so that comparing entry 4 with the record compares B.
  v[4] = B;
  return {damage, v};
}

// Stricter than == for zeros, as 0.0 and -0.0 differ here, and looser for NaN, as a NaN equals
// another one with the same bits.
bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The record holds the weapon in equips[0] and the pieces behind it. A failed ASSERT leaves only
// this helper, so a calling loop goes on to its next entry.
void expect_matches_literal(const CalcStepData& state, const ResultEntry& entry) {
  const std::vector<std::string> combination(entry.record.equips.begin() + 1, entry.record.equips.end());
  const LiteralResult literal = literal_score(state, combination, entry.record.equips[0]);
  ASSERT_TRUE(same_bits(entry.score, literal.damage))
      << entry.score << " vs " << literal.damage << " for " << ::testing::PrintToString(entry.record.equips);
  for (int i = 0; i < 32; ++i) ASSERT_TRUE(same_bits(entry.record.base_array[i], literal.v[i])) << "entry " << i;
}

// State with one weapon and a single combination, rows given by hand.
CalcStepData hand_state(std::shared_ptr<HeapQueue> queue) {
  CalcStepData state;
  state.calc_data.selected_combination = {"11010", "21010", "33020", "12020", "13030", "14040",
                                          "15050", "22060", "23070", "31080", "32090"};
  state.calc_data.weapon_indexs = {"111001"};
  state.calc_data.deal.base_array_with_deal_bonus_attributes = make_base_array(JobKind::deal);
  state.calc_data.minheaps = {MinHeap(5, 1000)};
  state.calc_data.minheap_queues = {std::move(queue)};
  return state;
}

// Takes a single heap and reads the result without checking it, so the queue should be empty
// beforehand and no batch may have been sent on the way; results in another heap would be missed.
std::vector<ResultEntry> flush_and_take(CalcStepData& state, HeapQueue& queue) {
  flush_heap(state.calc_data.minheaps[0], queue);
  return queue.try_take()->getTop();
}

// Counts the ways to pick one code from each of 11 lists with at most one god among them. If two
// lists hold a god and another piece, and the other nine a single piece that is no god, the count
// is 1 + 2 = 3 and not 4: after the first god the second is skipped.
std::size_t combinations_with_one_god_at_most(const std::vector<CodeList>& items, int k, bool has_god) {
  if (k == 11) return 1;
  std::size_t count = 0;
  for (const std::string& code : items[k]) {
    if (has_god && is_god(code)) continue;
    count += combinations_with_one_god_at_most(items, k + 1, has_god || is_god(code));
  }
  return count;
}

TEST(DealFormula, AllZeroVectorGivesExactlyOne) {
  // With entry 9 and ele_skill at zero the element factor 1.05 stands above and below the line and
  // cancels, while the other factors are 1. The result is exact, so the check needs no tolerance.
  std::array<double, 32> v{};
  EXPECT_EQ(deal_damage(v.data(), DealCoefficients{}), 1.0);
}

TEST(DealFormula, HandComputedCase) {
  std::array<double, 32> v{};
  v[0] = 1000;  // strength
  v[2] = 20;    // A = 30 + 20 = 50
  v[30] = 30;
  v[4] = 10;    // B = 10 + 20 x 1.5 = 40
  v[5] = 20;
  v[9] = 100;   // element factor 1.5
  v[11] = 10;
  v[16] = 10;   // passive (100 + 10 x 2) / 100 = 1.2
  v[20] = 5;
  v[22] = 5;    // active (5 x 2) / 100 + 1 = 1.1
  DealCoefficients k;
  k.job_lv = {2, 0, 0, 0, 0, 0};
  k.job_pas = {2, 0, 0, 0};
  k.cool_on = 1;
  k.ele_skill = 100;  // divisor 1.05 + 0.45 = 1.5
  // 1.5 x 1 x 1.4 x 1 x 1 x 1 x 1.5 x 1 x 1.1 x 1 x 1.1 x 1.2 x (54500 + 3310) / 54500 x 1 x 1.05 / 1.5
  const double expected = 1.5 * 1.4 * 1.5 * 1.1 * 1.1 * 1.2 * (57810.0 / 54500) * 1.05 / 1.5;
  // The expected product leaves out the factors of 1 and groups the rest differently, so the last
  // bits may differ. B needs no tolerance: 10 + 20 x 1.5 comes out as exactly 40.
  EXPECT_NEAR(deal_damage(v.data(), k), expected, 1e-12);
  EXPECT_EQ(real_additional_damage(v.data()), 40.0);
}

TEST(DealFormula, PassiveFactorGroupsToTheLeft) {
  std::array<double, 32> v{};
  // Uneven values make the rounding visible: a product grouped in another way can end in other
  // bits, which round numbers could hide.
  v[16] = v[17] = v[18] = v[19] = 7.3;
  DealCoefficients k;
  k.job_pas = {1.1, 2.3, 0.7, 1.9};
  const double p = (((((((100 + v[16] * 1.1) / 100) * (100 + v[17] * 2.3)) / 100) * (100 + v[18] * 0.7)) / 100) *
                    (100 + v[19] * 1.9)) / 100;
  const double expected = (1.05 * p) / 1.05;
  EXPECT_TRUE(same_bits(deal_damage(v.data(), k), expected * 1.0)) << deal_damage(v.data(), k) - expected;
}

TEST(ProcessDeal, SumsRowsWithMaximumAndMultiplicativeEntries) {
  auto queue = std::make_shared<LocalHeapQueue>();
  CalcStepData state = hand_state(queue);
  auto& opt_one = state.calc_data.deal.opt_one;
  cell(opt_one, "11010", 30) = 20;
  cell(opt_one, "21010", 30) = 30;
  cell(opt_one, "11010", 2) = 20;
  cell(opt_one, "21010", 2) = 30;
  // Two gains of 10 in entry 11 multiply: 1.1 x 1.1 - 1 gives about 21 percent, not 20. The check
  // below spells out the rounding error too, so a change in the order of operations shows up.
  cell(opt_one, "12020", 11) = 10;
  cell(opt_one, "13030", 11) = 10;
  cell(opt_one, "21010", 4) = 3;
  cell(opt_one, "1011", 4) = 2;    // set 01 worn twice: bonus code "1011"
  cell(opt_one, "1022", 4) = 100;  // not active: set 02 worn twice gives "1021"
  process_deal(state);
  const std::vector<ResultEntry> top = flush_and_take(state, *queue);
  ASSERT_EQ(top.size(), 1u);
  const ResultRecord& record = top[0].record;
  EXPECT_EQ(record.equips.front(), "111001");
  EXPECT_EQ(record.base_array[30], 30.0);
  EXPECT_EQ(record.base_array[2], 50.0);
  EXPECT_EQ(record.base_array[11], 21.000000000000014);
  EXPECT_EQ(record.base_array[4], 5.0);  // B = 5 + 0 x 1.05
  EXPECT_FALSE(record.baibianguai);
}

TEST(ProcessDeal, EveryWeaponGivesOneResultWithTheNotOwnedPieces) {
  auto queue = std::make_shared<LocalHeapQueue>();
  CalcStepData state = hand_state(queue);
  state.calc_data.weapon_indexs = {"111001", "111002", "111003"};
  // The only row in this test. It gives 111002 a factor of 1.1 from entry 6, so that weapon must
  // come first in getTop.
  cell(state.calc_data.deal.opt_one, "111002", 6) = 10;
  state.calc_data.baibianguai = "13030";
  state.calc_data.upgrade_work_uniforms = {"15150"};
  state.calc_data.transfered_equips = {"22060"};
  process_deal(state);
  EXPECT_EQ(state.calc_data.minheaps[0].processed_result_count(), 3);
  const std::vector<ResultEntry> top = flush_and_take(state, *queue);
  ASSERT_EQ(top.size(), 3u);
  EXPECT_EQ(top[0].record.equips[0], "111002");
  EXPECT_EQ(top[0].record.baibianguai, "13030");
  // Upgrade pieces are listed before transferred ones. 15150 is expected although the combination
  // wears 15050.
  EXPECT_EQ(top[0].record.not_owned_equips, (std::vector<std::string>{"15150", "22060"}));
}

TEST(ProcessDeal, RowWithANonNumberCellFails) {
  auto queue = std::make_shared<LocalHeapQueue>();
  CalcStepData state = hand_state(queue);
  cell(state.calc_data.deal.opt_one, "14040", 3) = std::nan("");
  // NaN alone doesn't stop the scoring, as the test with signed zeros and NaN relies on. Here the
  // cell is listed in non_numbers as well, and process_deal has to throw.
  state.calc_data.deal.opt_one["14040"].non_numbers = {{3, 6}};
  EXPECT_THROW(process_deal(state), GameDataError);
}

TEST(ProcessDeal, HandsTheHeapOverPerBatchAndGrowsTheBatchOnALongQueue) {
  auto queue = std::make_shared<LocalHeapQueue>();
  CalcStepData state = hand_state(queue);
  state.calc_data.minheaps[0].set_batch_size(2);
  for (int i = 0; i < 11; ++i) queue->put(MinHeap(5, 1));  // more than expected_qsize (10)
  process_deal(state);
  // One weapon and one combination give one result a call. After the first call the count is 1,
  // below the batch of 2, so the queue still holds its 11 heaps.
  EXPECT_EQ(queue->size(), 11u);
  process_deal(state);  // count 2 reaches the batch: grows to 4, then sends
  EXPECT_EQ(queue->size(), 12u);
  EXPECT_EQ(state.calc_data.minheaps[0].batch_size(), 4);
  EXPECT_EQ(state.calc_data.minheaps[0].processed_result_count(), 0);
  EXPECT_TRUE(state.calc_data.minheaps[0].empty());
}

// The scorer's row sums come in two widths (512-bit where the processor has them);
// each must give the literal bits.
class ProcessDealSums : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override { use_wide_row_sums(GetParam()); }
  // The switch outlives the test, so the narrow run would otherwise leave narrow sums to the tests
  // after it.
  void TearDown() override { use_wide_row_sums(true); }
};

INSTANTIATE_TEST_SUITE_P(Widths, ProcessDealSums, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "wide" : "narrow");
                         });

TEST_P(ProcessDealSums, FastScorerMatchesLiteralScorerBitForBit) {
  std::mt19937_64 pick(99);
  for (std::uint64_t seed = 1; seed <= 40; ++seed) {
    auto queue = std::make_shared<LocalHeapQueue>();
    CalcStepData state = random_deal_state(seed, std::vector<int>(11, 30), 1000, queue);
    for (int n = 0; n < 60; ++n) {
      state.calc_data.selected_combination.clear();
      for (int k = 0; k < 11; ++k) {
        const CodeList& list = state.candidates.items[k];
        // The picks go straight to process_deal without the search, so the limit of one god isn't
        // applied here. Taking the remainder of a fixed-seed generator gives the same picks with
        // any standard library.
        state.calc_data.selected_combination.push_back(list[pick() % list.size()]);
      }
      process_deal(state);
    }
    for (const ResultEntry& entry : flush_and_take(state, *queue)) expect_matches_literal(state, entry);
  }
}

// Signed zeros and NaN in the maximum entries and in skill attack: the order in
// which the maxima are taken decides which zero or NaN survives.
TEST_P(ProcessDealSums, FastScorerMatchesLiteralScorerWithSignedZerosAndNaN) {
  std::mt19937_64 pick(7);
  for (std::uint64_t seed = 1; seed <= 30; ++seed) {
    auto queue = std::make_shared<LocalHeapQueue>();
    CalcStepData state = random_deal_state(seed, std::vector<int>(11, 30), 1000, queue);
    // No positive maxima, so that zeros of both signs compete for the maximum.
    const double specials[] = {0.0, -0.0, -1.5, -3.0, std::nan("")};
    const std::size_t special_count = seed % 2 == 0 ? 4 : 5;  // every second state also has NaN
    // Every third state sums only -0 in the other entries: a code without a row
    // must leave such a sum at -0.
    const bool zero_sums = seed % 3 == 0;
    auto zero_entries = [](std::vector<double>& values) {
      for (int entry = 0; entry < 32; ++entry) {
        // -0.0 + -0.0 stays -0.0, but a single 0.0 added makes it 0.0. One stray positive zero in
        // the fast sums would thus show in the bits. The three excepted entries keep their own
        // special values.
        if (entry != 11 && entry != 30 && entry != 31) values[entry] = -0.0;
      }
    };
    for (auto& [code, row] : state.calc_data.deal.opt_one) {
      for (int entry : {30, 31}) row.values[entry] = specials[pick() % special_count];
      if (pick() % 3 != 0) row.values[11] = specials[pick() % special_count];
      if (zero_sums) zero_entries(row.values);
    }
    for (int entry : {11, 30, 31}) {
      // Drawn from the first four values only, without NaN: a NaN at the start would survive each
      // later std::max and hide what the rows contribute.
      state.calc_data.deal.base_array_with_deal_bonus_attributes[entry] = specials[pick() % 4];
    }
    if (zero_sums) zero_entries(state.calc_data.deal.base_array_with_deal_bonus_attributes);
    for (int n = 0; n < 60; ++n) {
      state.calc_data.selected_combination.clear();
      for (int k = 0; k < 11; ++k) {
        const CodeList& list = state.candidates.items[k];
        state.calc_data.selected_combination.push_back(list[pick() % list.size()]);
      }
      process_deal(state);
    }
    for (const ResultEntry& entry : flush_and_take(state, *queue)) {
      expect_matches_literal(state, entry);
    }
  }
}

TEST(ProcessDeal, SearchScoresEveryCombinationLikeTheLiteralScorer) {
  // At most 3 x 2^9 = 1536 combinations, or 3072 results with the two weapons counted below, which
  // stays far under the 100000 passed to the fixture.
  const std::vector<int> sizes = {3, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2};
  for (std::uint64_t seed : {5u, 6u, 7u}) {
    auto queue = std::make_shared<LocalHeapQueue>();
    CalcStepData state = random_deal_state(seed, sizes, 100000, queue);
    // Pruning would drop combinations, and the exact count below would no longer hold.
    state.pruning.dont_pruning = true;
    parallel_dfs(state);
    // parallel_dfs has already sent its heap to the queue, so nothing is flushed here.
    const std::vector<ResultEntry> all = queue->try_take()->getTop();
    EXPECT_EQ(all.size(), 2u * combinations_with_one_god_at_most(state.candidates.items, 0, false)) << "seed " << seed;
    for (const ResultEntry& entry : all) expect_matches_literal(state, entry);
  }
}

}  // namespace
}  // namespace velk
