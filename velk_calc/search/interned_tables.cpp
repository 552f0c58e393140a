/*
 * Builds the tables in which the search and its scoring use small integer ids and row indexes in
 * place of code strings. build_interned_tables first stores the damage dealer's scoring data, then
 * interns the candidates and the pieces already placed, and last copies the settings. Interning a
 * code for the first time also registers its set, with the bonus rows of that set, and adds the
 * code's own value row. An index of -1 means that there is no such row or bit.
 */
#include "interned_tables.h"

#include "fixup_conditions.h"
#include "equipment.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace velk {
namespace {

constexpr std::string_view kSet141 = "141";
constexpr std::string_view kBonus1401 = "1401";

// The sign goes into the first member and the size into a factor of at least 1: 25 gives {1, 1.25}
// and -25 gives {-1, 1.25}. Zero, also -0.0, gives the default step.
SkillStep skill_step_of(double add) {
  if (add > 0) return {1, add / 100 + 1};
  if (add < 0) return {-1, -add / 100 + 1};
  return {};
}

// Appends a row with its skill-attack step and error text; returns its index.
int push_row(InternedTables& tables, const DealVector& values, std::string error) {
  // The three lists run in parallel, so each row needs one push to each of them; otherwise an
  // index would name different rows.
  tables.rows.push_back(values);
  tables.skill_steps.push_back(skill_step_of(values[index_deal_extra_percent_skill_attack_power]));
  tables.row_errors.push_back(std::move(error));
  return static_cast<int>(tables.rows.size() - 1);
}

int add_row(InternedTables& tables, const std::string& code, const NumberTable& opt_one) {
  auto it = opt_one.find(code);
  if (it == opt_one.end()) return -1;
  const NumberRow& row = it->second;
  // Must come before the copy, which would write past the fixed-size array for a longer row.
  if (row.values.size() != deal_entry_count) {
    throw std::invalid_argument("the opt_one row of " + code + " needs 32 entries");
  }
  DealVector values{};
  std::copy(row.values.begin(), row.values.end(), values.begin());
  std::string error;
  try {
    // Called only for its exception. A bad row doesn't stop the build: its values are stored along
    // with the error text.
    row.checked_values();
  } catch (const GameDataError& e) {
    error = e.what();
  }
  return push_row(tables, values, std::move(error));
}

int set_id_of(InternedTables& tables, const std::string& set_index, const NumberTable& opt_one) {
  // The new id is the index that the set gets when it is pushed below, so nothing in between may
  // add to tables.sets.
  auto [it, inserted] = tables.set_ids.try_emplace(set_index, static_cast<int>(tables.sets.size()));
  if (!inserted) return it->second;
  SetInfo set;
  set.set_index = set_index;
  for (int count = 0; count < slot_count + 1; ++count) {
    set.bonus_row[count] = -1;
    set.bonus_set_bit[count] = -1;
    if (count < 2) continue;
    // A set's bonus code is its index followed by the step: set "131" at step 1 gives "1311",
    // which is bit 0 of fixup_set_codes. Counts below 2 have no bonus and keep -1.
    const std::string bonus_code = set_index + std::to_string(set_step(count));
    set.bonus_row[count] = add_row(tables, bonus_code, opt_one);
    set.bonus_set_bit[count] = fixup_set_bit(bonus_code).value_or(-1);
  }
  tables.sets.push_back(std::move(set));
  if (set_index == kSet141) tables.set_141 = it->second;
  return it->second;
}

// Keeps the order and any duplicates, so position n in the result belongs to position n in the
// list.
template <class Codes>
std::vector<CodeId> intern_all(InternedTables& tables, const Codes& codes, const NumberTable& opt_one) {
  std::vector<CodeId> ids;
  for (const std::string& code : codes) ids.push_back(tables.intern(code, opt_one));
  return ids;
}

// Candidate lists may be shorter than 11 (a state built only for scoring);
// the search itself checks their length.
void intern_candidates(InternedTables& tables, const CalcStepData& state) {
  const NumberTable& opt_one = state.calc_data.deal.opt_one;
  auto slot_count_of = [](std::size_t size) {
    return std::min<int>(static_cast<int>(size), slot_count);
  };
  for (int slot = 0; slot < slot_count_of(state.candidates.items.size()); ++slot) {
    tables.items[slot] = intern_all(tables, state.candidates.items[slot], opt_one);
  }
  for (int slot = 0; slot < slot_count_of(state.candidates.not_select_items.size()); ++slot) {
    tables.not_select_items[slot] = intern_all(tables, state.candidates.not_select_items[slot], opt_one);
  }
  // std::set iterates in ascending text order.
  for (int slot = 0; slot < slot_count_of(state.candidates.transfer_slots_equips.size()); ++slot) {
    tables.transfer_items[slot] = intern_all(tables, state.candidates.transfer_slots_equips[slot], opt_one);
  }
  // Slots past the end of a short list keep -1 and can't be mistaken for id 0.
  tables.work_uniforms.fill(-1);
  for (int slot = 0; slot < slot_count_of(state.candidates.work_uniforms_items.size()); ++slot) {
    tables.work_uniforms[slot] = tables.intern(state.candidates.work_uniforms_items[slot], opt_one);
  }
  const CalcData& data = state.calc_data;
  // The ids are dropped here; the calls make sure that pieces already placed have one even if no
  // candidate list names them.
  for (const std::string& code : data.selected_combination) tables.intern(code, opt_one);
  if (data.baibianguai) tables.intern(*data.baibianguai, opt_one);
  for (const std::string& code : data.upgrade_work_uniforms) tables.intern(code, opt_one);
  for (const std::string& code : data.transfered_equips) tables.intern(code, opt_one);
}

void fill_deal_scoring(InternedTables& tables, const CalcStepData& state) {
  const CalcData& data = state.calc_data;
  tables.is_deal = data.job_kind == JobKind::deal;
  if (!tables.is_deal) return;
  if (data.deal.base_array_with_deal_bonus_attributes.size() != deal_entry_count) {
    throw std::invalid_argument("the damage-dealer base vector needs 32 entries");
  }
  std::copy(data.deal.base_array_with_deal_bonus_attributes.begin(),
            data.deal.base_array_with_deal_bonus_attributes.end(), tables.base.begin());
  DealVector neutral;
  // Adding -0.0 leaves every number as it is, even -0.0 itself, which +0.0 would turn into +0.0.
  // The two entries set to NaN make every ordered comparison with them false.
  neutral.fill(-0.0);
  neutral[index_deal_increase_percent_attack_damage] =
      neutral[index_deal_increase_percent_crit_damage] = std::numeric_limits<double>::quiet_NaN();
  tables.neutral_row = push_row(tables, neutral, {});
  for (const std::string& weapon : data.weapon_indexs) {
    // A weapon without an opt_one row stays in the list with row -1, so the order of weapon_indexs
    // is kept.
    tables.weapons.push_back({weapon, add_row(tables, weapon, data.deal.opt_one)});
  }
  tables.row_1401 = add_row(tables, std::string(kBonus1401), data.deal.opt_one);
  tables.coefficients.job_lv = {data.deal.job_lv1, data.deal.job_lv2, data.deal.job_lv3,
                                data.deal.job_lv4, data.deal.job_lv5, data.deal.job_lv6};
  tables.coefficients.job_pas = {data.deal.job_pas0, data.deal.job_pas1, data.deal.job_pas2,
                                 data.deal.job_pas3};
  tables.coefficients.cool_on = data.deal.cool_on;
  tables.coefficients.ele_skill = data.deal.ele_skill;
}

}  // namespace

