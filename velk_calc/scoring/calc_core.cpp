#include "calc_core.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>

#include "deal_fixups.h"
#include "deal_lanes.h"
#include "deal_row_sums.h"
#include "entries.h"
#include "min_heap_with_queue.h"
#include "search_context.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace velk {
namespace {

using namespace deal_entries;

// v summed elementwise, with skill attack stacked multiplicatively (s) and the
// two maximum entries (a, c) kept apart; the plain sums of 11, 30, 31 are dropped.
struct RunningSum {
  alignas(16) DealVector v;
  double s;
  double a;
  double c;
};

RunningSum start_sum(const DealVector& base) {
  return {base, base[kSkillAttackPower], base[kIncreaseAttackDamage], base[kIncreaseCritDamage]};
}

const DealVector& checked_row(const InternedTables& tables, int row) {
  if (!tables.row_errors[row].empty()) throw GameDataError(tables.row_errors[row]);
  return tables.rows[row];
}

inline void add_vector(DealVector& v, const DealVector& r) {
  for (int i = 0; i < deal_entry_count; ++i) v[i] += r[i];
}

inline void add_chains(double& s, double& a, double& c, const DealVector& r) {
  s = multiply_entry(s, r[kSkillAttackPower]);
  a = use_max_entry(a, r[kIncreaseAttackDamage]);
  c = use_max_entry(c, r[kIncreaseCritDamage]);
}

void add_row(RunningSum& sum, const InternedTables& tables, int row) {
  const DealVector& r = checked_row(tables, row);
  add_vector(sum.v, r);
  add_chains(sum.s, sum.a, sum.c, r);
}

// Rows of the active set-bonus codes in get_set_on order (sets by first appearance;
// "1401" right after set 141), and their fix-up bits.
struct SetBonuses {
  std::array<int, slot_count + 1> rows{};
  int row_count = 0;
};

SetBonuses collect_set_bonuses(const InternedTables& tables, const InternedCombination& combination,
                               bool has_1401_trigger, FixupConditions& conditions) {
  SetBonuses bonuses;
  // Sets by first appearance.
  for (int position = 0; position < combination.size(); ++position) {
    if (!combination.first_of_set_at(position)) continue;
    const int set_id = combination.set_at(position);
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
                         const InternedVariants& variants, const std::string& weapon, const DealVector& v) {
  ResultRecord record;
  record.equips.reserve(slot_count + 1);
  record.equips.push_back(weapon);
  for (CodeId id : combination) record.equips.push_back(tables.code(id));
  record.base_array.assign(v.begin(), v.end());
  if (variants.baibianguai >= 0) record.baibianguai = tables.code(static_cast<CodeId>(variants.baibianguai));
  record.not_owned_equips.reserve(static_cast<std::size_t>(variants.uniform_count + variants.transfer_count));
  for (int i = 0; i < variants.uniform_count; ++i) record.not_owned_equips.push_back(tables.code(variants.uniforms[i]));
  for (int i = 0; i < variants.transfer_count; ++i) record.not_owned_equips.push_back(tables.code(variants.transfers[i]));
  return record;
}

}  // namespace

double real_additional_damage(const double* v) {
  return v[kAdditionalDamage] + v[kElementalDamage] * (v[kAllElement] * 0.0045 + 1.05);
}

namespace {

// (x0 / d0, x1 / d1), exactly as two scalar divisions; with SSE2 one packed
// division, which keeps the divider no longer than one scalar division.
struct Quotients {
  double low;
  double high;
};

inline Quotients divide_pair(double x0, double x1, double d0, double d1) {
#if defined(__SSE2__)
  alignas(16) double q[2];
  _mm_store_pd(q, _mm_div_pd(_mm_set_pd(x1, x0), _mm_set_pd(d1, d0)));
  return {q[0], q[1]};
#else
  return {x0 / d0, x1 / d1};
#endif
}

}  // namespace

// The quotients that don't wait for one another are worked out two at a time; the
// product then takes them in the formula's order.
double deal_damage(const double* v, const DealCoefficients& k) {
  const auto& lv = k.job_lv;
  const auto& p = k.job_pas;
  const double active_sum = v[kSecondAwakenActive] + v[kLv1To45] * lv[0] + v[kLv50] * lv[1] +
                            v[kLv60To80] * lv[2] + v[kLv85] * lv[3] + v[kLv95] * lv[4] +
                            v[kLv100] * lv[5];
  const Quotients attack_crit = divide_pair(v[kIncreaseAttackDamage] + v[kAttackDamage],
                                            v[kIncreaseCritDamage] + v[kCritDamage], 100, 100);
  const Quotients additional_6 = divide_pair(real_additional_damage(v), v[kFinalDamage], 100, 100);
  const Quotients entries_7_8 =
      divide_pair(v[kPercentAttackPower], v[kPercentStrengthInt], 100, 100);
  const Quotients entries_10_11 = divide_pair(v[kContinuedDamage], v[kSkillAttackPower], 100, 100);
  const Quotients entry_12_active = divide_pair(v[kSpecialEffect], active_sum, 100, 100);
  const Quotients level_stats =
      divide_pair(54500 + 3.31 * v[kStrengthInt], 4800 + v[kAttackPower], 54500, 4800);
  const Quotients cool_passive =
      divide_pair(k.cool_on * v[kCool], 100 + v[kTransferPassive] * p[0], 100, 100);
  const double passive = cool_passive.high * (100 + v[kFirstAwakenPassive] * p[1]) / 100 *
                         (100 + v[kSecondAwakenPassive] * p[2]) / 100 *
                         (100 + v[kThirdAwakenPassive] * p[3]) / 100;
  const double damage = (attack_crit.low + 1) * (attack_crit.high + 1) * (additional_6.low + 1) *
                        (additional_6.high + 1) * (entries_7_8.low + 1) * (entries_7_8.high + 1) *
                        (v[kAllElement] * 0.0045 + 1.05) * (entries_10_11.low + 1) *
                        (entries_10_11.high + 1) * (entry_12_active.low + 1) *
                        (entry_12_active.high + 1) * passive * level_stats.low * level_stats.high *
                        (1 + cool_passive.low);
  return damage / (1.05 + 0.0045 * k.ele_skill);
}

void fix_base_array_for_equip_or_set_requirement(BaseArray& v, std::span<const std::string> equips,
                                                 std::span<const std::string> set_on,
                                                 const Config& config) {
  if (v.size() != deal_entry_count)
    throw std::invalid_argument("the fix-ups need a 32-entry vector");
  const FixupConditions conditions =
      fixup_conditions_of(equips, set_on, config.misc.check_dayouhun_dark_resistance,
                          config.misc.check_junshen_moving_speed);
  apply_requirement_fixups(v.data(), conditions);
}

namespace {

// Weapons whose skill-attack chains run side by side.
constexpr std::size_t kWeaponBlock = 8;

// Skill attack s of the weapons block..block+kWeaponBlock-1: prefix, weapon row,
// pieces. Each chain is a series of dependent divisions; the weapons' chains run
// side by side to overlap.
void skill_attack_chains(const InternedTables& tables, double prefix_s, const DealRows& pieces,
                         std::size_t block, std::array<double, kWeaponBlock>& chains) {
  const int block_size = static_cast<int>(std::min(kWeaponBlock, tables.weapons.size() - block));
  for (int j = 0; j < block_size; ++j) {
    const int row = tables.weapons[block + j].row;
    chains[j] = row >= 0 ? apply_skill_step(prefix_s, tables.skill_steps[row]) : prefix_s;
  }
  for (int k = 0; k < pieces.step_count; ++k) {
    const SkillStep step = pieces.skill_steps[k];
    for (int j = 0; j < block_size; ++j) chains[j] = apply_skill_step(chains[j], step);
  }
}

// The lane scorer of the context for the chosen instruction set; nullptr for the
// scalar scorer. Only a search without pruning scores every leaf, so that
// neighbouring leaves share most of their partial sums.
DealLanes* lanes_of(SearchContext& context, const CalcStepData& state) {
  const LaneIsa isa = lane_isa();
  if (isa == LaneIsa::scalar || !state.pruning.dont_pruning) return nullptr;
  if (!context.deal_lanes || context.deal_lanes->isa() != isa) {
    context.deal_lanes = DealLanes::make(context.tables, isa);
  }
  return context.deal_lanes.get();
}

// The weapons of the combination side by side (deal_lanes.h); rows are checked in
// the scalar scorer's order, results offered in the weapons' order.
void score_in_lanes(DealLanes& lanes, SearchContext& context, CalcStepData& state, const SetBonuses& bonuses,
                    const std::array<int, 11>& piece_rows, const FixupConditions& conditions) {
  const InternedTables& tables = context.tables;
  for (int i = 0; i < bonuses.row_count; ++i) checked_row(tables, bonuses.rows[i]);
  std::array<int, 11> rows;
  for (int position = 0; position < 11; ++position) {
    rows[position] = piece_rows[position] >= 0 ? piece_rows[position] : tables.neutral_row;
    checked_row(tables, rows[position]);
  }
  lanes.score(context.combination.begin(), rows, {bonuses.rows.data(), static_cast<std::size_t>(bonuses.row_count)},
              conditions);

  CalcData& data = state.calc_data;
  MinHeap& heap = data.minheaps[0];
  HeapQueue& queue = *data.minheap_queues[0];
  const int weapon_count = static_cast<int>(tables.weapons.size());
  for (int j = 0; j < weapon_count; ++j) {
    const double damage = lanes.damage(j);
    if (heap.may_keep(damage)) {
      const double tie_breaker = draw_tie_breaker();
      if (heap.would_keep(damage, tie_breaker)) {
        alignas(16) DealVector v;
        lanes.fixed_vector(j, v.data());
        v[4] = real_additional_damage(v.data());
        heap.add({damage, tie_breaker,
                  make_record(tables, context.combination, context.variants, tables.weapons[j].code, v)});
      }
    }
    heap.add_processed(1);
    hand_over_if_full(heap, queue, tables.batch_policy);
  }
}

}  // namespace

void score_deal_combination(SearchContext& context, CalcStepData& state) {
  const InternedTables& tables = context.tables;
  const InternedCombination& combination = context.combination;
  CalcData& data = state.calc_data;
  if (combination.size() != slot_count)
    throw std::invalid_argument("process_deal needs eleven pieces");
  if (data.minheaps.empty() || data.minheap_queues.empty() || !data.minheap_queues[0]) {
    throw std::invalid_argument("process_deal needs one heap and its queue");
  }

  // 1. set-bonus codes, once per combination; the fix-up conditions with them
  FixupConditions conditions;
  conditions.check_dayouhun_dark_resistance = tables.check_dayouhun_dark_resistance;
  conditions.check_junshen_moving_speed = tables.check_junshen_moving_speed;
  // Facts of the pieces, one look-up each: the 1401 trigger, fix-up bits, rows.
  bool has_1401_trigger = false;
  std::array<int, slot_count> piece_rows{};
  for (int position = 0; position < combination.size(); ++position) {
    const CodeInfo& info = tables.info(combination.at(position));
    has_1401_trigger |= info.triggers_1401;
    conditions.worn |= info.worn_bits;
    piece_rows[position] = info.row;
  }
  const SetBonuses bonuses = collect_set_bonuses(tables, combination, has_1401_trigger, conditions);
  if (DealLanes* lanes = lanes_of(context, state)) {
    score_in_lanes(*lanes, context, state, bonuses, piece_rows, conditions);
    return;
  }

  // The sum over the set-bonus rows comes first in every weapon's sum: shared.
  RunningSum prefix = start_sum(tables.base);
  for (int i = 0; i < bonuses.row_count; ++i) add_row(prefix, tables, bonuses.rows[i]);

  // Rows of the pieces in combination order; steps of 0 (or NaN) keep the value.
  DealRows combo;
  for (int position = 0; position < combination.size(); ++position) {
    const int row = piece_rows[position] >= 0 ? piece_rows[position] : tables.neutral_row;
    combo.rows[position + 1] = checked_row(tables, row).data();
    const SkillStep step = tables.skill_steps[row];
    combo.skill_steps[combo.step_count] = step;
    combo.step_count += step.sign != 0 ? 1 : 0;
  }

  // The chains of the first weapons start before the fix-up plan is worked out, so
  // that their latency overlaps it.
  std::array<double, kWeaponBlock> chains;
  skill_attack_chains(tables, prefix.s, combo, 0, chains);
  const FixupPlan fixups(conditions);

  MinHeap& heap = data.minheaps[0];
  HeapQueue& queue = *data.minheap_queues[0];
  // 2. per weapon: weapon row, then the eleven pieces
  const std::size_t weapon_count = tables.weapons.size();
  for (std::size_t block = 0; block < weapon_count; block += kWeaponBlock) {
    const int block_size = static_cast<int>(std::min(kWeaponBlock, weapon_count - block));
    if (block > 0) skill_attack_chains(tables, prefix.s, combo, block, chains);
    for (int j = 0; j < block_size; ++j) {
      const WeaponInfo& weapon = tables.weapons[block + j];
      combo.rows[0] = checked_row(tables, weapon.row >= 0 ? weapon.row : tables.neutral_row).data();
      alignas(16) DealVector v;
      sum_deal_rows(v.data(), prefix.v.data(), combo, prefix.a, prefix.c);
      v[kSkillAttackPower] = chains[j];
      fixups.apply(v.data());
      const double damage = deal_damage(v.data(), tables.coefficients);
      v[kAdditionalDamage] = real_additional_damage(v.data());

      // The tie-breaker is drawn only for a score that may enter the heap.
      if (heap.may_keep(damage)) {
        const double tie_breaker = draw_tie_breaker();
        if (heap.would_keep(damage, tie_breaker)) {
          heap.add({damage, tie_breaker, make_record(tables, combination, context.variants, weapon.code, v)});
        }
      }
      heap.add_processed(1);
      hand_over_if_full(heap, queue, tables.batch_policy);
    }
  }
}

void process_deal(CalcStepData& state) {
  if (state.runtime.search_context != nullptr) {
    score_deal_combination(*state.runtime.search_context, state);
    return;
  }
  SearchContext context(state);
  score_deal_combination(context, state);
}

void use_deal_scoring(CalcStepData& state) {
  state.operations.process_func = &process_deal;
  state.operations.context_leaf = {&process_deal, &score_deal_combination};
}

}  // namespace velk
