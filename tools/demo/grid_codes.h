// The codes that an equipment block layout shows, walked from the layout
// itself (set blocks, single blocks, nested windows).
#pragma once

#include <string>
#include <vector>

#include "config.h"

namespace velk::demo {

struct GridGroup {
  std::string set_index;           // the set index the pieces are grouped under
  std::vector<std::string> codes;  // piece codes in building order
};

struct GridCodes {
  std::vector<GridGroup> groups;         // one per set row or single block, building order
  std::vector<std::string> set_indexes;  // every set index shown (groups and openers), no repeats

  // Every piece code, without repeats, in building order.
  std::vector<std::string> codes() const;
};

GridCodes collect_grid_codes(const std::vector<EquipBlockInfoConfig>& blocks);

}  // namespace velk::demo
