/*
 * Works out the figures of the live-count label from the tick states and formats them.
 * live_count() builds the candidate lists once and uses them both for the number of combinations
 * and for the ticked pieces; live_count_text() then adds the percentage.
 */
#include "orlimar/model/live_count.h"

#include <fmt/format.h>

#include <stdexcept>

#include "candidates.h"

namespace velk {

LiveCount live_count(const TickStateMap& select_item, const LayoutConfig& layout, std::size_t grid_pieces,
                     const LiveCountOptions& options) {
  const std::optional<EquipCandidates> candidates =
      get_equips(select_item, layout, options.speed, use_pulei_legend_by_default(options.legend));
  if (!candidates) throw std::runtime_error("the layout holds an unsupported block");
  // Stops here because live_count_text() divides by this number.
  if (grid_pieces == 0) throw std::domain_error("division by zero: no piece on the grid");
  const CombinationCounts counts = calc_combination_counts(
      *candidates, has_baibianguai(options.has_baibianguai), get_can_upgrade_work_unifrom_nums(options.work_uniforms));
  LiveCount result;
  for (const auto& slot : candidates->items) {
    for (const std::string& code : slot) {
      // Characters three and four are the set code, so "11360" belongs to set 36 and is left out
      // of the ticked figure, though it still takes part in the combinations.
      const std::string_view set_code = std::string_view(code).substr(2, 2);
      if (set_code != "36" && set_code != "37" && set_code != "38") ++result.ticked;
    }
  }
  result.total = grid_pieces;
  result.combinations = to_string(counts.total());
  return result;
}

std::string live_count_text(const LiveCount& count) {
  // 45 of 180 gives "45/180(25.00%)". The total must not be 0, as it is in a default LiveCount.
  const double ratio = static_cast<double>(count.ticked) / static_cast<double>(count.total) * 100.0;
  return fmt::format("{}/{}({:.2f}%) N={}", count.ticked, count.total, ratio, count.combinations);
}

}  // namespace velk
