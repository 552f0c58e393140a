/*
 * Checks which changed outfits get_bless_huanzhuang_equips_list proposes for a worn combination,
 * and in what order. Apart from the check of subset, the tests take a state from make_state,
 * adjust its candidates, limits and settings, and compare the returned vector, where the order of
 * entries counts. A code such as 11240 reads as slot 11, set 24 and a last digit that is 1 for god
 * pieces. The first group of tests leaves max_replaced_count as the fixture has it and expects one
 * changed piece per outfit; the second sets it, so that several positions may change together.
 */
#include "huanzhuang.h"

#include <gtest/gtest.h>

#include "buf_fixture.h"

namespace velk {
namespace {

using buf_fixture::kCombination;
using buf_fixture::make_state;
using buf_fixture::own_candidates;
using buf_fixture::row_with;

// Builds the expected result for one plainly exchanged piece: kCombination with the code at the
// position, and the same code listed as exchanged. The caller must pair them correctly, since
// nothing checks that position 0 gets a slot 11 code or position 3 a slot 12 code. Cases that use
// up a limited resource add its field afterwards.
BlessHuanZhuang outfit(std::size_t position, const std::string& code) {
  BlessHuanZhuang o;
  o.equips = list_replace(kCombination, position, code);
  o.huanzhuang_equips = {code};
  return o;
}

// ---- single-piece mode -------------------------------------------------------

TEST(HuanZhuangSingle, MovesOneStepFromSet31ToSet24) {
  CalcStepData state = make_state();
  state.candidates.items[0].push_back("11240");
  state.candidates.items[0].push_back("11250");  // set 25 is not worn: never a target
  own_candidates(state);
  state.calc_data.buf.opt_buf = {{"11240", row_with({})}, {"11250", row_with({})}};

  EXPECT_EQ(get_bless_huanzhuang_equips_list(state), std::vector<BlessHuanZhuang>{outfit(0, "11240")});

  // Exclusion is by slot code, not by position: "11" blocks position 0, the only place where this
  // state has a change to offer.
  state.calc_data.buf.huan_zhuang.exclude_slot = {"11"};
  EXPECT_TRUE(get_bless_huanzhuang_equips_list(state).empty());
}

// Both candidates are owned, but without a buffer row only the god piece 11241 comes back. Once
// 11240 has a row it is proposed too, after 11241, although it stands before it among the
// candidates.
TEST(HuanZhuangSingle, NormalCandidateNeedsABufferRowGodCandidateOnlyOwnership) {
  CalcStepData state = make_state();
  state.candidates.items[0] = {"11310", "11240", "11241"};
  own_candidates(state);
  EXPECT_EQ(get_bless_huanzhuang_equips_list(state), std::vector<BlessHuanZhuang>{outfit(0, "11241")});

  state.calc_data.buf.opt_buf = {{"11240", row_with({})}};
  EXPECT_EQ(get_bless_huanzhuang_equips_list(state),
            (std::vector<BlessHuanZhuang>{outfit(0, "11241"), outfit(0, "11240")}));
}

TEST(HuanZhuangSingle, VariantsForPiecesNotOwned) {
  struct Case {
    const char* name;
    bool has_baibianguai;
    int can_upgrade;
    int transfer_max;
    // Uniforms the combination itself has already upgraded; they count against can_upgrade, so one
    // entry uses up a limit of 1.
    CodeList combination_uniforms;
    const char* candidate;  // slot 11 piece of the target set
    BlessHuanZhuang expected;
    // When false the result must be empty, and expected is not looked at.
    bool proposed;
  };
  BlessHuanZhuang copied = outfit(0, "11240");
  copied.baibianguai = "11240";
  BlessHuanZhuang uniform = outfit(0, "11150");
  uniform.upgrade_work_uniforms = {"11150"};
  BlessHuanZhuang transfered = outfit(0, "11240");
  transfered.transfered = {"11240"};
  BlessHuanZhuang transferred_uniform = outfit(0, "11150");
  transferred_uniform.transfered = {"11150"};
  const std::vector<Case> cases = {
      {"shapeshifter", true, 0, 0, {}, "11240", copied, true},
      {"work_uniform", false, 1, 0, {}, "11150", uniform, true},
      {"work_uniforms_used_up", false, 1, 0, {"23190"}, "11150", {}, false},
      {"uniform_from_other_account", false, 0, 1, {}, "11150", transferred_uniform, true},
      {"other_account", false, 0, 1, {}, "11240", transfered, true},
      {"other_accounts_used_up", false, 0, 0, {}, "11240", {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CodeList combination = kCombination;
    // The work-uniform target needs set 15 worn: slot 15 wears its uniform.
    combination[6] = "15150";
    CalcStepData state = make_state(job_naiba, combination);
    state.candidates.has_baibianguai = c.has_baibianguai;
    state.candidates.can_upgrade_work_unifrom_nums = c.can_upgrade;
    state.candidates.transfer_max_count = c.transfer_max;
    // The piece is offered through this list in every case, even where transfer_max is 0, so the
    // outcome turns on the three limits and not on where the piece is found.
    state.candidates.transfer_slots_equips[0] = {c.candidate};
    state.calc_data.upgrade_work_uniforms = c.combination_uniforms;
    // 11240 is a normal piece, which is dropped without a buffer row; with the row present, an
    // empty result can only come from the used-up limits.
    state.calc_data.buf.opt_buf = {{c.candidate, row_with({})}};
    const auto result = get_bless_huanzhuang_equips_list(state);
    if (!c.proposed) {
      EXPECT_TRUE(result.empty());
      continue;
    }
    BlessHuanZhuang expected = c.expected;
    // The expected outfits were built from kCombination, so they need the same change at position
    // 6 as the combination under test.
    expected.equips[6] = "15150";
    EXPECT_EQ(result, std::vector<BlessHuanZhuang>{expected});
  }
}

TEST(HuanZhuangSingle, GodPieceRules) {
  CodeList combination = kCombination;
  combination[0] = "11311";  // a worn god piece of set 31
  for (bool include_manual : {true, false}) {
    SCOPED_TRACE(include_manual);
    CalcStepData state = make_state(job_naiba, combination);
    state.candidates.items[0].push_back("11241");
    state.candidates.items[7].push_back("22241");  // a god piece for a piece that is not one
    // Ownership is granted to both god pieces, so that 22241 is turned down for replacing a piece
    // that is not a god piece, not for being unowned.
    own_candidates(state);
    state.calc_data.buf.huan_zhuang.include_manual_huanzhuang = include_manual;
    const auto result = get_bless_huanzhuang_equips_list(state);
    if (include_manual) {
      // Only the worn god piece may be replaced by another god piece.
      BlessHuanZhuang expected;
      expected.equips = list_replace(combination, 0, "11241");
      expected.huanzhuang_equips = {"11241"};
      EXPECT_EQ(result, std::vector<BlessHuanZhuang>{expected});
    } else {
      EXPECT_TRUE(result.empty());
    }
  }
}

// ---- multi-piece mode --------------------------------------------------------

TEST(HuanZhuangMulti, PositionSets) {
  // The second argument is the largest size, not the exact one: 11 single positions plus 55 pairs
  // give 66, and all non-empty sets of 11 give 2^11 - 1 = 2047, which a larger limit cannot raise.
  // Sets come by size, then in ascending order; the outfit lists expected below follow the same
  // order.
  EXPECT_TRUE(subset(11, 0).empty());
  EXPECT_EQ(subset(11, 1).size(), 11u);
  EXPECT_EQ(subset(11, 2).size(), 66u);
  EXPECT_EQ(subset(11, 11).size(), 2047u);
  EXPECT_EQ(subset(11, 20).size(), 2047u);
  const auto sets = subset(4, 2);
  EXPECT_EQ(sets, (std::vector<std::vector<int>>{{0}, {1}, {2}, {3}, {0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}}));
}

TEST(HuanZhuangMulti, TriesEveryChangeOfUpToMPositions) {
  CalcStepData state = make_state();
  state.calc_data.buf.huan_zhuang.max_replaced_count = 2;
  state.candidates.items[0].push_back("11240");
  state.candidates.items[3].push_back("12240");
  BlessHuanZhuang both;
  both.equips = list_replace(list_replace(kCombination, 0, "11240"), 3, "12240");
  both.huanzhuang_equips = {"11240", "12240"};
  EXPECT_EQ(get_bless_huanzhuang_equips_list(state),
            (std::vector<BlessHuanZhuang>{outfit(0, "11240"), outfit(3, "12240"), both}));

  // Blocking slot 11 removes the outfit that changes position 0 and also the one that changes
  // both, leaving position 3 alone.
  state.calc_data.buf.huan_zhuang.exclude_slot = {"11"};
  EXPECT_EQ(get_bless_huanzhuang_equips_list(state), std::vector<BlessHuanZhuang>{outfit(3, "12240")});

  state.calc_data.buf.huan_zhuang.max_replaced_count = 0;
  EXPECT_TRUE(get_bless_huanzhuang_equips_list(state).empty());
}

// An outfit equal to the worn one is not reported, even though up to three positions may change.
TEST(HuanZhuangMulti, WornPieceAloneGivesNothing) {
  CalcStepData state = make_state();
  state.calc_data.buf.huan_zhuang.max_replaced_count = 3;
  EXPECT_TRUE(get_bless_huanzhuang_equips_list(state).empty());
}

// The two limits count differently. One upgrade is allowed, yet the outfit with both 11150 and
// 12150 is proposed, because only upgrades already in the combination count against the limit. For
// transfers the outfit's own pieces count, so with a maximum of 1 no outfit takes a piece at both
// positions.
TEST(HuanZhuangMulti, UniformsCountTheCombinationTransfersCountBoth) {
  CalcStepData state = make_state();
  state.calc_data.buf.huan_zhuang.max_replaced_count = 2;
  state.candidates.can_upgrade_work_unifrom_nums = 1;
  state.candidates.has_uniforms[0] = false;
  state.candidates.has_uniforms[3] = false;
  const auto uniforms = get_bless_huanzhuang_equips_list(state);
  ASSERT_EQ(uniforms.size(), 3u);
  EXPECT_EQ(uniforms[2].upgrade_work_uniforms, (CodeList{"11150", "12150"}));
  EXPECT_EQ(uniforms[2].huanzhuang_equips, (CodeList{"11150", "12150"}));

  // The combination's own upgrade now reaches the limit of 1, so even the outfits with a single
  // uniform disappear.
  state.calc_data.upgrade_work_uniforms = {"23190"};
  EXPECT_TRUE(get_bless_huanzhuang_equips_list(state).empty());

  CalcStepData transfers = make_state();
  transfers.calc_data.buf.huan_zhuang.max_replaced_count = 2;
  transfers.candidates.transfer_max_count = 1;
  // Listed in descending order on purpose of the check below: 11240 must still come out before
  // 11250.
  transfers.candidates.transfer_slots_equips[0] = {"11250", "11240"};
  transfers.candidates.transfer_slots_equips[3] = {"12240"};
  const auto result = get_bless_huanzhuang_equips_list(transfers);
  // One piece of another account at most, in ascending code order.
  ASSERT_EQ(result.size(), 3u);
  EXPECT_EQ(result[0].transfered, CodeList{"11240"});
  EXPECT_EQ(result[1].transfered, CodeList{"11250"});
  EXPECT_EQ(result[2].transfered, CodeList{"12240"});
}

// Positions 0 and 3 can each be filled only by the shapeshifter, so the pair {0, 3} would need it
// twice and is left out, giving two outfits instead of three. When the combination already uses
// it, none remain.
TEST(HuanZhuangMulti, ShapeshifterOncePerOutfitAndNotWhenTheCombinationUsesIt) {
  CalcStepData state = make_state();
  state.calc_data.buf.huan_zhuang.max_replaced_count = 2;
  state.candidates.has_baibianguai = true;
  state.candidates.not_select_items[0] = {"11240"};
  state.candidates.not_select_items[3] = {"12240"};
  const auto result = get_bless_huanzhuang_equips_list(state);
  ASSERT_EQ(result.size(), 2u);
  EXPECT_EQ(result[0].baibianguai, std::optional<std::string>("11240"));
  EXPECT_EQ(result[1].baibianguai, std::optional<std::string>("12240"));

  state.calc_data.baibianguai = "23050";
  EXPECT_TRUE(get_bless_huanzhuang_equips_list(state).empty());
}

// Position 1 wears a piece that is not a god piece, so 21241 is refused both alone and together
// with 11241; one outfit is left of the three position sets. Without include_manual_huanzhuang
// that one goes as well.
TEST(HuanZhuangMulti, GodPieceRules) {
  CodeList combination = kCombination;
  combination[0] = "11311";
  for (bool include_manual : {true, false}) {
    SCOPED_TRACE(include_manual);
    CalcStepData state = make_state(job_naiba, combination);
    state.calc_data.buf.huan_zhuang.max_replaced_count = 2;
    state.calc_data.buf.huan_zhuang.include_manual_huanzhuang = include_manual;
    state.candidates.items[0].push_back("11241");
    state.candidates.items[1].push_back("21241");
    const auto result = get_bless_huanzhuang_equips_list(state);
    if (include_manual) {
      // Only position 0's god piece may be exchanged for another god piece.
      ASSERT_EQ(result.size(), 1u);
      EXPECT_EQ(result[0].huanzhuang_equips, CodeList{"11241"});
    } else {
      EXPECT_TRUE(result.empty());
    }
  }
}

// The result depends on the order of the position sets: {0} with 3 steps is kept only because it
// is met before {3} raises the bar to 4. The call writes the new best to both the shared
// max_setopt and the local copy in the state.
TEST(HuanZhuangMulti, PruningSharesTheBestSetBonusCount) {
  CalcStepData state = make_state();
  state.pruning.dont_pruning = false;
  state.pruning.prefer_god = false;
  state.best.max_possiable_setopt = 7;
  state.calc_data.buf.huan_zhuang.max_replaced_count = 2;
  state.candidates.items[0].push_back("11240");  // 31 x2, 24 x3: 3 steps
  state.candidates.items[3].push_back("12240");  // 31 x3, 24 x3: 4 steps
  // Position set {0}: 3 steps, recorded; {3}: 4 steps, raises the best; {0, 3}:
  // 31 x2, 24 x4: 3 steps, below the bar now.
  EXPECT_EQ(get_bless_huanzhuang_equips_list(state),
            (std::vector<BlessHuanZhuang>{outfit(0, "11240"), outfit(3, "12240")}));
  EXPECT_EQ(state.best.max_setopt->load(), 4);
  EXPECT_EQ(state.best.local_max_setop, 4);

  // Another process found 5: nothing reaches the bar.
  state.best.local_max_setop = 0;
  state.best.max_setopt->store(5);
  EXPECT_TRUE(get_bless_huanzhuang_equips_list(state).empty());
  EXPECT_EQ(state.best.max_setopt->load(), 5);
}

}  // namespace
}  // namespace velk
