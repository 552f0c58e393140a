// Short names of the attribute-vector entries for the scoring formulas, each
// the index constant of const.h that it stands for. Bring one set into scope
// with `using namespace deal_entries;` (or buf_entries) inside a function or an
// unnamed namespace.
#pragma once

#include "const.h"

namespace velk::deal_entries {

// Each constant is a position in a vector, not a value. The constants of both namespaces are plain
// ints, so the compiler doesn't notice a deal index used on a buf vector.
inline constexpr int kStrengthInt = index_deal_strength_and_intelligence;
inline constexpr int kAttackPower = index_deal_physical_magical_independent_attack_power;
// The row sum adds this entry up over the rows, whereas kIncreaseAttackDamage below keeps a
// maximum. Taking one for the other compiles, but mixes a total with a largest single value.
inline constexpr int kAttackDamage = index_deal_extra_percent_attack_damage;
// Summed too, and just as distinct from kIncreaseCritDamage.
inline constexpr int kCritDamage = index_deal_extra_percent_crit_damage;
inline constexpr int kAdditionalDamage = index_deal_extra_percent_addtional_damage;
inline constexpr int kElementalDamage = index_deal_extra_percent_elemental_damage;
inline constexpr int kFinalDamage = index_deal_extra_percent_final_damage;
// The percent counterpart of kAttackPower has an entry of its own; kPercentStrengthInt and
// kStrengthInt are split the same way.
inline constexpr int kPercentAttackPower = index_deal_extra_percent_physical_magical_independent_attack_power;
inline constexpr int kPercentStrengthInt = index_deal_extra_percent_strength_and_intelligence;
inline constexpr int kAllElement = index_deal_extra_all_element_strength;
inline constexpr int kContinuedDamage = index_deal_extra_percent_continued_damage;
inline constexpr int kSkillAttackPower = index_deal_extra_percent_skill_attack_power;
inline constexpr int kSpecialEffect = index_deal_extra_percent_special_effect;
inline constexpr int kAttackSpeed = index_deal_extra_percent_attack_speed;
inline constexpr int kCritRate = index_deal_extra_percent_magic_physical_crit_rate;
inline constexpr int kActiveSkill = index_deal_extra_active_skill_effect;
inline constexpr int kTransferPassive = index_deal_extra_passive_transfer_skill;
// buf_entries has this name too, as it has those of the second and third awakening passives, but
// for other index constants. Where using-directives bring in both namespaces, the bare name is
// ambiguous and doesn't compile; qualify it there.
inline constexpr int kFirstAwakenPassive = index_deal_extra_passive_first_awaken_skill;
inline constexpr int kSecondAwakenPassive = index_deal_extra_passive_second_awaken_skill;
inline constexpr int kThirdAwakenPassive = index_deal_extra_passive_third_awaken_skill;
inline constexpr int kCool = index_deal_cool_correction;
inline constexpr int kSecondAwakenActive = index_deal_extra_active_second_awaken_skill;
inline constexpr int kLv1To45 = index_deal_extra_active_skill_lv_1_45;
inline constexpr int kLv50 = index_deal_extra_active_skill_lv_50;
inline constexpr int kLv60To80 = index_deal_extra_active_skill_lv_60_80;
inline constexpr int kLv85 = index_deal_extra_active_skill_lv_85;
inline constexpr int kLv95 = index_deal_extra_active_skill_lv_95;
inline constexpr int kLv100 = index_deal_extra_active_skill_lv_100;
inline constexpr int kDarkResistance = index_deal_extra_dark_resistance;
inline constexpr int kMovingSpeed = index_deal_extra_percent_moving_speed;
// This entry and the next are not summed: the row sum keeps the largest of a given first value and
// the rows' values. From 0, with rows of 10, 15 and 10, the entry ends as 15 and not 35.
inline constexpr int kIncreaseAttackDamage = index_deal_increase_percent_attack_damage;
// Has to directly follow kIncreaseAttackDamage in const.h, because the SSE2 row sum loads the two
// as one pair. A static_assert there stops the build otherwise.
inline constexpr int kIncreaseCritDamage = index_deal_increase_percent_crit_damage;

}  // namespace velk::deal_entries

namespace velk::buf_entries {

inline constexpr int kPhysicalMentalStrength = index_buf_physical_and_mental_strength;
inline constexpr int kIntelligence = index_buf_intelligence;
// The four bless entries with Percent in their names have counterparts without it at the end of
// this list, so check which one a formula needs.
inline constexpr int kBlessPercentStat = index_buf_bless_extra_percent_strength_and_intelligence;
inline constexpr int kBlessPercentPhysical = index_buf_bless_extra_percent_physical_attack_power;
inline constexpr int kBlessPercentMagical = index_buf_bless_extra_percent_magical_attack_power;
inline constexpr int kBlessPercentIndependent = index_buf_bless_extra_percent_independent_attack_power;
inline constexpr int kTaiyangStat = index_buf_taiyang_extra_strength_and_intelligence;
inline constexpr int kTaiyangPercentStat = index_buf_taiyang_extra_percent_strength_and_intelligence;
inline constexpr int kBlessLevel = index_buf_bless_lv30;
inline constexpr int kTaiyangLevel = index_buf_taiyang_lv50;
inline constexpr int kAmplification = index_buf_amplification;
inline constexpr int kJobPassive = index_buf_job_passive_lv15;
inline constexpr int kNaibaBadge = index_buf_naiba_protect_badge_lv25;
inline constexpr int kFirstAwakenPassive = index_buf_first_awaken_passive_lv48;
inline constexpr int kSecondAwakenPassive = index_buf_second_awaken_passive_lv75;
inline constexpr int kSecondAwaken = index_buf_second_awaken_lv85;
inline constexpr int kThirdAwakenPassive = index_buf_third_awaken_passive_lv95;
inline constexpr int kBeliefHalo = index_buf_belief_halo;
// One entry stands for either of two skills; the index alone doesn't tell which.
inline constexpr int kPietyHaloOrGirlsLove = index_buf_piety_halo_or_girs_love;
inline constexpr int kBlessStat = index_buf_bless_extra_strength_and_intelligence;
inline constexpr int kBlessPhysical = index_buf_bless_extra_physical_attack_power;
inline constexpr int kBlessMagical = index_buf_bless_extra_magical_attack_power;
inline constexpr int kBlessIndependent = index_buf_bless_extra_independent_attack_power;

}  // namespace velk::buf_entries
