// Attribute vectors: the damage-dealer layout (32 entries) and the buffer layout
// (28 entries), their index constants, log labels and the rule by which each
// entry combines stacked bonuses, plus the entry-name vocabulary of the settings
// files and the maximum skill levels of buffer scoring.
//
// Every table is constant: the arrays are constant-initialised, the maps are
// built on first use (thread-safe) and never changed, so all of them may be read
// from any thread. Functions are pure.
#pragma once

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "expression.h"

namespace velk {

enum class JobKind { deal, buf };

// "deal" / "buf".
std::string_view job_kind_name(JobKind kind);
// Inverse of job_kind_name; nullopt for any other text.
std::optional<JobKind> parse_job_kind(std::string_view text);

// One value per attribute entry; index i holds the entry whose constant is i.
using BaseArray = std::vector<double>;

// Damage-dealer layout.
inline constexpr int index_deal_strength_and_intelligence = 0;
inline constexpr int index_deal_physical_magical_independent_attack_power = 1;
inline constexpr int index_deal_extra_percent_attack_damage = 2;
inline constexpr int index_deal_extra_percent_crit_damage = 3;
inline constexpr int index_deal_extra_percent_addtional_damage = 4;
inline constexpr int index_deal_extra_percent_elemental_damage = 5;
inline constexpr int index_deal_extra_percent_final_damage = 6;
inline constexpr int index_deal_extra_percent_physical_magical_independent_attack_power = 7;
inline constexpr int index_deal_extra_percent_strength_and_intelligence = 8;
inline constexpr int index_deal_extra_all_element_strength = 9;
inline constexpr int index_deal_extra_percent_continued_damage = 10;
inline constexpr int index_deal_extra_percent_skill_attack_power = 11;
inline constexpr int index_deal_extra_percent_special_effect = 12;
inline constexpr int index_deal_extra_percent_attack_speed = 13;
inline constexpr int index_deal_extra_percent_magic_physical_crit_rate = 14;
inline constexpr int index_deal_extra_active_skill_effect = 15;
inline constexpr int index_deal_extra_passive_transfer_skill = 16;
inline constexpr int index_deal_extra_passive_first_awaken_skill = 17;
inline constexpr int index_deal_extra_passive_second_awaken_skill = 18;
inline constexpr int index_deal_extra_passive_third_awaken_skill = 19;
inline constexpr int index_deal_cool_correction = 20;
inline constexpr int index_deal_extra_active_second_awaken_skill = 21;
inline constexpr int index_deal_extra_active_skill_lv_1_45 = 22;
inline constexpr int index_deal_extra_active_skill_lv_50 = 23;
inline constexpr int index_deal_extra_active_skill_lv_60_80 = 24;
inline constexpr int index_deal_extra_active_skill_lv_85 = 25;
inline constexpr int index_deal_extra_active_skill_lv_95 = 26;
inline constexpr int index_deal_extra_active_skill_lv_100 = 27;
inline constexpr int index_deal_extra_dark_resistance = 28;
inline constexpr int index_deal_extra_percent_moving_speed = 29;
inline constexpr int index_deal_increase_percent_attack_damage = 30;
inline constexpr int index_deal_increase_percent_crit_damage = 31;

// Buffer layout.
inline constexpr int index_buf_physical_and_mental_strength = 0;
inline constexpr int index_buf_intelligence = 1;
inline constexpr int index_buf_bless_extra_percent_strength_and_intelligence = 2;
inline constexpr int index_buf_bless_extra_percent_physical_attack_power = 3;
inline constexpr int index_buf_bless_extra_percent_magical_attack_power = 4;
inline constexpr int index_buf_bless_extra_percent_independent_attack_power = 5;
inline constexpr int index_buf_taiyang_extra_strength_and_intelligence = 6;
inline constexpr int index_buf_taiyang_extra_percent_strength_and_intelligence = 7;
inline constexpr int index_buf_bless_lv30 = 8;
inline constexpr int index_buf_taiyang_lv50 = 9;
inline constexpr int index_buf_amplification = 10;
inline constexpr int index_buf_job_passive_lv15 = 11;
inline constexpr int index_buf_naiba_protect_badge_lv25 = 12;
inline constexpr int index_buf_first_awaken_passive_lv48 = 13;
inline constexpr int index_buf_second_awaken_passive_lv75 = 14;
inline constexpr int index_buf_second_awaken_lv85 = 15;
inline constexpr int index_buf_third_awaken_passive_lv95 = 16;
inline constexpr int index_buf_belief_halo = 17;
inline constexpr int index_buf_piety_halo_or_girs_love = 18;
inline constexpr int index_buf_hymn_cool = 19;
inline constexpr int index_buf_wisteria_whip_cool = 20;
inline constexpr int index_buf_fixup_bless_intelligence = 21;
inline constexpr int index_buf_fixup_bless_physical_and_mental_strength = 22;
inline constexpr int index_buf_fixup_bless_skill_lv = 23;
inline constexpr int index_buf_bless_extra_strength_and_intelligence = 24;
inline constexpr int index_buf_bless_extra_physical_attack_power = 25;
inline constexpr int index_buf_bless_extra_magical_attack_power = 26;
inline constexpr int index_buf_bless_extra_independent_attack_power = 27;

inline constexpr int deal_entry_count = 32;
inline constexpr int buf_entry_count = 28;

// Log labels, indexed by entry.
extern const std::array<std::string_view, deal_entry_count> deal_entry_index_to_name;
extern const std::array<std::string_view, buf_entry_count> buf_entry_index_to_name;

// Entries that stack multiplicatively (multiply_entry) or keep the maximum
// (use_max_entry); every other entry adds.
inline constexpr std::array<int, 1> deal_multiply_entry_indexes = {
    index_deal_extra_percent_skill_attack_power};
inline constexpr std::array<int, 5> buf_multiply_entry_indexes = {
    index_buf_bless_extra_percent_strength_and_intelligence,
    index_buf_bless_extra_percent_physical_attack_power,
    index_buf_bless_extra_percent_magical_attack_power,
    index_buf_bless_extra_percent_independent_attack_power,
    index_buf_taiyang_extra_percent_strength_and_intelligence};
inline constexpr std::array<int, 2> deal_use_max_entry_indexes = {
    index_deal_increase_percent_attack_damage, index_deal_increase_percent_crit_damage};

enum class EntryCombination { add, multiply, maximum };

// Class of entry `index` in the layout of `kind` (add for unknown indexes).
EntryCombination entry_combination(JobKind kind, int index);

// Stacks two percentages: (old/100+1)*(add/100+1)*100-100 for add > 0,
// (old/100+1)/(-add/100+1)*100-100 for add < 0 (withdraws a bonus), old for 0.
inline double multiply_entry(double old, double add) {
  if (add > 0) return (old / 100 + 1) * (add / 100 + 1) * 100 - 100;
  if (add < 0) return (old / 100 + 1) / (-add / 100 + 1) * 100 - 100;
  return old;
}

// max(old, add).
inline double use_max_entry(double old, double add) { return std::max(old, add); }

// Merges `value` into vector[index] by the entry's class for `kind`.
// Throws std::out_of_range when index is outside the vector.
void merge_entry(JobKind kind, BaseArray& vector, int index, double value);

// Number of entries of the layout (32 or 28).
int base_array_size(JobKind kind);

// A vector of the layout, all zeros (no bonus).
BaseArray make_base_array(JobKind kind);

struct BaseArrayLayout {
  int index_begin = 0;
  int index_end = 0;  // inclusive
  std::span<const std::string_view> index_to_name_dict;
};

const BaseArrayLayout& base_array_layout(JobKind kind);

// The layouts keyed by "deal" and "buf".
const std::map<std::string, BaseArrayLayout, std::less<>>&
job_to_base_array_index_range_and_index_to_name_dict();

// One settings entry name and the indexes it writes per job kind; an empty
// list means the entry does not apply to that kind.
struct EntryNameIndexes {
  std::string_view name;
  std::vector<int> deal;
  std::vector<int> buf;

  const std::vector<int>& for_kind(JobKind kind) const;
};

// The 50 entry names in their fixed order.
const std::vector<EntryNameIndexes>& entry_name_to_indexes();

// Row of `name`, or nullptr for an unknown name.
const EntryNameIndexes* find_entry_name_indexes(std::string_view name);

// Chinese log label of every entry name.
const std::map<std::string_view, std::string_view, std::less<>>& entry_name_to_name();

// Maximum level per row of the buffer skill-level sheet.
const std::map<std::string, int, std::less<>>& max_skill_level_map();

// Every index constant name with its value, for expressions that name entries.
const ExpressionNames& index_constant_values();

}  // namespace velk
