/*
 * Supplies the hand-made job table, derives the weapon list from the weapon types those jobs name,
 * and computes the buffer skill values from a growth formula. Jobs must be made first, since their
 * joined type strings decide which weapons exist and in what order. Weapon stats are drawn from
 * the caller's random generator; jobs and skill rows are fixed.
 */
#include "tools/demo/jobs_and_weapons.h"

#include <fmt/format.h>

#include <map>
#include <set>
#include <string>
#include <string_view>

#include "const.h"

namespace velk::demo {

namespace {

// Types are separated by "|" and are split again in make_weapon_rows; each type also becomes the
// first part of its weapons' names.
constexpr std::string_view kSwordTypes = "短剑|太刀|钝器|巨剑|光剑";
constexpr std::string_view kFighterTypes = "手套|臂铠|爪|拳套|东方棍";
constexpr std::string_view kLanceTypes = "长枪|战戟|光枪|暗矛";
constexpr std::string_view kMageTypes = "魔杖|法杖|棍棒|矛|扫把";
constexpr std::string_view kPriestTypes = "十字架|念珠|图腾|镰刀|战斧";
// Weapon types every job may use.
constexpr std::string_view kSharedTypes[] = {"夜雨黑瞳武器", "原初之梦武器（输出改5/奶系改3）"};

constexpr std::string_view kWeaponWords[] = {"赤霄断流", "霜刃残月", "青锋引雷", "玄铁镇岳", "流光逐影",
                                             "苍穹裂空", "鸣沙照夜", "星陨之誓", "烬火余温", "长风破浪"};

// For "A|B" it takes "A" from 0, moves start to 2, finds no further bar and takes "B" up to the
// end; start is then 4 and the loop stops. Because of the <= test, empty input or a trailing bar
// yields an empty type.
std::vector<std::string> split_types(std::string_view joined) {
  std::vector<std::string> types;
  size_t start = 0;
  while (start <= joined.size()) {
    size_t bar = joined.find('|', start);
    if (bar == std::string_view::npos) bar = joined.size();
    types.emplace_back(joined.substr(start, bar - start));
    start = bar + 1;
  }
  return types;
}

// Only the 20 s values are given; the 60 s values are scaled from them. With 1.8, 1.2, 2.6, 1.5,
// 3.2, 2.4 the result is 2.52, 1.2, 3.12, 1.5, 2.24, 1.44: entries 1 and 3 stay the same.
DemoJob dealer(std::string name, std::string_view types, int ele_skill, std::array<double, 4> passives,
               std::array<double, 6> active_20s) {
  std::array<double, 6> active_60s = active_20s;
  // a longer fight leans on the low-level skills, a short one on awakenings
  active_60s[0] *= 1.4;
  active_60s[2] *= 1.2;
  active_60s[4] *= 0.7;
  active_60s[5] *= 0.6;
  return {std::move(name), std::string(types), ele_skill, passives, active_20s, active_60s, false};
}

// Buffers carry neutral passives of 1 and zero damage shares; the closing true marks them as
// buffers.
DemoJob buffer(std::string name, std::string_view types) {
  return {std::move(name), std::string(types), 0, {1, 1, 1, 1}, {}, {}, true};
}

}  // namespace

std::vector<DemoJob> make_jobs() {
  return {
      dealer("极诣·剑魂", kSwordTypes, 0, {2.5, 3.0, 4.0, 2.0}, {1.8, 1.2, 2.6, 1.5, 3.2, 2.4}),
      dealer("极诣·鬼泣", kSwordTypes, 40, {2.0, 3.5, 3.5, 2.5}, {1.5, 1.4, 2.2, 1.8, 3.0, 2.8}),
      dealer("极诣·狂战士", kSwordTypes, 0, {3.0, 2.5, 4.5, 2.0}, {2.0, 1.0, 2.8, 1.2, 3.4, 2.0}),
      dealer("归元·气功师", kFighterTypes, 30, {2.2, 3.2, 3.8, 2.2}, {1.6, 1.3, 2.4, 1.6, 3.1, 2.6}),
      dealer("铁血统帅", kLanceTypes, 0, {2.8, 2.8, 4.2, 1.8}, {1.9, 1.1, 2.5, 1.4, 3.3, 2.2}),
      dealer("星辰·元素师", kMageTypes, 50, {2.4, 3.4, 3.6, 2.4}, {1.4, 1.5, 2.3, 1.9, 2.9, 2.9}),
      buffer("(奶系)神思者", kPriestTypes),
      buffer("(奶系)炽天使", kPriestTypes),
      buffer("(奶系)冥月女神", kMageTypes),
  };
}

std::vector<CatalogRow> make_weapon_rows(const std::vector<DemoJob>& jobs, DemoRandom& random) {
  std::vector<std::string> types;
  std::set<std::string> seen;
  // Jobs overlap in their types, so each type is kept once, in order of first use. The current
  // jobs give 24 types.
  for (const auto& job : jobs)
    for (auto& type : split_types(job.weapon_types))
      if (seen.insert(type).second) types.push_back(type);
  std::vector<std::string> weapon_types;
  for (size_t i = 0; i < types.size(); ++i) {
    weapon_types.push_back(types[i]);
    // Every second type is doubled: 24 + 12 = 36 entries, and the two shared types add four, so
    // the codes run from 111001 to 111040.
    if (i % 2 == 0) weapon_types.push_back(types[i]);  // popular types get a second weapon
  }
  for (auto shared : kSharedTypes) weapon_types.insert(weapon_types.end(), 2, std::string(shared));

  std::vector<CatalogRow> rows;
  std::map<std::string, int> per_type;
  for (size_t i = 0; i < weapon_types.size(); ++i) {
    const std::string& type = weapon_types[i];
    // Counts earlier weapons of this type: 0 for the first, 1 for the second.
    int variant = per_type[type]++;
    CatalogRow row;
    row.code = fmt::format("111{:03d}", i + 1);
    // Two neighbouring weapons of one type get different words: entry 0 uses word 0, entry 1 uses
    // (3 + 1) % 10 = 4. The suffix below marks the second one as well.
    row.name = type + "-" + std::string(kWeaponWords[(i * 3 + static_cast<size_t>(variant)) % std::size(kWeaponWords)]);
    if (variant > 0) row.name += "·改";
    row.deal[index_deal_strength_and_intelligence] = random.integer(80, 160);
    row.deal[index_deal_physical_magical_independent_attack_power] = random.integer(1000, 1250);
    row.deal[index_deal_extra_percent_attack_damage] = random.integer(0, 20);
    row.deal[index_deal_extra_percent_skill_attack_power] = random.integer(5, 18);
    row.deal[index_deal_extra_percent_final_damage] = random.integer(0, 12);
    row.deal[index_deal_extra_active_skill_lv_1_45] = random.integer(0, 2);
    row.buf[index_buf_physical_and_mental_strength] = random.integer(80, 160);
    row.buf[index_buf_intelligence] = random.integer(80, 160);
    row.buf[index_buf_bless_lv30] = random.integer(1, 3);
    row.buf[index_buf_taiyang_lv50] = random.integer(0, 2);
    rows.push_back(std::move(row));
  }
  return rows;
}

std::vector<SkillLevelRow> make_skill_rows() {
  // base value and growth per level of each row
  static const std::map<std::string, std::pair<double, double>, std::less<>> growth = {
      {"hol_b_stat", {60, 25}}, {"hol_b_atta", {30, 12}}, {"hol_pas0_1", {10, 18}},
      {"hol_pas1", {20, 12}},   {"hol_act2", {50, 9}},    {"se_b_stat", {70, 24}},
      {"se_b_atta", {32, 11}},  {"se_pas1", {25, 14}},    {"se_pas2", {60, 10}},
      {"c_stat", {100, 40}},    {"pas3", {80, 20}},       {"hol_pas1_out", {30, 10}},
      {"pas0", {0, 15}}};
  std::vector<SkillLevelRow> rows;
  for (const auto& [name, max_level] : max_skill_level_map()) {
    // at() throws for a key without a growth entry, so a new key in max_skill_level_map needs one
    // here too.
    auto [base, step] = growth.at(name);
    SkillLevelRow row{name, {}};
    // Levels start at 1, so values[0] belongs to level 1. The sum is cut to a whole number:
    // "hol_b_stat" at level 3 is 60 + 75 + 2.7 = 137.7, stored as 137.
    for (int level = 1; level <= max_level; ++level)
      row.values.push_back(static_cast<double>(static_cast<long long>(base + step * level + 0.3 * level * level)));
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace velk::demo
