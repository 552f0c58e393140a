// The fast form of a calculation's tables: every code that a combination may hold
// is interned to a small integer when the search starts, with its slot facts, set,
// game data row and fix-up bit decided once. Rows live in one contiguous array.
//
// Built from a search state by build_interned_tables(); immutable afterwards and
// used by one thread. Throws std::invalid_argument when a damage dealer's base
// vector or one of its rows doesn't have 32 entries.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "data_struct.h"
#include "fixup_conditions.h"

namespace velk {

using CodeId = std::uint16_t;
using DealVector = std::array<double, deal_entry_count>;

struct CodeInfo {
  std::string code;
  int set_id = 0;  // set index "1" + set code
  bool god = false;
  bool counts_for_set = false;  // set index outside not_set_list
  int row = -1;                 // row of opt_one, -1 when the code has none
  FixupConditions::WornBits worn_bits;  // its fix-up bit; none when no rule names the code
  bool triggers_1401 = false;   // "21390340" or "31390540"
};

struct SetInfo {
  std::string set_index;
  // Per piece count: the row and the fix-up bit of the set-bonus code
  // (set index + active steps); -1 when there is none.
  std::array<int, slot_count + 1> bonus_row{};
  std::array<int, slot_count + 1> bonus_set_bit{};
};

// Job numbers of the damage formula.
struct DealCoefficients {
  std::array<double, 6> job_lv{};   // job_lv1 ... job_lv6
  std::array<double, 4> job_pas{};  // job_pas0 ... job_pas3
  int cool_on = 0;
  int ele_skill = 0;
};

struct WeaponInfo {
  std::string code;
  int row = -1;
};

// Entry 11 of a row as a step of the skill-attack chain (multiply_entry), with its
// factor add / 100 + 1 (or -add / 100 + 1 for a negative add) computed once.
struct SkillStep {
  int sign = 0;  // +1 multiplies, -1 divides, 0 (a zero or NaN add) keeps the value
  double factor = 1.0;
};

// multiply_entry(old, add) for the step of `add`, to the last bit.
inline double apply_skill_step(double old, const SkillStep& step) {
  if (step.sign > 0) return (old / 100 + 1) * step.factor * 100 - 100;
  if (step.sign < 0) return (old / 100 + 1) / step.factor * 100 - 100;
  return old;
}

struct InternedTables {
  std::vector<CodeInfo> codes;
  std::unordered_map<std::string, CodeId> ids;
  std::vector<SetInfo> sets;
  std::unordered_map<std::string, int> set_ids;
  int set_141 = -1;
  int row_1401 = -1;

  std::vector<DealVector> rows;
  // A damage dealer's row that changes nothing: -0 adds to every value without a
  // change, a NaN never wins a maximum, and its skill-attack step is 0. Pieces and
  // weapons without a row use it, so that every combination sums twelve rows.
  int neutral_row = -1;
  std::vector<SkillStep> skill_steps;  // per row, of its entry 11
  // Per row: empty, or the error text of a cell that holds no number, raised
  // as GameDataError when the row is summed.
  std::vector<std::string> row_errors;

  // Candidates per search position, as ids. Transfer candidates are in ascending
  // order of their code text.
  std::array<std::vector<CodeId>, slot_count> items;
  std::array<std::vector<CodeId>, slot_count> not_select_items;
  std::array<std::vector<CodeId>, slot_count> transfer_items;
  std::array<int, slot_count> work_uniforms{};  // id, or -1 when the state has none

  // Damage-dealer scoring
  bool is_deal = false;
  DealVector base{};
  std::vector<WeaponInfo> weapons;
  DealCoefficients coefficients;
  bool check_dayouhun_dark_resistance = true;
  bool check_junshen_moving_speed = true;
  BatchPolicy batch_policy;

  // Id of a code, interning it when new.
  CodeId intern(const std::string& code, const NumberTable& opt_one);
  const CodeInfo& info(CodeId id) const { return codes[id]; }
  const std::string& code(CodeId id) const { return codes[id].code; }
};

InternedTables build_interned_tables(const CalcStepData& state);

BatchPolicy batch_policy_of(const DataTransferConfig& data_transfer);

}  // namespace velk
