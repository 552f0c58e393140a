/*
 * Checks that a layout config is walked piece by piece in config order, nested blocks included,
 * and that the tick map holds an entry of 0 for each of those pieces. An unsupported block type
 * ends both: the walk returns the type's name, the map throws.
 */
#include "equip_layout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velk {
namespace {

TEST(EquipLayout, WalkOrderAndTickStateMap) {
  LayoutConfig layout;
  EquipBlockInfoConfig sets;
  sets.type = "set_block";
  // The set code is padded to two digits between slot and order: slot 21, set code 9, order 1
  // gives 21 + 09 + 1 = 21091. The end code 10 is included.
  sets.set_code_start = 9;
  sets.set_code_end = 10;
  sets.slot_orders = {{21, 1}, {22, 0}};
  EquipBlockInfoConfig single;
  single.type = "single_block";
  single.equips = {13390150, 22390240};
  EquipBlockInfoConfig nested;
  nested.type = "nested_block";
  nested.nested_block.equip_block_infos = {single};
  layout.equip_block_infos = {sets, nested};

  std::vector<std::string> walked;
  EXPECT_FALSE(walk_layout_pieces(layout, [&](const LayoutPiece& piece) {
                 walked.push_back(piece.code);
               }).has_value());
  EXPECT_EQ(walked, (std::vector<std::string>{"21091", "22090", "21101", "22100", "13390150",
                                              "22390240"}));

  const TickStateMap states = make_tick_state_map(layout);
  EXPECT_EQ(states.size(), 6u);
  EXPECT_EQ(states.at("tg21091"), 0);
  EXPECT_EQ(states.at("tg22390240"), 0);
}

TEST(EquipLayout, UnknownBlockTypeStopsTheWalk) {
  LayoutConfig layout;
  EquipBlockInfoConfig unknown;
  unknown.type = "row_block";
  EquipBlockInfoConfig nested;
  nested.type = "nested_block";
  nested.nested_block.equip_block_infos = {unknown};
  EquipBlockInfoConfig after;
  after.type = "single_block";
  after.equips = {11010};
  // The unsupported block sits inside the first one, so its type has to pass up through the nested
  // walk before 11010 is reached.
  layout.equip_block_infos = {nested, after};

  int visited = 0;
  EXPECT_EQ(walk_layout_pieces(layout, [&](const LayoutPiece&) { ++visited; }), "row_block");
  EXPECT_EQ(visited, 0);
  try {
    make_tick_state_map(layout);
    FAIL() << "expected an exception";
  } catch (const std::invalid_argument& error) {
    EXPECT_STREQ(error.what(), "ui布局配置有误，不支持类型为row_block的block");
  }
}

}  // namespace
}  // namespace velk
