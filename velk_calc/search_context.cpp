#include "velk_calc/search_context.h"

#include "velk_calc/equipment.h"

#include <stdexcept>

namespace velk {

InternedCombination::InternedCombination(std::size_t set_count)
    : set_counts_(set_count, 0), touched_(set_count, 0) {}

SearchContext::SearchContext(const CalcStepData& state)
    : tables(build_interned_tables(state)), combination(tables.sets.size()) {
  for (const std::string& code : state.calc_data.selected_combination) {
    const CodeId id = tables.ids.at(code);
    combination.place(id, tables.info(id));
  }
  for (const auto& [set_code, codes] : state.calc_data.selected_set_2_equips_map) {
    entry_set_keys_.push_back(set_code);
  }
}

void SearchContext::materialize_set_map(CalcStepData& state) const {
  SetCodeMap map;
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
