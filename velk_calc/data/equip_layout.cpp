/*
 * Flattens a tree of layout blocks into a stream of pieces for a callback, and builds the grid's
 * first tick states from that stream. A dispatcher picks the walker by block type and calls itself
 * for nested layouts. An unknown type travels back as a return value, which the map builder turns
 * into an exception.
 */
#include "equip_layout.h"

#include <fmt/format.h>

#include <stdexcept>

namespace velk {

std::string unsupported_block_message(std::string_view block_type) {
  return fmt::format("ui布局配置有误，不支持类型为{}的block", block_type);
}

std::string tick_key(std::string_view code) { return fmt::format("tg{}", code); }

namespace {

void walk_set_block(const EquipBlockInfoConfig& block,
                    const std::function<void(const LayoutPiece&)>& visit) {
  for (int set_code = block.set_code_start; set_code <= block.set_code_end; ++set_code) {
    for (const SlotOrder& column : block.slot_orders) {
      // Slot 11, set code 3 and god flag 1 give "11031".
      visit(LayoutPiece{fmt::format("{:02}{:02}{}", column.slot, set_code, column.god), true,
                        set_code, column.god == 1});
    }
  }
}

void walk_single_block(const EquipBlockInfoConfig& block,
                       const std::function<void(const LayoutPiece&)>& visit) {
  for (std::int64_t code : block.equips) visit(LayoutPiece{std::to_string(code)});
}

}  // namespace

std::optional<std::string> walk_layout_pieces(const LayoutConfig& layout,
                                              const std::function<void(const LayoutPiece&)>& visit) {
  for (const EquipBlockInfoConfig& block : layout.equip_block_infos) {
    if (block.type == block_type_set) {
      walk_set_block(block, visit);
    } else if (block.type == block_type_single) {
      walk_single_block(block, visit);
    } else if (block.type == block_type_nested) {
      // Passing the inner result on ends the outer walk too; pieces visited before that stay
      // visited.
      if (auto unknown = walk_layout_pieces(block.nested_block, visit)) return unknown;
    } else {
      return block.type;
    }
  }
  return std::nullopt;
}

TickStateMap make_tick_state_map(const LayoutConfig& layout) {
  TickStateMap states;
  // A code found in several blocks gets one entry, as emplace leaves an existing key alone.
  const auto unknown = walk_layout_pieces(
      layout, [&](const LayoutPiece& piece) { states.emplace(tick_key(piece.code), 0); });
  if (unknown) throw std::invalid_argument(unsupported_block_message(*unknown));
  return states;
}

}  // namespace velk