// A known code returns at once, so opt_one matters only the first time a code is seen.
CodeId InternedTables::intern(const std::string& code, const NumberTable& opt_one) {
  if (auto it = ids.find(code); it != ids.end()) return it->second;
  // Without this check the cast below could wrap and give two codes the same id.
  if (codes.size() > std::numeric_limits<CodeId>::max()) throw std::length_error("too many codes");
  CodeInfo info;
  info.code = code;
  // Codes under four characters skip get_set_name and all fall into set "1".
  const std::string set_index = "1" + (code.size() >= 4 ? get_set_name(code) : std::string());
  info.set_id = set_id_of(*this, set_index, opt_one);
  info.god = !code.empty() && is_god(code);
  info.counts_for_set = !is_in_not_set_list(set_index);
  info.row = add_row(*this, code, opt_one);
  if (auto bit = fixup_worn_bit(code)) info.worn_bits.set(*bit);
  info.triggers_1401 = code == "21390340" || code == "31390540";
  // Taken before the push, so that an id is the code's index in `codes`.
  const CodeId id = static_cast<CodeId>(codes.size());
  codes.push_back(std::move(info));
  ids.emplace(code, id);
  return id;
}

BatchPolicy batch_policy_of(const DataTransferConfig& data_transfer) {
  // Filled by position, so the order must follow the members of BatchPolicy.
  return {data_transfer.batch_size, data_transfer.batch_stage_double_upper_bound,
          data_transfer.batch_linear_increase_size, data_transfer.expected_qsize};
}

InternedTables build_interned_tables(const CalcStepData& state) {
  InternedTables tables;
  fill_deal_scoring(tables, state);
  intern_candidates(tables, state);
  // Read once: a later change to state.settings doesn't reach tables already built.
  tables.check_dayouhun_dark_resistance = state.settings.check_dayouhun_dark_resistance;
  tables.check_junshen_moving_speed = state.settings.check_junshen_moving_speed;
  tables.batch_policy = batch_policy_of(state.settings.data_transfer);
  return tables;
}

}  // namespace velk
