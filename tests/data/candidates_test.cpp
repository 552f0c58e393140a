/*
 * Checks how ticked equipment pieces become candidate lists for the eleven slots, and how many
 * combinations those lists give. A small layout is built from block helpers, turned into a map of
 * tick states and passed to get_equips with a speed and a default option; tests then compare the
 * items, the pieces left over for copying and the missing work uniforms. A five-digit code reads
 * as slot, set and god flag: 11051 is slot 11, set 05, god piece. Further tests cover option
 * labels, counts beyond 64 bits and pieces taken over from other accounts.
 */
#include "candidates.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velk {
namespace {

using Codes = std::vector<std::string>;

// The block stands for its sets crossed with its columns, where a column is a slot and a god flag:
// sets 1 to 5 with column {11, 1} give 11011 to 11051.
EquipBlockInfoConfig set_block(int first, int last, std::vector<SlotOrder> columns) {
  EquipBlockInfoConfig block;
  block.type = "set_block";
  block.set_code_start = first;
  block.set_code_end = last;
  block.slot_orders = std::move(columns);
  return block;
}

EquipBlockInfoConfig single_block(std::vector<std::int64_t> equips) {
  EquipBlockInfoConfig block;
  block.type = "single_block";
  block.equips = std::move(equips);
  return block;
}

// Armour sets 01-05 (god piece in slot 11), accessory sets 16-17, special sets
// 24-25 and, in a nested window, armour set 06 and an eight-digit piece.
LayoutConfig test_layout() {
  LayoutConfig layout;
  layout.equip_block_infos = {
      set_block(1, 5, {{11, 1}, {11, 0}, {13, 0}, {12, 0}, {15, 0}, {14, 0}}),
      set_block(16, 17, {{21, 0}, {22, 0}, {23, 0}}),
      set_block(24, 25, {{31, 0}, {32, 0}, {33, 0}}),
  };
  EquipBlockInfoConfig nested;
  nested.type = "nested_block";
  // The window comes after the plain blocks, so its pieces follow theirs in the candidate lists.
  // It ends up at index 3 of the layout, which the layout fault test relies on.
  nested.nested_block.equip_block_infos = {set_block(6, 6, {{11, 0}, {12, 0}}),
                                           single_block({13390150})};
  layout.equip_block_infos.push_back(nested);
  return layout;
}

TickStateMap ticked(const Codes& codes) {
  TickStateMap states = make_tick_state_map(test_layout());
  // at() throws for a piece that the layout does not contain, so a mistyped code stops the test
  // instead of being ignored.
  for (const std::string& code : codes) states.at(tick_key(code)) = 1;
  return states;
}

EquipCandidates candidates(const Codes& ticked_codes, Speed speed = Speed::middle,
                           bool legend_by_default = false) {
  auto result =
      get_equips(ticked(ticked_codes), test_layout(), speed,
                 legend_by_default ? LegendDefaults::always : LegendDefaults::when_needed);
  EXPECT_TRUE(result.has_value());
  return result.value_or(EquipCandidates{});
}

// One piece per slot in the order 11 to 15, 21 to 23, 31 to 33, taken from sets 36, 37 and 38.
// Indices 0 to 10 of a slot list follow this order.
const SlotLists all_defaults = {{"11360"}, {"12360"}, {"13360"}, {"14360"}, {"15360"}, {"21370"},
                                {"22370"}, {"23370"}, {"31380"}, {"32380"}, {"33380"}};

TEST(GetEquips, NothingTickedGivesTheDefaultPiecesAndOneCombination) {
  const EquipCandidates result = candidates({});
  EXPECT_EQ(result.items, all_defaults);
  EXPECT_EQ(calc_ori_counts(result.items), 1u);
  EXPECT_EQ(calc_combination_counts(result, false, 11).total(), 1u);
  // Unticked non-god pieces of set blocks may be copied; god pieces, work
  // uniforms and single-block pieces never.
  EXPECT_EQ(result.not_select_items[0], (Codes{"11010", "11020", "11030", "11040", "11050", "11060"}));
  EXPECT_EQ(result.not_select_items[2], (Codes{"13010", "13020", "13030", "13040", "13050"}));
  EXPECT_EQ(result.not_select_items[5], (Codes{"21160", "21170"}));
  // The eleven uniforms are listed although the layout has no such pieces: this is the list of
  // uniforms still missing, and nothing is ticked.
  EXPECT_EQ(result.work_uniforms_items,
            (Codes{"11150", "12150", "13150", "14150", "15150", "21190", "22190", "23190", "31230",
                   "32230", "33230"}));
}

TEST(GetEquips, WalksNestedAndSingleBlocksInLayoutOrder) {
  const EquipCandidates result = candidates({"11011", "11060", "11020", "13390150", "13010"});
  // The order is that of the layout, not of the ticking: 11060 was named before 11020 but sits in
  // the nested window, so it comes later. The default piece goes last.
  EXPECT_EQ(result.items[0], (Codes{"11011", "11020", "11060", "11360"}));
  EXPECT_EQ(result.items[2], (Codes{"13010", "13390150", "13360"}));
  // 11010 is still listed, because what was ticked in its set is the god piece 11011, a different
  // piece.
  EXPECT_EQ(result.not_select_items[0], (Codes{"11010", "11030", "11040", "11050"}));
}

// The five armour slots act as one group: one empty slot adds the legend piece to all five. The
// accessory and special groups of three differ: a single gap is filled alone, while two gaps add
// the default to all three slots. Defaults go behind the ticked pieces. With the option on, these
// conditions no longer matter and each slot gets its default.
TEST(GetEquips, LegendAndPuleiDefaults) {
  struct Case {
    const char* name;
    Codes ticked;
    bool by_default;
    SlotLists expected;
  };
  const Codes armour = {"11010", "12010", "13010", "14010", "15010"};
  Codes armour_but_14 = {"11010", "12010", "13010", "15010"};
  const std::vector<Case> cases = {
      {"one armour slot empty: all five gain their legend piece", armour_but_14, false,
       {{"11010", "11360"}, {"12010", "12360"}, {"13010", "13360"}, {"14360"}, {"15010", "15360"},
        {"21370"}, {"22370"}, {"23370"}, {"31380"}, {"32380"}, {"33380"}}},
      {"one accessory slot empty: only it gains its default", {"21160", "22160", "31240", "32240"},
       false,
       {{"11360"}, {"12360"}, {"13360"}, {"14360"}, {"15360"}, {"21160"}, {"22160"}, {"23370"},
        {"31240"}, {"32240"}, {"33380"}}},
      {"two accessory slots empty: all three gain theirs", {"21160", "33240"}, false,
       {{"11360"}, {"12360"}, {"13360"}, {"14360"}, {"15360"}, {"21160", "21370"}, {"22370"},
        {"23370"}, {"31380"}, {"32380"}, {"33240", "33380"}}},
      {"armour complete: no legend pieces", armour, false,
       {{"11010"}, {"12010"}, {"13010"}, {"14010"}, {"15010"}, {"21370"}, {"22370"}, {"23370"},
        {"31380"}, {"32380"}, {"33380"}}},
      {"option on: every default joins, after the ticked pieces", {"11010", "22160"}, true,
       {{"11010", "11360"}, {"12360"}, {"13360"}, {"14360"}, {"15360"}, {"21370"},
        {"22160", "22370"}, {"23370"}, {"31380"}, {"32380"}, {"33380"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(candidates(c.ticked, Speed::middle, c.by_default).items, c.expected);
  }
}

TEST(GetEquips, FastSpeedDropsLoneNonGodPieces) {
  // Set 05 with one ticked piece: dropped; set 02 with two: kept.
  EXPECT_EQ(candidates({"12050", "11020", "13020"}, Speed::fast).items[1], (Codes{"12360"}));
  // Lone is counted over the whole set, not per slot: 11020 and 13020 share set 02 and so keep
  // each other.
  EXPECT_EQ(candidates({"11020", "13020"}, Speed::fast).items[0], (Codes{"11020", "11360"}));
  // A ticked god piece of the same set keeps the lone piece.
  const EquipCandidates with_god = candidates({"12050", "11051"}, Speed::fast);
  EXPECT_EQ(with_god.items[0], (Codes{"11051", "11360"}));
  EXPECT_EQ(with_god.items[1], (Codes{"12050", "12360"}));
  // Other speeds keep everything.
  EXPECT_EQ(candidates({"12050"}, Speed::slow).items[1], (Codes{"12050", "12360"}));
}

TEST(GetEquips, LayoutFaults) {
  LayoutConfig unknown = test_layout();
  // Index 3 is the nested window, so the fault sits one level down and still makes the whole call
  // return no value.
  unknown.equip_block_infos[3].nested_block.equip_block_infos[0].type = "grid_block";
  EXPECT_FALSE(
      get_equips(ticked({}), unknown, Speed::middle, LegendDefaults::when_needed).has_value());

  TickStateMap missing = ticked({});
  // A layout piece without a tick state is a different kind of failure: it throws instead of
  // returning no value.
  missing.erase(tick_key("13390150"));
  EXPECT_THROW(get_equips(missing, test_layout(), Speed::middle, LegendDefaults::when_needed),
               std::out_of_range);
}

TEST(OptionLabels, ParseToTheirValuesAndBack) {
  EXPECT_EQ(get_can_upgrade_work_unifrom_nums("材料够升级零件"), 0);
  EXPECT_EQ(get_can_upgrade_work_unifrom_nums("材料够升级两件"), 2);
  // Has to be read as eleven, not as the ten or the one that its parts would give.
  EXPECT_EQ(get_can_upgrade_work_unifrom_nums("材料够升级十一件"), 11);
  EXPECT_EQ(get_can_upgrade_work_unifrom_nums("十二件"), 0);
  EXPECT_EQ(get_can_transfer_nums("11"), 11);
  EXPECT_EQ(get_can_transfer_nums("7"), 7);
  // Counts end at 11, the number of slots, and a leading blank is not skipped. Either input gives
  // 0, whereas the option parsers below report an unknown label by returning no value.
  EXPECT_EQ(get_can_transfer_nums("12"), 0);
  EXPECT_EQ(get_can_transfer_nums(" 3"), 0);
  EXPECT_EQ(parse_shapeshifter("Yes(拥有百变怪)"), Shapeshifter::owned);
  // The label has to match exactly; a bare yes in lower case is not enough.
  EXPECT_EQ(parse_shapeshifter("yes"), std::nullopt);
  EXPECT_EQ(parse_legend_defaults("加入备选池"), LegendDefaults::always);
  EXPECT_EQ(parse_legend_defaults("不加入备选池"), LegendDefaults::when_needed);
  EXPECT_EQ(parse_speed("中速(不偏好神话)"), Speed::middle_no_god);
  EXPECT_EQ(parse_fight_time("60秒(觉醒占比↓)"), FightTime::seconds_60);
  EXPECT_EQ(parse_cooldown("O(打开)"), Cooldown::on);
  EXPECT_FALSE(prefer_god(Speed::middle_no_god));
  EXPECT_TRUE(prefer_god(Speed::fast));
  // Each speed goes to its label and back, so a label changed in just one direction is noticed.
  for (Speed speed :
       {Speed::fast, Speed::middle, Speed::middle_no_god, Speed::slow, Speed::very_slow}) {
    EXPECT_EQ(parse_speed(label(speed)), speed);
  }
  EXPECT_EQ(job_kind_of("(奶系)冥月女神"), JobKind::buf);
  EXPECT_EQ(job_kind_of("职业选择"), JobKind::deal);
}

// Names such as p0 repeat from slot to slot, which does no harm here because the counts come from
// the list sizes.
SlotLists lists_of_sizes(const std::vector<std::size_t>& sizes, const std::string& prefix) {
  SlotLists lists;
  for (std::size_t slot = 0; slot < sizes.size(); ++slot) {
    std::vector<std::string> list;
    for (std::size_t k = 0; k < sizes[slot]; ++k) list.push_back(prefix + std::to_string(k));
    lists.push_back(list);
  }
  return lists;
}

TEST(CombinationCounts, ShapeshifterAndWorkUniforms) {
  // 2 x 3 with one piece in the other slots gives 6 combinations. A copied piece takes its slot
  // while the other slots run through their lists: slot 0 has 3 such combinations, slot 2 has 6.
  const SlotLists items = lists_of_sizes({2, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1}, "p");
  const SlotLists copyable = lists_of_sizes({1, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0}, "c");
  EXPECT_EQ(calc_ori_counts(items), 6u);
  // Slot 0: 3 x 1, slot 2: 6 x 2.
  EXPECT_EQ(calc_bbg_add_counts(items, copyable, true), 15u);
  EXPECT_EQ(calc_bbg_add_counts(items, copyable, false), 0u);

  // Only slots 0-3 lack their uniform; with up to two upgrades the sum runs
  // over 4 single slots and 6 pairs, each counting the copies in the others.
  std::vector<std::string> uniforms(work_uniforms.begin(), work_uniforms.end());
  SlotLists with_uniforms = items;
  // Slots 4 to 10 already hold their uniform and cannot be upgraded again, so at most four
  // upgrades are possible whatever the limit.
  for (std::size_t slot = 4; slot < 11; ++slot) with_uniforms[slot] = {uniforms[slot]};
  // Shapeshifter counts of the remaining slots, per set of upgraded slots:
  //   singles {0}: 6, {1}: 1 + 4, {2}: 3, {3}: 3 + 12            -> 29
  //   pairs {0,1}: 2, {0,2}: 0, {0,3}: 6, {1,2}: 1, {1,3}: 5, {2,3}: 3 -> 17
  //   triples {0,1,3}: 2, {1,2,3}: 1, others 0; all four: 0     -> 3
  EXPECT_EQ(calc_upgrade_work_uniforms_add_counts(with_uniforms, copyable, uniforms, true, 1), 29u);
  // Limits are cumulative: 29 for one upgrade, 29 + 17 = 46 for up to two, and 46 + 3 = 49 once
  // triples are allowed.
  EXPECT_EQ(calc_upgrade_work_uniforms_add_counts(with_uniforms, copyable, uniforms, true, 2), 46u);
  EXPECT_EQ(calc_upgrade_work_uniforms_add_counts(with_uniforms, copyable, uniforms, true, 11), 49u);
  // The terms count copies, so without the shapeshifter the sum is 0.
  EXPECT_EQ(calc_upgrade_work_uniforms_add_counts(with_uniforms, copyable, uniforms, false, 2), 0u);
}

TEST(CombinationCounts, ExceedSixtyFourBitsExactly) {
  // 100^11 is 10^22, while unsigned 64 bits end near 1.8 x 10^19.
  const SlotLists items = lists_of_sizes(std::vector<std::size_t>(11, 100), "p");
  const SlotLists copyable = lists_of_sizes(std::vector<std::size_t>(11, 7), "c");
  EXPECT_EQ(to_string(calc_ori_counts(items)), "1" + std::string(22, '0'));
  // 11 slots x 100^10 x 7.
  EXPECT_EQ(to_string(calc_bbg_add_counts(items, copyable, true)), "77" + std::string(20, '0'));
  EXPECT_EQ(to_string(0), "0");
  // 4000^11 is about 4.2 x 10^39, beyond even 128 bits (about 3.4 x 10^38), so the count has to
  // throw rather than wrap round to a small number.
  const SlotLists huge = lists_of_sizes(std::vector<std::size_t>(11, 4000), "p");
  EXPECT_THROW(calc_ori_counts(huge), std::overflow_error);
}

xlsx::Sheet transfer_sheet() {
  // Save slots: 0 "本号", 1 "小号", 2 "三号".
  xlsx::Sheet one("one");
  const std::vector<std::tuple<int, const char*, double>> rows = {
      {1, "11010", 1},    // also this account's candidate in slot 11
      {2, "12010", 1},    // taken over
      {3, "11011", 1},    // god piece: never
      {4, "111001", 1},   // weapon row
      {5, "13020", 0},    // not owned
      {7, "21160", 1},    // taken over
      {8, "99010", 1},    // names no slot
      {1300, "33240", 1}, // last code row
      {1301, "31240", 1}, // save area, not a code row
  };
  for (const auto& [row, code, owned] : rows) {
    // Column 1 holds the code and column 2 + n the tick of save slot n, so column 3 belongs to the
    // second account and column 4 to the third.
    one.put(row, 1, xlsx::CellValue::of_text(code));
    one.put(row, 3, xlsx::CellValue::of_number(owned));
  }
  one.put(6, 1, xlsx::CellValue::of_text("14010"));
  one.put(6, 3, xlsx::CellValue::of_text("1"));  // the text "1" is no tick
  one.put(9, 1, xlsx::CellValue::of_text("22160"));
  one.put(9, 4, xlsx::CellValue::of_number(1));  // owned by the third account
  return one;
}

TEST(TransferCandidates, OtherAccountsPiecesPerSlot) {
  SlotLists items = all_defaults;
  items[0] = {"11010"};
  const std::vector<std::string> names = {"本号", "小号", "三号"};

  // 11010 is left out because it is already a candidate here. The other empty slots show further
  // refusals: 13020 is not owned, 14010 has a text in place of a number, and 31240 lies below the
  // code rows.
  auto transfer = get_transfer_slots_equips(items, transfer_sheet(), {"小号"}, names);
  ASSERT_EQ(transfer.size(), 11u);
  EXPECT_TRUE(transfer[0].empty());
  EXPECT_EQ(transfer[1], (std::set<std::string>{"12010"}));
  EXPECT_TRUE(transfer[2].empty());
  EXPECT_TRUE(transfer[3].empty());
  EXPECT_EQ(transfer[5], (std::set<std::string>{"21160"}));
  EXPECT_EQ(transfer[10], (std::set<std::string>{"33240"}));
  EXPECT_TRUE(transfer[8].empty());

  // Several accounts merge; unknown and empty names are skipped.
  transfer = get_transfer_slots_equips(items, transfer_sheet(), {"", "旧号", "三号", "小号"}, names);
  // 22160 is ticked in the third account's column and 12010 in the second's, so both columns were
  // read.
  EXPECT_EQ(transfer[6], (std::set<std::string>{"22160"}));
  EXPECT_EQ(transfer[1], (std::set<std::string>{"12010"}));
}

TEST(HasUniforms, FollowsTheCandidates) {
  SlotLists items = all_defaults;
  // The uniforms stand behind the default pieces; their place in a slot's list does not matter,
  // just that they are in it.
  items[2].push_back("13150");
  items[9].push_back("32230");
  std::vector<std::string> uniforms(work_uniforms.begin(), work_uniforms.end());
  const std::vector<bool> expected = {false, false, true, false, false, false,
                                      false, false, false, true,  false};
  EXPECT_EQ(pre_calc_has_uniforms(items, uniforms), expected);
}

}  // namespace
}  // namespace velk
