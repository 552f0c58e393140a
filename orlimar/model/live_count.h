// The live-count label of the main window: ticked pieces, pieces on
// the grid and the number of combinations the current ticks would give, built
// from the tick states only (no file access).
#pragma once

#include <cstddef>
#include <string>

#include "config.h"
#include "equip_layout.h"

namespace velk {

// The option texts the count depends on.
struct LiveCountOptions {
  std::string speed;
  std::string has_baibianguai;
  std::string work_uniforms;
  std::string legend;
};

struct LiveCount {
  std::size_t ticked = 0;  // per-slot candidates outside the rule sets 36, 37, 38
  std::size_t total = 0;   // codes of the grid
  std::string combinations;  // N, decimal digits
};

// Builds the candidate lists as the calculation would and counts. Throws
// std::runtime_error when the layout holds an unsupported block and
// std::domain_error for a grid without pieces (the division of the ratio).
LiveCount live_count(const TickStateMap& select_item, const LayoutConfig& layout, std::size_t grid_pieces,
                     const LiveCountOptions& options);

// "{}/{}({:.2f}%) N={}".
std::string live_count_text(const LiveCount& count);

}  // namespace velk
