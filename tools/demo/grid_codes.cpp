/*
 * Flattens the nested block layout into a list of groups, one for each set row or single block,
 * plus the list of set indexes in order of first appearance. One GridCodes object is passed down
 * the recursion, so the contents of nested windows land at the place of their opener.
 */
#include "tools/demo/grid_codes.h"

#include <algorithm>
#include <fmt/format.h>
#include <set>

namespace velk::demo {

namespace {

void add_unique(std::vector<std::string>& list, const std::string& value) {
  if (std::find(list.begin(), list.end(), value) == list.end()) list.push_back(value);
}

// Both ends of a set range are included. Set 5 with a column of slot 11 and god digit 0 gives set
// index "105" and piece code "11050". Other block types add nothing.
void collect(const std::vector<EquipBlockInfoConfig>& blocks, GridCodes& grid) {
  for (const auto& block : blocks) {
    if (block.type == "set_block") {
      for (int set_code = block.set_code_start; set_code <= block.set_code_end; ++set_code) {
        GridGroup group{fmt::format("1{:02d}", set_code), {}};
        for (const auto& column : block.slot_orders)
          group.codes.push_back(fmt::format("{:02d}{:02d}{}", column.slot, set_code, column.god));
        // Must come before the move below, which empties group.
        add_unique(grid.set_indexes, group.set_index);
        grid.groups.push_back(std::move(group));
      }
    } else if (block.type == "single_block") {
      GridGroup group{block.set_index, {}};
      for (auto code : block.equips) group.codes.push_back(std::to_string(code));
      add_unique(grid.set_indexes, group.set_index);
      grid.groups.push_back(std::move(group));
    } else if (block.type == "nested_block") {
      // The opener contributes its set index but no group of its own; its pieces come from the
      // recursive call.
      add_unique(grid.set_indexes, block.set_index);
      collect(block.nested_block.equip_block_infos, grid);
    }
  }
}

}  // namespace

// Groups may share a piece, so the set filters repeats while the vector keeps first-seen order.
std::vector<std::string> GridCodes::codes() const {
  std::vector<std::string> all;
  std::set<std::string> seen;
  for (const auto& group : groups)
    for (const auto& code : group.codes)
      if (seen.insert(code).second) all.push_back(code);
  return all;
}

GridCodes collect_grid_codes(const std::vector<EquipBlockInfoConfig>& blocks) {
  GridCodes grid;
  collect(blocks, grid);
  return grid;
}

}  // namespace velk::demo
