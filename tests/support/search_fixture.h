// Synthetic calculations for the search and scoring tests: random candidate lists
// over sets that the fix-up rules name, random game data rows, random job numbers.
#pragma once

#include "calc_core.h"
#include "data_struct.h"
#include "equipment.h"

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace velk::testing_fixture {

// Search order of the slots.
inline const std::vector<std::string> kSlots = {"11", "21", "33", "12", "13", "14", "15", "22", "23", "31", "32"};

// Set codes that the fix-up rules and the pruning care about, plus plain ones.
inline const std::vector<std::string> kSetCodes = {"01", "02", "08", "13", "20", "24", "28", "30",
                                                   "31", "32", "34", "39", "41", "44", "45", "58", "61"};

// 8-character pieces by slot (search position).
inline const std::vector<std::vector<std::string>> kSpecialPieces = {
    {"11390850", "11410100"}, {"21390340", "21400640"}, {}, {}, {}, {}, {},
    {"22400150", "22400250"}, {}, {"31390540", "31400850"}, {"32401240"}};

inline double random_cell(std::mt19937_64& rng, int entry) {
  std::uniform_real_distribution<double> small(-3.0, 25.0);
  std::uniform_int_distribution<int> pick(0, 9);
  if (pick(rng) < 3) return 0.0;
  if (entry == 28 || entry == 29) return std::uniform_real_distribution<double>(-5.0, 45.0)(rng);
  if (entry == 0 || entry == 1) return std::uniform_real_distribution<double>(0.0, 300.0)(rng);
  return small(rng);
}

inline std::array<double, 32> random_row(std::mt19937_64& rng) {
  std::array<double, 32> row{};
  for (int i = 0; i < 32; ++i) row[i] = random_cell(rng, i);
  return row;
}

// Every piece code a slot may offer.
inline std::vector<std::string> slot_pool(int position) {
  std::vector<std::string> pool;
  for (const std::string& set : kSetCodes) {
    pool.push_back(kSlots[position] + set + "0");
    if (set == "01" || set == "13" || set == "28") pool.push_back(kSlots[position] + set + "1");
  }
  for (const std::string& code : kSpecialPieces[position]) pool.push_back(code);
  return pool;
}

// Rows for every code of the pools, the weapons, every set-bonus code and "1401";
// about one code in ten has no row.
inline NumberRow number_row(const std::string& code, const std::array<double, 32>& values) {
  NumberRow row;
  row.key = code;
  row.sheet = "one";
  row.values.assign(values.begin(), values.end());
  return row;
}

// The cell of a row, creating a row of zeros when the code has none.
inline double& cell(NumberTable& table, const std::string& code, int entry) {
  auto [it, inserted] = table.try_emplace(code, number_row(code, {}));
  return it->second.values[entry];
}

inline NumberTable random_opt_one(std::mt19937_64& rng, const std::vector<std::string>& weapons) {
  NumberTable table;
  std::uniform_int_distribution<int> pick(0, 9);
  auto maybe_add = [&](const std::string& code) {
    if (pick(rng) != 0) table[code] = number_row(code, random_row(rng));
  };
  for (int position = 0; position < 11; ++position) {
    for (const std::string& code : slot_pool(position)) maybe_add(code);
  }
  for (const std::string& weapon : weapons) maybe_add(weapon);
  for (const std::string& set : kSetCodes) {
    for (int step = 1; step <= 7; ++step) maybe_add("1" + set + std::to_string(step));
  }
  table["1401"] = number_row("1401", random_row(rng));
  return table;
}

inline std::vector<std::string> sample(std::mt19937_64& rng, std::vector<std::string> pool, std::size_t count) {
  std::shuffle(pool.begin(), pool.end(), rng);
  pool.resize(std::min(count, pool.size()));
  return pool;
}

// A damage-dealer state with random rows and job numbers, `sizes[k]` candidates at
// position k, D = -1 (no hand-over), one heap of `capacity`.
inline CalcStepData random_deal_state(std::uint64_t seed, const std::vector<int>& sizes, int capacity,
                                      std::shared_ptr<HeapQueue> queue) {
  std::mt19937_64 rng(seed);
  CalcStepData state;
  state.candidates.items.resize(11);
  for (int k = 0; k < 11; ++k) state.candidates.items[k] = sample(rng, slot_pool(k), static_cast<std::size_t>(sizes[k]));
  state.candidates.last_god_slot = get_last_god_slot(state.candidates.items);
  state.best.max_setopt = std::make_shared<LocalSharedInt>(0);
  state.pruning.start_parallel_computing_at_depth_n = -1;
  use_deal_scoring(state);
  CalcData& data = state.calc_data;
  data.weapon_indexs = {"111001", "111002"};
  data.deal.opt_one = random_opt_one(rng, data.weapon_indexs);
  data.deal.base_array_with_deal_bonus_attributes = make_base_array(JobKind::deal);
  for (double& cell : data.deal.base_array_with_deal_bonus_attributes) cell = random_cell(rng, 5);
  std::uniform_real_distribution<double> coefficient(0.0, 2.0);
  data.deal.job_lv1 = coefficient(rng);
  data.deal.job_lv2 = coefficient(rng);
  data.deal.job_lv3 = coefficient(rng);
  data.deal.job_lv4 = coefficient(rng);
  data.deal.job_lv5 = coefficient(rng);
  data.deal.job_lv6 = coefficient(rng);
  data.deal.job_pas0 = coefficient(rng);
  data.deal.job_pas1 = coefficient(rng);
  data.deal.job_pas2 = coefficient(rng);
  data.deal.job_pas3 = coefficient(rng);
  data.deal.cool_on = static_cast<int>(rng() % 2);
  data.deal.ele_skill = static_cast<int>(rng() % 40);
  data.minheaps = {MinHeap(capacity, 1 << 30)};
  data.minheap_queues = {std::move(queue)};
  data.exit_calc = std::make_shared<LocalSharedInt>(0);
  return state;
}

// The codes of a slot's pool that position k doesn't own.
inline std::vector<std::string> not_owned(const CalcStepData& state, int k) {
  std::vector<std::string> rest;
  for (const std::string& code : slot_pool(k)) {
    if (std::find(state.candidates.items[k].begin(), state.candidates.items[k].end(), code) == state.candidates.items[k].end()) rest.push_back(code);
  }
  return rest;
}

// Which variants a state offers, position by position.
struct VariantPlan {
  int work_uniforms = 0;  // can_upgrade_work_unifrom_nums
  int transfers = 0;      // transfer_max_count
  std::size_t (*shapeshifter_candidates)(int k) = nullptr;
  std::size_t (*transfer_candidates)(int k) = nullptr;
  bool (*owns_uniform)(int k) = nullptr;
};

// Adds the variants of `plan` to a state: shapeshifter and transfer candidates
// drawn from the pieces a position doesn't own, the work uniforms of the slots.
inline void add_variants(CalcStepData& state, std::mt19937_64& rng, const VariantPlan& plan) {
  state.candidates.has_baibianguai = true;
  state.candidates.can_upgrade_work_unifrom_nums = plan.work_uniforms;
  state.candidates.transfer_max_count = plan.transfers;
  state.candidates.not_select_items.resize(11);
  state.candidates.transfer_slots_equips.resize(11);
  state.candidates.work_uniforms_items.assign(work_uniforms.begin(), work_uniforms.end());
  modify_slots_order_(state.candidates.work_uniforms_items);
  for (int k = 0; k < 11; ++k) {
    const std::vector<std::string> rest = not_owned(state, k);
    state.candidates.not_select_items[k] = sample(rng, rest, plan.shapeshifter_candidates(k));
    for (const std::string& code : sample(rng, rest, plan.transfer_candidates(k)))
      state.candidates.transfer_slots_equips[k].insert(code);
    state.candidates.has_uniforms.push_back(plan.owns_uniform(k));
  }
  state.candidates.last_god_slot = get_last_god_slot(state.candidates.items);
}

}  // namespace velk::testing_fixture
