#include "velk_calc/calc_core.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>

#include "velk_calc/deal_fixups.h"
#include "velk_calc/min_heap_with_queue.h"
#include "velk_calc/search_context.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace velk {
namespace {

// v summed elementwise, with skill attack stacked multiplicatively (s) and the
// two maximum entries (a, c) kept apart; the plain sums of 11, 30, 31 are dropped.
struct RunningSum {
  alignas(16) DealVector v;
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

// Rows of the pieces that have one, in combination order.
struct PieceRows {
  std::array<const double*, 11> rows{};
  std::array<SkillStep, 11> skill_steps{};
  int count = 0;
};

// out = ((start + first) + rows[0]) + rows[1] + ..., entry by entry in that order;
// no `first` when it is null. Lane-wise SSE2 additions round exactly like scalar ones.
inline void sum_rows_scalar(double* out, const double* start, const double* first,
                            const PieceRows& pieces) {
  constexpr int kChunk = 8;
  for (int base = 0; base < deal_entry_count; base += kChunk) {
    double acc[kChunk];
    for (int i = 0; i < kChunk; ++i) acc[i] = start[base + i];
    if (first != nullptr) {
      for (int i = 0; i < kChunk; ++i) acc[i] += first[base + i];
    }
    for (int k = 0; k < pieces.count; ++k) {
      for (int i = 0; i < kChunk; ++i) acc[i] += pieces.rows[k][base + i];
    }
    for (int i = 0; i < kChunk; ++i) out[base + i] = acc[i];
  }
}

#if defined(__SSE2__)
bool aligned16(const double* p) { return (reinterpret_cast<std::uintptr_t>(p) & 15) == 0; }

// All pointers 16-byte aligned: sixteen entries at a time in eight registers.
inline void sum_rows_sse2(double* out, const double* start, const double* first,
                          const PieceRows& pieces) {
  constexpr int kChunk = 16;
  for (int base = 0; base < deal_entry_count; base += kChunk) {
    __m128d acc[kChunk / 2];
    for (int i = 0; i < kChunk / 2; ++i) acc[i] = _mm_load_pd(start + base + 2 * i);
    if (first != nullptr) {
      for (int i = 0; i < kChunk / 2; ++i) {
        acc[i] = _mm_add_pd(acc[i], _mm_load_pd(first + base + 2 * i));
      }
    }
    for (int k = 0; k < pieces.count; ++k) {
      const double* row = pieces.rows[k] + base;
      for (int i = 0; i < kChunk / 2; ++i) acc[i] = _mm_add_pd(acc[i], _mm_load_pd(row + 2 * i));
    }
    for (int i = 0; i < kChunk / 2; ++i) _mm_store_pd(out + base + 2 * i, acc[i]);
  }
}
#endif

ResultRecord make_record(const InternedTables& tables, const InternedCombination& combination,
                         const InternedVariants& variants, const std::string& weapon, const DealVector& v) {
  ResultRecord record;
  record.equips.reserve(12);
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

double real_additional_damage(const double* v) { return v[4] + v[5] * (v[9] * 0.0045 + 1.05); }

double deal_damage(const double* v, const DealCoefficients& k) {
  const auto& lv = k.job_lv;
  const auto& p = k.job_pas;
  const double attack_increase = v[30] + v[2];
  const double crit_increase = v[31] + v[3];
  const double additional = real_additional_damage(v);
  const double active = (v[21] + v[22] * lv[0] + v[23] * lv[1] + v[24] * lv[2] + v[25] * lv[3] +
                         v[26] * lv[4] + v[27] * lv[5]) /
                            100 +
                        1;
  const double passive = (100 + v[16] * p[0]) / 100 * (100 + v[17] * p[1]) / 100 *
                         (100 + v[18] * p[2]) / 100 * (100 + v[19] * p[3]) / 100;
  const double damage =
      (attack_increase / 100 + 1) * (crit_increase / 100 + 1) * (additional / 100 + 1) *
      (v[6] / 100 + 1) * (v[7] / 100 + 1) * (v[8] / 100 + 1) * (v[9] * 0.0045 + 1.05) *
      (v[10] / 100 + 1) * (v[11] / 100 + 1) * (v[12] / 100 + 1) * active * passive *
      ((54500 + 3.31 * v[0]) / 54500) * ((4800 + v[1]) / 4800) * (1 + k.cool_on * v[20] / 100);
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

// Weapons whose skill-attack chains run side by side.
constexpr std::size_t kWeaponBlock = 8;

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
  // Facts of the pieces, one look-up each: the 1401 trigger, fix-up bits, rows.
  bool has_1401_trigger = false;
  std::array<int, 11> piece_rows{};
  for (int position = 0; position < combination.size(); ++position) {
    const CodeInfo& info = tables.info(combination.at(position));
    has_1401_trigger |= info.triggers_1401;
    if (info.worn_bit >= 0) conditions.worn.set(info.worn_bit);
    piece_rows[position] = info.row;
  }
  const SetBonuses bonuses = collect_set_bonuses(tables, combination, has_1401_trigger, conditions);

  // The sum over the set-bonus rows comes first in every weapon's sum: shared.
  RunningSum prefix = start_sum(tables.base);
  for (int i = 0; i < bonuses.row_count; ++i) add_row(prefix, tables, bonuses.rows[i]);

  // Rows of the pieces in combination order.
  PieceRows pieces;
  for (int position = 0; position < combination.size(); ++position) {
    const int row = piece_rows[position];
    if (row >= 0) {
      pieces.rows[pieces.count] = checked_row(tables, row).data();
      pieces.skill_steps[pieces.count++] = tables.skill_steps[row];
    }
  }
  // A chain of maxima keeps the first of the largest values, so max(x, m) with m the
  // chain over the pieces alone equals the chain over x and the pieces, even for
  // signed zeros; a NaN inside the pieces would break that, so then chain per weapon.
  bool pieces_max_shared = pieces.count > 0;
  double pieces_a = 0;
  double pieces_c = 0;
  for (int k = 0; k < pieces.count; ++k) {
    const double ra = pieces.rows[k][30];
    const double rc = pieces.rows[k][31];
    pieces_max_shared &= !std::isnan(ra) && !std::isnan(rc);
    pieces_a = k == 0 ? ra : use_max_entry(pieces_a, ra);
    pieces_c = k == 0 ? rc : use_max_entry(pieces_c, rc);
  }
#if defined(__SSE2__)
  bool rows_aligned = true;
  for (int k = 0; k < pieces.count; ++k) rows_aligned &= aligned16(pieces.rows[k]);
#endif

  MinHeap& heap = data.minheaps[0];
  HeapQueue& queue = *data.minheap_queues[0];
  // 2. per weapon: weapon row, then the eleven pieces
  const std::size_t weapon_count = tables.weapons.size();
  for (std::size_t block = 0; block < weapon_count; block += kWeaponBlock) {
    const int block_size = static_cast<int>(std::min(kWeaponBlock, weapon_count - block));
    // s of each weapon: prefix, weapon row, pieces. Each chain is a series of
    // dependent divisions; the weapons' chains run side by side to overlap.
    std::array<double, kWeaponBlock> chains;
    for (int j = 0; j < block_size; ++j) {
      const int row = tables.weapons[block + j].row;
      chains[j] = row >= 0 ? apply_skill_step(prefix.s, tables.skill_steps[row]) : prefix.s;
    }
    for (int k = 0; k < pieces.count; ++k) {
      const SkillStep step = pieces.skill_steps[k];
      for (int j = 0; j < block_size; ++j) chains[j] = apply_skill_step(chains[j], step);
    }

    for (int j = 0; j < block_size; ++j) {
      const WeaponInfo& weapon = tables.weapons[block + j];
      const double* weapon_row = weapon.row >= 0 ? checked_row(tables, weapon.row).data() : nullptr;
      alignas(16) DealVector v;
#if defined(__SSE2__)
      if (rows_aligned && (weapon_row == nullptr || aligned16(weapon_row))) {
        sum_rows_sse2(v.data(), prefix.v.data(), weapon_row, pieces);
      } else {
        sum_rows_scalar(v.data(), prefix.v.data(), weapon_row, pieces);
      }
#else
      sum_rows_scalar(v.data(), prefix.v.data(), weapon_row, pieces);
#endif
      const double s = chains[j];
      double a = prefix.a;
      double c = prefix.c;
      if (weapon_row != nullptr) {
        a = use_max_entry(a, weapon_row[30]);
        c = use_max_entry(c, weapon_row[31]);
      }
      if (pieces_max_shared) {
        a = use_max_entry(a, pieces_a);
        c = use_max_entry(c, pieces_c);
      } else {
        for (int k = 0; k < pieces.count; ++k) {
          a = use_max_entry(a, pieces.rows[k][30]);
          c = use_max_entry(c, pieces.rows[k][31]);
        }
      }
      v[11] = s;
      v[30] = a;
      v[31] = c;
      apply_requirement_fixups(v.data(), conditions);
      const double damage = deal_damage(v.data(), tables.coefficients);
      v[4] = real_additional_damage(v.data());

      const double tie_breaker = draw_tie_breaker();
      if (heap.would_keep(damage, tie_breaker)) {
        heap.add({damage, tie_breaker, make_record(tables, combination, context.variants, weapon.code, v)});
      }
      heap.add_processed(1);
      hand_over_if_full(heap, queue, tables.batch_policy);
    }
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
