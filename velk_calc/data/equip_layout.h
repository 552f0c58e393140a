// Walking the block layout of the equipment grid: the pieces a layout shows, in
// building order, and the tick-state map the grid keeps for them.
//
// Tick-state map (`select_item`): key "tg" + equipment code, value 1 (ticked)
// or 0. The map is not synchronised: whoever shares it between threads guards
// it (the window thread writes it while the live count reads it).
//
// Everything here is pure and may be called from any thread.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "config.h"

namespace velk {

using TickStateMap = std::unordered_map<std::string, int>;

inline constexpr std::string_view block_type_set = "set_block";
inline constexpr std::string_view block_type_single = "single_block";
inline constexpr std::string_view block_type_nested = "nested_block";

// "ui布局配置有误，不支持类型为{}的block" with the block type filled in.
std::string unsupported_block_message(std::string_view block_type);

// "tg" + code.
std::string tick_key(std::string_view code);

// One piece of the layout as the grid shows it.
struct LayoutPiece {
  std::string code;
  bool from_set_block = false;  // false: a single block
  int set_code = 0;             // set blocks only
  bool god = false;             // set blocks only: the column's god flag
};

// Calls `visit` for every piece of `layout`, in building order: blocks in
// order, nested layouts where they stand, set codes ascending within a set
// block and columns in `slot_orders` order. A set-block code is the slot with
// two digits, the set code with two digits and the god flag; a single-block
// code is the number's digits. Stops at the first block of an unknown type and
// returns that type; nullopt when the whole layout was walked.
std::optional<std::string> walk_layout_pieces(const LayoutConfig& layout,
                                              const std::function<void(const LayoutPiece&)>& visit);

// The tick-state map the grid starts with: an entry 0 for every code of the
// layout, nested blocks included. Throws std::invalid_argument with
// unsupported_block_message() for a block of an unknown type.
TickStateMap make_tick_state_map(const LayoutConfig& layout);

}  // namespace velk
