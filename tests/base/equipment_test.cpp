/*
 * Treats equipment codes as fixed-position text and checks what is derived from them: slot and
 * set, piece classes, slot order, set bonuses and readable names. Eleven-slot lists come in two
 * orders, display and search, and a list in the wrong order would be read as the wrong slots
 * without any error. The combinations for set bonuses and readable names are laid out in display
 * order, while the slot name functions take search order and give back display order.
 */
#include "equipment.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace velk {
namespace {

using Codes = std::vector<std::string>;

// One code with the answer expected from each accessor; the table below fills the fields by
// position, so their order matters.
struct CodeCase {
  std::string code;
  std::string slot;
  std::string set;
  bool god;
  bool weapon;
  bool legend;
  bool pulei;
  bool convertible;
};

TEST(EquipmentCodes, AccessorsReadTheFixedPositions) {
  // "12010" splits into slot 12, set 01 and a final 0. Longer codes such as "13390150" keep slot
  // and set in the same positions. The work uniform sets 15 and 23 lie inside the ordinary range
  // but are not convertible.
  const std::vector<CodeCase> cases = {
      {"13390150", "13", "39", false, false, false, false, false},  // eight characters
      {"11011", "11", "01", true, false, false, false, false},      // god piece
      {"11360", "11", "36", false, false, true, false, false},      // legend
      {"22370", "22", "37", false, false, false, true, false},      // pulei
      {"32380", "32", "38", false, false, false, true, false},      // pulei
      {"11150", "11", "15", false, false, false, false, false},     // work uniform
      {"33230", "33", "23", false, false, false, false, false},     // work uniform
      {"12010", "12", "01", false, false, false, false, true},
      {"23350", "23", "35", false, false, false, false, true},      // last ordinary set
      {"14410", "14", "41", false, false, false, false, false},     // further series
      {"111001", "11", "10", true, true, false, false, false},
  };
  for (const CodeCase& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(get_slot_index(c.code), c.slot);
    EXPECT_EQ(get_set_name(c.code), c.set);
    EXPECT_EQ(is_god(c.code), c.god);
    EXPECT_EQ(is_weapon(c.code), c.weapon);
    EXPECT_EQ(is_legend(c.code), c.legend);
    EXPECT_EQ(is_pulei(c.code), c.pulei);
    EXPECT_EQ(can_convert_from_baibianguai(c.code), c.convertible);
  }
  // A weapon code has six characters and starts with 111; a different third digit or one extra
  // character rules it out.
  EXPECT_TRUE(is_weapon("111000"));
  EXPECT_FALSE(is_weapon("112001"));
  EXPECT_FALSE(is_weapon("1110010"));
  EXPECT_EQ(get_set_name("1"), "");  // too short: empty, no exception
}

TEST(EquipmentCodes, SlotTablesAndNotSetList) {
  const auto& realnames = slot_index_to_realname();
  // position indexes two eleven-element tables in the loop, so a larger map must stop the test
  // first.
  ASSERT_EQ(realnames.size(), 11u);
  int position = 0;
  for (const auto& [slot, name] : realnames) {
    EXPECT_EQ(slot, default_ordered_slots[position]);  // map order is display order
    EXPECT_FALSE(name.empty());
    // work_uniforms runs parallel to the display slots: entry i belongs to slot i.
    EXPECT_EQ(get_slot_index(work_uniforms[position]), slot);
    ++position;
  }
  EXPECT_EQ(realnames.at("31"), "辅助装备");
  // These keys are a 1 followed by the two-digit set. 139 and 140 are left out as sets, while 141
  // right after them counts as one.
  EXPECT_TRUE(is_in_not_set_list("139"));
  EXPECT_TRUE(is_in_not_set_list("140"));
  EXPECT_FALSE(is_in_not_set_list("141"));
}

TEST(SlotOrder, DisplayAndSearchOrderAreInverse) {
  std::array<std::string_view, 11> slots = default_ordered_slots;
  modify_slots_order_(slots);
  EXPECT_EQ(slots, search_ordered_slots);
  reverse_modify_slots_order_(slots);
  EXPECT_EQ(slots, default_ordered_slots);

  // Each slot holds two distinct texts, so the check also notices if a list's contents were
  // changed while the lists move.
  std::vector<Codes> lists;
  for (int i = 0; i < 11; ++i) lists.push_back({std::to_string(i), std::to_string(100 + i)});
  const std::vector<Codes> original = lists;
  reverse_modify_slots_order_(lists);
  // Without this, two functions that do nothing would pass as inverses of each other.
  EXPECT_NE(lists, original);
  modify_slots_order_(lists);
  EXPECT_EQ(lists, original);
  // The same pair in the opposite order, since each function has to undo the other.
  modify_slots_order_(lists);
  reverse_modify_slots_order_(lists);
  EXPECT_EQ(lists, original);

  // Ten elements cannot cover the eleven slots, so both directions throw.
  std::vector<int> too_short(10);
  EXPECT_THROW(modify_slots_order_(too_short), std::invalid_argument);
  EXPECT_THROW(reverse_modify_slots_order_(too_short), std::invalid_argument);
}

TEST(SlotOrder, ModifySlotsOrderReordersAllFourLists) {
  SlotLists display;
  // The first two characters keep the original slot readable after the move.
  for (std::string_view slot : default_ordered_slots) display.push_back({std::string(slot) + "010"});
  SlotLists items = display, not_select = display, uniforms = display, transfer = display;
  // The four lists are parallel and must move together, or one index would mean different slots in
  // different lists.
  modify_slots_order(items, not_select, uniforms, transfer);
  for (const SlotLists* lists : {&items, &not_select, &uniforms, &transfer}) {
    for (int i = 0; i < 11; ++i) {
      EXPECT_EQ(get_slot_index((*lists)[i].front()), search_ordered_slots[i]);
    }
  }
}

TEST(SlotOrder, LastGodSlot) {
  SlotLists lists(11, Codes{"12010"});
  // -1 means that no slot holds a god piece; 0 would be a real position.
  EXPECT_EQ(get_last_god_slot(lists), -1);
  // The god piece is second in its slot, so looking at just the first candidate would miss it.
  lists[2] = {"33010", "33011"};  // earring god in search order
  EXPECT_EQ(get_last_god_slot(lists), 2);
  // A god piece in an earlier slot leaves the answer at 2, because the highest position wins.
  lists[0] = {"11011"};
  EXPECT_EQ(get_last_god_slot(lists), 2);
  lists[10] = {"32011"};
  EXPECT_EQ(get_last_god_slot(lists), 10);
  EXPECT_EQ(get_last_god_slot(SlotLists(11)), -1);
}

TEST(SetBonus, StepTableIsFloorOfSevenTenths) {
  // Entry count - 1 holds the step for count: 4 pieces give 2.8, cut to 2, and 11 give 7.7, cut to
  // 7.
  const std::array<int, 11> expected = {0, 1, 2, 2, 3, 4, 4, 5, 6, 7, 7};
  for (int count = 1; count <= 11; ++count) {
    EXPECT_EQ(set_step_for_count[count], expected[count - 1]) << count;
    EXPECT_EQ(set_step(count), expected[count - 1]) << count;
  }
  EXPECT_EQ(set_step(0), 0);
  // The function goes on past the table: 20 pieces give 14.
  EXPECT_EQ(set_step(20), 14);
}

// Builds one piece per slot in display order: slot 11 with set "01" becomes "11010". Longer
// special codes don't fit this pattern, so the tests overwrite single positions afterwards.
Codes combination_of(const std::array<std::string, 11>& set_codes) {
  Codes codes;
  for (int i = 0; i < 11; ++i) codes.push_back(std::string(default_ordered_slots[i]) + set_codes[i] + "0");
  return codes;
}

TEST(SetBonus, GetSetOn) {
  struct Case {
    std::string name;
    Codes combination;
    Codes expected;
  };
  // Five pieces of set 01 give step 3. The single 41 earns no step of its own, but together with
  // the bracelet in slot 21 it adds "1401".
  Codes alone_41 = combination_of({"01", "01", "01", "01", "01", "02", "03", "04", "05", "06", "14"});
  alone_41[10] = "33410";
  alone_41[5] = "21390340";
  // Two pieces of set 41 give "1411", followed at once by the pair code. Three pieces of set 01
  // remain, which is step 2.
  Codes two_41 = combination_of({"41", "01", "01", "01", "41", "02", "03", "04", "05", "06", "07"});
  two_41[8] = "31390540";
  Codes partner_without_41 = combination_of({"01", "01", "01", "01", "01", "02", "03", "04", "05", "06", "07"});
  partner_without_41[5] = "21390340";
  // Two special products count as set 39 and reach step 1, while set 01 drops to four pieces and
  // step 2.
  Codes special_set = combination_of({"01", "01", "01", "01", "01", "02", "03", "04", "05", "06", "07"});
  special_set[2] = "13390150";
  special_set[5] = "21390340";
  // A result is 1, the set and the step: five pieces of 01 become "1013". Sets at step 0 are left
  // out, and the rest follow their first appearance in the combination.
  const std::vector<Case> cases = {
      {"five, three and singles",
       combination_of({"01", "01", "01", "01", "01", "02", "02", "02", "05", "06", "07"}),
       {"1013", "1022"}},
      {"order of first appearance",
       combination_of({"02", "01", "01", "01", "01", "01", "02", "02", "05", "06", "07"}),
       {"1022", "1013"}},
      {"all eleven", combination_of({"01", "01", "01", "01", "01", "01", "01", "01", "01", "01", "01"}),
       {"1017"}},
      {"all singles",
       combination_of({"01", "02", "03", "04", "05", "06", "07", "08", "09", "10", "11"}),
       {}},
      {"set 41 alone with bracelet", alone_41, {"1013", "1401"}},
      {"set 41 twice: own code first", two_41, {"1411", "1401", "1012"}},
      {"partner without set 41", partner_without_41, {"1013"}},
      {"special products are counted", special_set, {"1012", "1391"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(get_set_on(c.combination), c.expected);
  }
}

// The keys take three forms: full codes for the weapon and special products, 1 plus the set for
// set names, and "1401" for the pair.
EquipNameMap demo_names() {
  return {{"111001", "Sword"},  {"102", "Set02"},  {"105", "Set05"},
                        {"109", "Set09"},     {"117", "Set17"},  {"139", "Products"},
                        {"1401", "Divine"},   {"141", "Set41"},  {"21390340", "Bracelet"},
                        {"31390540", "Support"}, {"32390650", "Stone"}, {"13390150", "Shoulder"}};
}

TEST(ReadableNames, SetsSortedAndDivinePairReplaced) {
  // Sets 02 and 17 both have three pieces, so the lower number comes first. The bracelet and the
  // stone together are replaced by the single name "Divine".
  const Codes combination = {"11170", "12170", "13170", "14050", "15050", "21390340",
                             "22020", "23020", "31020", "32390650", "33090"};
  EXPECT_EQ(get_readable_names(demo_names(), "111001", combination),
            (Codes{"Sword", "Set02-3", "Set17-3", "Set05-2", "Set09-1", "Divine"}));
}

TEST(ReadableNames, SupportPairOtherSpecialPiecesAndBlessSwitch) {
  const EquipNameMap names = demo_names();
  // Here the support piece forms the pair with the stone. The shoulder is no part of it and keeps
  // its own name after the pair, although it stands earlier in the combination.
  const Codes with_support = {"11170", "12170", "13390150", "14050", "15050", "21020",
                              "22020", "23020", "31390540", "32390650", "33410"};
  EXPECT_EQ(get_readable_names(names, "111001", with_support),
            (Codes{"Sword", "Set02-3", "Set05-2", "Set17-2", "Set41-1", "Divine", "Shoulder"}));

  // Without a partner the stone appears under its own name.
  const Codes stone_alone = {"11170", "12170", "13170", "14050", "15050", "21020",
                             "22020", "23020", "31020", "32390650", "33090"};
  // The optional switch pieces follow a separator line, in the order given.
  const Codes bless = {"21390340", "13390150"};
  EXPECT_EQ(get_readable_names(names, "111001", stone_alone, bless),
            (Codes{"Sword", "Set02-4", "Set17-3", "Set05-2", "Set09-1", "Stone",
                   "(之后为祝福切装)", "Bracelet", "Shoulder"}));
  EXPECT_THROW(get_readable_names(names, "111999", stone_alone), std::out_of_range);
}

TEST(ReadableNames, SortKeyComparesCountThenNumber) {
  // A smaller key sorts first, so the larger count wins despite its higher set number.
  EXPECT_LT(sort_counter_key({"117", 4}), sort_counter_key({"102", 3}));
  EXPECT_LT(sort_counter_key({"102", 3}), sort_counter_key({"117", 3}));
}

TEST(ReadableNames, SlotNamesInDisplayOrder) {
  EquipNameMap names;
  Codes display;
  for (std::string_view slot : default_ordered_slots) {
    display.push_back(std::string(slot) + "010");
    names.emplace(display.back(), "n" + std::string(slot));
  }
  Codes search = display;
  // Both name functions expect search order and turn it back themselves; a display-order list
  // would be scrambled.
  modify_slots_order_(search);
  const Codes slot_names = get_slot_names(names, search);
  const auto by_slot = get_slot_names_dict(names, search);
  ASSERT_EQ(slot_names.size(), 11u);
  // The map is walked beside the vector, which works because its sorted slot keys are also the
  // display order.
  auto entry = by_slot.begin();
  for (int i = 0; i < 11; ++i, ++entry) {
    EXPECT_EQ(slot_names[i], "n" + std::string(default_ordered_slots[i]));
    EXPECT_EQ(entry->first, default_ordered_slots[i]);
    EXPECT_EQ(entry->second, slot_names[i]);
  }

  // Three lists are enough here, and an empty slot stays in the result so that positions still
  // match the input.
  const SlotLists lists = {{"11010", "12010"}, {}, {"33010"}};
  const auto named = get_equip_slots_with_name(names, lists);
  ASSERT_EQ(named.size(), 3u);
  EXPECT_EQ(named[0], (std::vector<std::pair<std::string, std::string>>{{"11010", "n11"},
                                                                         {"12010", "n12"}}));
  EXPECT_TRUE(named[1].empty());
  EXPECT_EQ(named[2].front().second, "n33");
}

}  // namespace
}  // namespace velk
