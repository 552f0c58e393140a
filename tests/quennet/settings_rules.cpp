/*
 * Loads a settings file as YAML and goes down from the list to its items and their entries,
 * stopping at the first broken rule. The exported function checks the shape of the document and
 * turns load errors into text, while a helper checks one entry against the fixed vocabulary and
 * tries its value as a number. Both report success as an empty string, so the helper's message can
 * be passed up unchanged.
 */
#include "settings_rules.h"

#include <yaml-cpp/yaml.h>

#include <set>

namespace velk::quennet::testing {
namespace {

const std::set<std::string> vocabulary{
    "physical_magical_independent_attack_power", "strength_and_intelligence",
    "physical_and_mental_strength", "extra_percent_attack_speed", "extra_all_element_strength",
    "extra_percent_magic_physical_crit_rate", "extra_percent_addtional_damage",
    "extra_percent_strength_and_intelligence", "strength_and_intelligence_when_attack",
    "extra_percent_crit_damage", "extra_percent_final_damage", "extra_all_job_all_skill_lv_1_50",
    "extra_all_job_all_level_1_50_skill", "cool_correction", "reduce_percent_cool",
    "creature_increase_owner_attack_power", "extra_all_job_all_active_skill_lv_1_50",
    "extra_all_job_all_active_skill_lv_1_30", "extra_bless_skill", "extra_taiyang_skill",
    "extra_percent_bless_strength_and_intelligence", "extra_deal_passive_transfer_skill",
    "extra_deal_passive_second_awaken_skill", "other_rate_like_extra_percent_skill_attack_power",
    "extra_all_job_all_skill_lv_15_20", "extra_all_job_all_skill_lv_20_25",
    "extra_all_job_all_skill_lv_25_30", "extra_all_job_all_skill_lv_20_30",
    "extra_all_job_all_skill_lv_30_35", "extra_all_job_all_skill_lv_20_30_in_buff_dress_up",
    "extra_all_job_all_skill_lv_25_30_in_buff_dress_up",
    "extra_all_job_all_skill_lv_30_35_in_buff_dress_up", "extra_percent_attack_damage",
    "fixup_bless_intelligence", "fixup_bless_physical_and_mental_strength", "fixup_bless_skill_lv",
    "extra_bless_strength_and_intelligence", "extra_bless_percent_strength_and_intelligence",
    "extra_bless_physical_attack_power", "extra_bless_magical_attack_power",
    "extra_bless_independent_attack_power", "extra_bless_percent_physical_attack_power",
    "extra_bless_percent_magical_attack_power", "extra_bless_percent_independent_attack_power",
    "extra_taiyang_strength_and_intelligence", "extra_taiyang_percent_strength_and_intelligence",
    "extra_dark_resistance", "extra_percent_moving_speed", "increase_percent_attack_damage",
    "increase_percent_crit_damage"};

std::string check_entry(const YAML::Node& entry) {
  if (!entry.IsMap()) return "entry is not a mapping: " + YAML::Dump(entry);
  // Reading the first pair below needs a mapping that isn't empty. {} fails here with size 0 and
  // {a: 1, b: 2} with size 2.
  if (entry.size() != 1) return "entry has not exactly one pair: " + YAML::Dump(entry);
  const auto pair = *entry.begin();
  const std::string name = pair.first.Scalar();
  if (!vocabulary.count(name)) return "unknown entry name: " + name;
  try {
    // Converted just for the exception; the number itself is dropped. A null value or a list
    // throws like a text does.
    pair.second.as<double>();
  } catch (const YAML::Exception&) {
    return "value is not a number: " + name;
  }
  return {};
}

}  // namespace

std::string check_settings_entries(const std::filesystem::path& path) {
  YAML::Node document;
  try {
    document = YAML::LoadFile(path.string());
  } catch (const YAML::Exception& error) {
    // A file that can't be opened ends here too, since yaml-cpp's BadFile derives from Exception.
    return error.what();
  }
  // An empty file loads as null and passes, having no items that could break a rule.
  if (document.IsNull()) return {};
  if (!document.IsSequence()) return "document is not a list";
  for (const auto& item : document) {
    // IsMap comes first so that the key lookups run on mappings alone.
    if (!item.IsMap() || !item["names"].IsDefined() || !item["names"].IsSequence()) {
      return "item without names";
    }
    const YAML::Node entries = item["entries"];
    // An item may leave out its entries or leave them blank; it is skipped and the next one is
    // checked.
    if (!entries.IsDefined() || entries.IsNull()) continue;
    if (!entries.IsSequence()) return "entries is not a list";
    for (const auto& entry : entries) {
      if (const std::string problem = check_entry(entry); !problem.empty()) return problem;
    }
  }
  return {};
}

}  // namespace velk::quennet::testing
