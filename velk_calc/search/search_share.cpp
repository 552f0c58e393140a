/*
 * Adds up, position by position, the share of the search that lies before the prefix, then adds
 * the prefix's own subtree.
 */
#include "search_share.h"

#include <algorithm>

namespace velk {

double search_share_through(const CalcStepData& prefix) {
  const std::vector<CodeList>& lists = prefix.candidates.items;
  const CodeList& placed = prefix.calc_data.selected_combination;
  // With no usable position the loop is skipped and the result is 1, the whole search.
  const std::size_t depth = std::min({static_cast<std::size_t>(std::max(prefix.position.current_index, 0)),
                                      placed.size(), lists.size()});
  double before = 0;
  double width = 1;  // the share of one subtree at the current depth
  for (std::size_t k = 0; k < depth; ++k) {
    const CodeList& list = lists[k];
    const std::size_t choices = std::max<std::size_t>(list.size(), 1);
    const auto at = std::find(list.begin(), list.end(), placed[k]);
    const std::size_t index = at != list.end() ? static_cast<std::size_t>(at - list.begin()) : 0;
    width /= static_cast<double>(choices);
    // Lists of 4 and 5 codes with indices 1 and 2 give 0.25, then 0.25 + 2 x 0.05 = 0.35; the
    // subtree's own 0.05 makes 0.40.
    before += static_cast<double>(index) * width;
  }
  return std::min(1.0, before + width);
}

}  // namespace velk
