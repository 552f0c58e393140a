// A small buffer calculation for the switching and scoring tests: one combination
// of three set-31 pieces, two set-24 pieces and six single pieces, each position
// offering only its worn piece until a test adds candidates.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "calc_buf.h"
#include "const.h"
#include "data_struct.h"
#include "shared_handles.h"

namespace velk::buf_fixture {

// Search order: 11, 21, 33, 12, 13, 14, 15, 22, 23, 31, 32.
inline const CodeList kCombination = {"11310", "21240", "33310", "12010", "13020", "14030",
                                      "15040", "22310", "23050", "31060", "32240"};

// A game data row holding `values`.
inline NumberRow number_row(std::vector<double> values) {
  NumberRow row;
  row.values = std::move(values);
  return row;
}

inline NumberRow number_row(const BufVector& values) { return number_row(std::vector<double>(values.begin(), values.end())); }

// A buffer row, zero apart from the given entries.
inline NumberRow row_with(std::initializer_list<std::pair<int, double>> entries) {
  // The braces zero the whole row first. If an index is given twice, the later entry wins.
  BufVector row{};
  for (const auto& [index, value] : entries) row[index] = value;
  return number_row(row);
}

// The row has max_level + 1 entries so that a level is used directly as an index: linear_row(10,
// 40) holds 41 values and row[40] is 400.
inline std::vector<double> linear_row(double step, int max_level) {
  std::vector<double> row(static_cast<std::size_t>(max_level) + 1);
  for (int k = 0; k <= max_level; ++k) row[k] = step * k;
  return row;
}

// Within the hol_ rows, and within the se_ rows, no two steps are equal, so reading the wrong row
// of a family gives a different number at any level above 0. Matching rows of the two families may
// share a step, as hol_b_stat and se_b_stat do.
inline NumberTable skill_table() {
  return {{"hol_b_stat", number_row(linear_row(10, 40))}, {"hol_b_atta", number_row(linear_row(5, 40))},
          {"pas0", number_row(linear_row(3, 29))},        {"hol_pas0_1", number_row(linear_row(7, 10))},
          {"hol_pas1", number_row(linear_row(11, 20))},   {"hol_act2", number_row(linear_row(13, 35))},
          {"pas3", number_row(linear_row(17, 12))},       {"c_stat", number_row(linear_row(20, 40))},
          {"hol_pas1_out", number_row(linear_row(2, 20))}, {"se_b_stat", number_row(linear_row(10, 40))},
          {"se_b_atta", number_row(linear_row(5, 40))},   {"se_pas1", number_row(linear_row(11, 20))},
          {"se_pas2", number_row(linear_row(13, 35))}};
}

// Sets the worn codes together with the fields derived from them, so tests should change the
// combination through here. The map is cleared first, or sets of the previous combination would
// remain.
inline void set_combination(CalcStepData& state, const CodeList& combination) {
  CalcData& data = state.calc_data;
  data.selected_combination = combination;
  data.selected_set_2_equips_map.clear();
  // Characters 2 and 3 of a code are its set: "11310" goes under "31" and "21240" under "24".
  for (const std::string& code : combination) data.selected_set_2_equips_map[code.substr(2, 2)].insert(code);
  // Eleven is one past the last position, which marks every position as placed.
  state.position.current_index = 11;
  state.position.has_god = false;
  // A final '1' marks a god piece. All codes of kCombination end in '0', so the default state has
  // none.
  for (const std::string& code : combination) state.position.has_god = state.position.has_god || code.back() == '1';
}

// Rebuilds `owned_set_2_equips_map` from the candidate lists.
inline void own_candidates(CalcStepData& state) {
  // The map does not follow later edits of the lists, so a test that adds candidates has to call
  // this again.
  state.candidates.owned_set_2_equips_map.clear();
  for (const CodeList& slot : state.candidates.items) {
    for (const std::string& code : slot) state.candidates.owned_set_2_equips_map[code.substr(2, 2)].insert(code);
  }
}

// The combination needs at least eleven codes in search order, since code i becomes the sole
// candidate of position i.
inline CalcStepData make_state(std::string_view job = job_naiba, const CodeList& combination = kCombination) {
  CalcStepData state;
  state.candidates.items.assign(11, {});
  for (int i = 0; i < 11; ++i) state.candidates.items[i] = {combination[i]};
  state.candidates.not_select_items.assign(11, {});
  state.candidates.has_uniforms.assign(11, true);
  // One code per position, in the same search order as kCombination. Their sets (15, 19 and 23) do
  // not occur in that combination.
  state.candidates.work_uniforms_items = {"11150", "21190", "33230", "12150", "13150", "14150",
                               "15150", "22190", "23190", "31230", "32230"};
  state.candidates.transfer_slots_equips.assign(11, {});
  state.candidates.last_god_slot = 2;
  state.best.max_setopt = std::make_shared<LocalSharedInt>(0);
  state.best.max_possiable_setopt = 8;
  state.pruning.dont_pruning = true;

  CalcData& data = state.calc_data;
  data.job_kind = JobKind::buf;
  data.buf.job_name = std::string(job);
  data.weapon_indexs = {"111001"};
  // Sizes the array and zeroes it, so the indexed writes below have room and every other attribute
  // stays 0.
  data.buf.base_array_with_buf_bonus_attributes.assign(buf_entry_count, 0.0);
  data.buf.base_array_with_buf_bonus_attributes[index_buf_physical_and_mental_strength] = 3000;
  data.buf.base_array_with_buf_bonus_attributes[index_buf_intelligence] = 2500;
  data.buf.base_array_with_buf_bonus_attributes[index_buf_bless_lv30] = 10;
  data.buf.base_array_with_buf_bonus_attributes[index_buf_taiyang_lv50] = 12;
  data.buf.opt_buflvl = skill_table();
  data.buf.base_job_passive_lv15_taiyang = 3;
  for (int i = 0; i < buf_ranking_count; ++i) {
    // Heaps and queues are added in pairs, so index i means the same ranking in both lists.
    data.minheaps.emplace_back(5, 1000);
    data.minheap_queues.push_back(std::make_shared<LocalHeapQueue>());
  }
  set_combination(state, combination);
  // Must follow the filling of candidates.items, which it reads.
  own_candidates(state);
  return state;
}

}  // namespace velk::buf_fixture
