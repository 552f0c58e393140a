#include "velk_calc/calc_core.h"

#include "velk_calc/deal_fixups.h"
#include "velk_calc/min_heap_with_queue.h"
#include "velk_calc/search_context.h"

#include <algorithm>
#include <stdexcept>

namespace velk {
namespace {

// v summed elementwise, with skill attack stacked multiplicatively (s) and the
// two maximum entries (a, c) kept apart; the plain sums of 11, 30, 31 are dropped.
struct RunningSum {
  DealVector v;
  double s;
  double a;
  double c;
};

RunningSum start_sum(const DealVector& base) { return {base, base[11], base[30], base[31]}; }

const DealVector& checked_row(const InternedTables& tables, int row) {
  if (!tables.row_errors[row].empty()) throw GameDataError(tables.row_errors[row]);
  return tables.rows[row];
}

inline void add_vector(DealVector& v, const DealVector& r) {
  for (int i = 0; i < deal_entry_count; ++i) v[i] += r[i];
}

inline void add_chains(double& s, double& a, double& c, const DealVector& r) {
  s = multiply_entry(s, r[11]);
  a = use_max_entry(a, r[30]);
  c = use_max_entry(c, r[31]);
}

void add_row(RunningSum& sum, const InternedTables& tables, int row) {
  const DealVector& r = checked_row(tables, row);
  add_vector(sum.v, r);
  add_chains(sum.s, sum.a, sum.c, r);
}

// Rows of the active set-bonus codes in get_set_on order (sets by first appearance;
// "1401" right after set 141), and their fix-up bits.
struct SetBonuses {
  std::array<int, 12> rows{};
  int row_count = 0;
};

SetBonuses collect_set_bonuses(const InternedTables& tables, const InternedCombination& combination,
                               FixupConditions& conditions) {
  SetBonuses bonuses;
  bool has_1401_trigger = false;
  for (CodeId id : combination) has_1401_trigger |= tables.info(id).triggers_1401;
  std::array<int, 11> visited{};
  int visited_count = 0;
  for (CodeId id : combination) {
    const int set_id = tables.info(id).set_id;
    if (std::find(visited.begin(), visited.begin() + visited_count, set_id) != visited.begin() + visited_count) {
      continue;
    }
    visited[visited_count++] = set_id;
    const int count = combination.count_of_set(set_id);
    if (count > 1) {
      const SetInfo& set = tables.sets[set_id];
      if (set.bonus_set_bit[count] >= 0) conditions.set.set(set.bonus_set_bit[count]);
      if (set.bonus_row[count] >= 0) bonuses.rows[bonuses.row_count++] = set.bonus_row[count];
    }
    if (set_id == tables.set_141 && has_1401_trigger && tables.row_1401 >= 0) {
      bonuses.rows[bonuses.row_count++] = tables.row_1401;
    }
  }
  return bonuses;
}

ResultRecord make_record(const InternedTables& tables, const InternedCombination& combination,
                         const std::string& weapon, const DealVector& v, const CalcData& data) {
  ResultRecord record;
  record.equips.reserve(12);
  record.equips.push_back(weapon);
  for (CodeId id : combination) record.equips.push_back(tables.code(id));
  record.base_array.assign(v.begin(), v.end());
  record.baibianguai = data.baibianguai;
  record.not_owned_equips = data.upgrade_work_uniforms;
  record.not_owned_equips.insert(record.not_owned_equips.end(), data.transfered_equips.begin(),
                                 data.transfered_equips.end());
  return record;
}

}  // namespace

double real_additional_damage(const double* v) { return v[4] + v[5] * (v[9] * 0.0045 + 1.05); }

double deal_damage(const double* v, const DealCoefficients& k) {
  const auto& lv = k.job_lv;
  const auto& p = k.job_pas;
  const double attack_increase = v[30] + v[2];
  const double crit_increase = v[31] + v[3];
  const double additional = real_additional_damage(v);
  const double active = (v[21] + v[22] * lv[0] + v[23] * lv[1] + v[24] * lv[2] + v[25] * lv[3] +
                         v[26] * lv[4] + v[27] * lv[5]) / 100 + 1;
  const double passive = (100 + v[16] * p[0]) / 100 * (100 + v[17] * p[1]) / 100 *
                         (100 + v[18] * p[2]) / 100 * (100 + v[19] * p[3]) / 100;
  const double damage = (attack_increase / 100 + 1) * (crit_increase / 100 + 1) * (additional / 100 + 1) *
                        (v[6] / 100 + 1) * (v[7] / 100 + 1) * (v[8] / 100 + 1) * (v[9] * 0.0045 + 1.05) *
                        (v[10] / 100 + 1) * (v[11] / 100 + 1) * (v[12] / 100 + 1) * active * passive *
                        ((54500 + 3.31 * v[0]) / 54500) * ((4800 + v[1]) / 4800) *
                        (1 + k.cool_on * v[20] / 100);
  return damage / (1.05 + 0.0045 * k.ele_skill);
}

void fix_base_array_for_equip_or_set_requirement(BaseArray& v, std::span<const std::string> equips,
                                                 std::span<const std::string> set_on,
                                                 const Config& config) {
  if (v.size() != deal_entry_count) throw std::invalid_argument("the fix-ups need a 32-entry vector");
  const FixupConditions conditions =
      fixup_conditions_of(equips, set_on, config.misc.check_dayouhun_dark_resistance,
                          config.misc.check_junshen_moving_speed);
  apply_requirement_fixups(v.data(), conditions);
}

void score_deal_combination(SearchContext& context, CalcStepData& state) {
  const InternedTables& tables = context.tables;
  const InternedCombination& combination = context.combination;
  CalcData& data = state.calc_data;
  if (combination.size() != 11) throw std::invalid_argument("process_deal needs eleven pieces");
  if (data.minheaps.empty() || data.minheap_queues.empty() || !data.minheap_queues[0]) {
    throw std::invalid_argument("process_deal needs one heap and its queue");
  }

  // 1. set-bonus codes, once per combination; the fix-up conditions with them
  FixupConditions conditions;
  conditions.check_dayouhun_dark_resistance = tables.check_dayouhun_dark_resistance;
  conditions.check_junshen_moving_speed = tables.check_junshen_moving_speed;
  const SetBonuses bonuses = collect_set_bonuses(tables, combination, conditions);
  for (CodeId id : combination) {
    if (tables.info(id).worn_bit >= 0) conditions.worn.set(tables.info(id).worn_bit);
  }

  // The sum over the set-bonus rows comes first in every weapon's sum: shared.
  RunningSum prefix = start_sum(tables.base);
  for (int i = 0; i < bonuses.row_count; ++i) add_row(prefix, tables, bonuses.rows[i]);

  // The chains of s, a and c through the eleven pieces. A weapon row with no skill
  // attack leaves s unchanged, so for such weapons the chain is the same; the
  // maximum does not depend on order.
  RunningSum pieces_chains = prefix;
  for (CodeId id : combination) {
    if (tables.info(id).row >= 0) add_chains(pieces_chains.s, pieces_chains.a, pieces_chains.c,
                                             checked_row(tables, tables.info(id).row));
  }

  MinHeap& heap = data.minheaps[0];
  HeapQueue& queue = *data.minheap_queues[0];
  // 2. per weapon: weapon row, then the eleven pieces
  for (const WeaponInfo& weapon : tables.weapons) {
    RunningSum sum = prefix;
    const DealVector* weapon_row = weapon.row >= 0 ? &checked_row(tables, weapon.row) : nullptr;
    if (weapon_row != nullptr) add_vector(sum.v, *weapon_row);
    for (CodeId id : combination) {
      if (tables.info(id).row >= 0) add_vector(sum.v, tables.rows[tables.info(id).row]);
    }
    if (weapon_row != nullptr && (*weapon_row)[11] != 0) {
      add_chains(sum.s, sum.a, sum.c, *weapon_row);
      for (CodeId id : combination) {
        if (tables.info(id).row >= 0) add_chains(sum.s, sum.a, sum.c, tables.rows[tables.info(id).row]);
      }
    } else {
      sum.s = pieces_chains.s;
      sum.a = weapon_row != nullptr ? use_max_entry(pieces_chains.a, (*weapon_row)[30]) : pieces_chains.a;
      sum.c = weapon_row != nullptr ? use_max_entry(pieces_chains.c, (*weapon_row)[31]) : pieces_chains.c;
    }
    sum.v[11] = sum.s;
    sum.v[30] = sum.a;
    sum.v[31] = sum.c;
    apply_requirement_fixups(sum.v.data(), conditions);
    const double damage = deal_damage(sum.v.data(), tables.coefficients);
    sum.v[4] = real_additional_damage(sum.v.data());

    const double tie_breaker = draw_tie_breaker();
    if (heap.would_keep(damage, tie_breaker)) {
      heap.add({damage, tie_breaker, make_record(tables, combination, weapon.code, sum.v, data)});
    }
    heap.add_processed(1);
    hand_over_if_full(heap, queue, tables.batch_policy);
  }
}

void process_deal(CalcStepData& state) {
  if (state.search_context != nullptr) {
    score_deal_combination(*state.search_context, state);
    return;
  }
  SearchContext context(state);
  score_deal_combination(context, state);
}

}  // namespace velk
