/*
 * Keeps the id-based combination of a search in step with the string-based fields of its
 * CalcStepData. Construction builds the lookup tables, then start_prefix places the codes already
 * selected and records how many there are. Later calls write the placed ids back as code strings,
 * either into the selected list or into the per-set map. The prefix length marks the boundary:
 * codes before it belong to the state, later ones to the search.
 */
#include "velk_calc/search_context.h"

#include <stdexcept>

#include "velk_calc/equipment.h"

namespace velk {

InternedCombination::InternedCombination(std::size_t set_count)
    : set_counts_(set_count, 0), touched_(set_count, 0) {}

SearchContext::SearchContext(const CalcStepData& state)
    : tables(build_interned_tables(state)), masks(build_candidate_masks(tables)) {
  start_prefix(state);
}

void SearchContext::start_prefix(const CalcStepData& state) {
  combination = InternedCombination(tables.sets.size());
  for (const std::string& code : state.calc_data.selected_combination) {
    auto id = tables.ids.find(code);
    // An unknown code throws here, after earlier prefix codes were already placed.
    if (id == tables.ids.end())
      throw std::invalid_argument("the prefix holds " + code + ", not among the search's codes");
    combination.place(id->second, tables.info(id->second));
  }
  prefix_size_ = combination.size();
  entry_set_keys_.clear();
  for (const auto& [set_code, codes] : state.calc_data.selected_set_2_equips_map) {
    entry_set_keys_.push_back(set_code);
  }
}

void SearchContext::materialize_combination(CalcStepData& state) const {
  CodeList& codes = state.calc_data.selected_combination;
  // Cutting back to the prefix first keeps repeated calls from appending twice: with prefix 2 and
  // size 5, three codes are added.
  codes.resize(static_cast<std::size_t>(prefix_size_));
  for (int i = prefix_size_; i < combination.size(); ++i)
    codes.push_back(tables.code(combination.at(i)));
}

void SearchContext::restore_prefix(CalcStepData& state) const {
  state.calc_data.selected_combination.resize(static_cast<std::size_t>(prefix_size_));
}

void SearchContext::materialize_set_map(CalcStepData& state) const {
  SetCodeMap map;
  // Indexing creates an empty entry, so a set without placed codes keeps its key.
  for (const std::string& key : entry_set_keys_) map[key];
  for (std::size_t set_id = 0; set_id < tables.sets.size(); ++set_id) {
    if (combination.touched(static_cast<int>(set_id))) map[tables.sets[set_id].set_index.substr(1)];
  }
  for (CodeId id : combination) {
    map[tables.sets[tables.info(id).set_id].set_index.substr(1)].insert(tables.code(id));
  }
  state.calc_data.selected_set_2_equips_map = std::move(map);
}

}  // namespace velk
