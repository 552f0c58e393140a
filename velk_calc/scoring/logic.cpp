/*
 * Each bonus source is looked up in the settings and its entries are folded into the base vector
 * one by one; then correction vectors are collected from the save's own item. An entry passes from
 * apply_bonus_sources through apply_entry, which resolves its name to indexes, to apply_bonus,
 * which changes the numbers. Fix-ups take a separate path through collect_fixups and never touch
 * the base vector, only the maps of the caller. Malformed entries throw from the small parsing
 * helpers, so by then the caller's vector or maps may already be partly updated.
 */
#include "logic.h"

#include "common.h"
#include "config.h"
#include "number_format.h"

#include <fmt/format.h>

#include <functional>
#include <stdexcept>

namespace velk {
namespace {

// Compared as text in apply_bonus, so it must match the entry name used in the settings exactly;
// otherwise the reduced rate is silently not applied.
constexpr std::string_view lv_1_30_entry_name = "extra_all_job_all_active_skill_lv_1_30";

// Holds views only, so the strings behind a source must outlive the list it is in. The label
// serves the log; the other two fields form the lookup key.
struct BonusSource {
  std::string_view label;
  std::string_view setting_name;
  std::string_view item_name;
};

// A key written without a value parses as a null node, which is treated here like an absent key.
bool present(const YAML::Node& node) { return node.IsDefined() && !node.IsNull(); }

// Requires a map with exactly one key, such as {name: value}. An entry with two keys is refused
// rather than read in part.
std::pair<YAML::Node, YAML::Node> single_pair(const YAML::Node& entry) {
  if (!entry.IsMap() || entry.size() != 1) {
    throw std::invalid_argument("settings entry is not a single pair: " + format_setting_node(entry));
  }
  const auto pair = *entry.begin();
  return {pair.first, pair.second};
}

double value_of(const YAML::Node& value) {
  std::string error;
  const auto result = evaluate_setting_value(value, &error);
  if (!result) throw std::invalid_argument("settings value " + setting_key_text(value) + ": " + error);
  return *result;
}

// Accepts 0 up to the layout size minus one. collect_fixups indexes its vector without a further
// check, so this is the bound that keeps the write inside it.
int index_of(const YAML::Node& key, JobKind layout) {
  const int index = evaluate_fixup_index(key);
  if (index < 0 || index >= base_array_size(layout)) {
    throw std::invalid_argument("fix-up index out of the layout: " + setting_key_text(key));
  }
  return index;
}

std::string_view label_of(JobKind kind, int index) {
  return base_array_layout(kind).index_to_name_dict[static_cast<std::size_t>(index)];
}

// Adds one bonus of entry `name` to entry `index`.
void apply_bonus(JobKind kind, BaseArray& base_array, std::string_view name, int index, double value,
                 const BonusOptions& options) {
  // All three conditions must hold: the same entry name still adds its full value at its other
  // indexes, and another entry reaching this index is not reduced. With a rate of 0.8, a value of
  // 10 adds 8 here.
  const bool scaled = kind == JobKind::deal && name == lv_1_30_entry_name &&
                      index == index_deal_extra_active_skill_lv_1_45;
  if (scaled) {
    base_array[static_cast<std::size_t>(index)] +=
        value * options.extra_all_job_all_active_skill_lv_1_30_deal_1_45_rate;
  } else {
    // Everything else goes through merge_entry, which is given the kind and index, instead of
    // being added directly.
    merge_entry(kind, base_array, index, value);
  }
}

// Resolves the name before evaluating the value, so an unknown name is the error reported when
// both are wrong.
void apply_entry(JobKind kind, BaseArray& base_array, const YAML::Node& entry, const BonusOptions& options) {
  const auto [name_node, value_node] = single_pair(entry);
  const std::string name = setting_key_text(name_node);
  const EntryNameIndexes* row = find_entry_name_indexes(name);
  if (!row) throw std::invalid_argument("unknown settings entry name " + name);
  const double value = value_of(value_node);
  const std::vector<int>& indexes = row->for_kind(kind);
  // A known entry may have no index for this kind, in which case it changes nothing. The value has
  // been evaluated by then, so a malformed one throws even when it would not be used.
  if (indexes.empty()) return;

  const std::string_view entry_label = entry_name_to_name().at(row->name);
  if (kind == JobKind::deal) {
    LOG_INFO("\t词条：{} {}", entry_label, format_double(value));
  } else {
    LOG_INFO("\t词条：{} => {}", entry_label, format_double(value));
  }
  // One entry can feed several indexes; each receives the value separately, and the reduced rate
  // is decided per index.
  for (const int index : indexes) {
    apply_bonus(kind, base_array, name, index, value, options);
    LOG_INFO("\t\t{} => {}", label_of(kind, index), format_double(value));
  }
}

void apply_bonus_sources(JobKind kind, BaseArray& base_array, const std::vector<BonusSource>& sources,
                         const SettingMap& settings, const BonusOptions& options) {
  for (const BonusSource& source : sources) {
    const auto item = get_setting(settings, source.setting_name, source.item_name);
    // A title, pet or account item without settings contributes nothing and is not an error.
    if (!item) continue;
    const YAML::Node entries = (*item)["entries"];
    if (!present(entries)) continue;
    LOG_INFO("应用国服特色：{}({})", source.item_name, source.label);
    for (const auto& entry : entries) apply_entry(kind, base_array, entry, options);
  }
}

// Finds the vector of a code or appends a new one, which keeps the order of first use. The
// returned reference is valid only until the next append, because growth may move the elements;
// use it at once, as collect_fixups does.
BaseArray& fixup_vector(FixupMap& fixups, const std::string& code, JobKind layout) {
  for (auto& [key, vector] : fixups) {
    if (key == code) return vector;
  }
  return fixups.emplace_back(code, make_base_array(layout)).second;
}

// Adds the fix-up entries of `section` (key -> list of {index: value}) to
// `fixups`. Keys that `key_is_known` rejects are logged with `unknown_key_text`
// and skipped; negative values are skipped unless `keep_negative`.
template <typename KeyIsKnown>
void collect_fixups(const YAML::Node& section, JobKind layout, bool keep_negative, FixupMap& fixups,
                    KeyIsKnown key_is_known, std::string_view unknown_key_text) {
  if (!present(section)) return;
  for (const auto& pair : section) {
    const std::string key = setting_key_text(pair.first);
    // The key is checked before its entries are parsed, so malformed entries under an unknown key
    // do not throw.
    if (!key_is_known(key)) {
      LOG_WARNING("{}: {}, its fix-up is skipped", key, unknown_key_text);
      continue;
    }
    if (!present(pair.second)) continue;
    for (const auto& entry : pair.second) {
      const auto [index_node, value_node] = single_pair(entry);
      const int index = index_of(index_node, layout);
      const double value = value_of(value_node);
      // Tested before fixup_vector is called, so a key whose values are all dropped gets no
      // vector. Index and value have already been validated, and zero is kept.
      if (value < 0 && !keep_negative) continue;
      // Repeated indexes add up: {3: 10} and {3: 5} under one key raise index 3 by 15. Vectors
      // already in the map are extended, not replaced.
      fixup_vector(fixups, key, layout)[static_cast<std::size_t>(index)] += value;
    }
  }
}

void log_fixups(const FixupMap& fixups, JobKind layout,
                const std::function<std::string(const std::string&)>& name_of) {
  for (const auto& [key, vector] : fixups) {
    LOG_INFO("{}-{}\n{}", key, name_of(key), format_base_array(layout, vector));
  }
}

void collect_equip_fixups(JobKind kind, const YAML::Node& item, FixupMap& equip_fixup,
                          const EquipNameMap& names, const BonusOptions& options) {
  LOG_INFO("尝试查找装备补正信息");
  // The section follows the kind, and the vectors get that kind's layout, so one map must not be
  // shared between calls of different kinds.
  const char* section = kind == JobKind::deal ? "deal_equip_fixup" : "buf_equip_fixup";
  collect_fixups(
      item[section], kind, options.use_negative_equip_fixup_setting, equip_fixup,
      [&](const std::string& code) { return names.contains(code); }, "no such piece");
  LOG_INFO("最终装备补正数据为:\n");
  log_fixups(equip_fixup, kind, [&](const std::string& code) {
    // The map may have held codes before this call that the name table lacks, so a missing name
    // gets a fallback text instead of failing.
    const auto found = names.find(code);
    return found == names.end() ? std::string("no such piece") : found->second;
  });
}

void collect_slot_fixups(const YAML::Node& item, FixupMap& huanzhuang_slot_fixup) {
  LOG_INFO("尝试查找buff换装槽位补正信息");
  const auto& slot_names = slot_index_to_realname();
  // Slot fix-ups use the buffer layout whatever kind is being calculated, and negative values are
  // kept regardless of the option for pieces.
  collect_fixups(
      item["huanzhuang_slot_fixup"], JobKind::buf, /*keep_negative=*/true, huanzhuang_slot_fixup,
      [&](const std::string& slot) { return slot_names.contains(slot); }, "no such slot");
  LOG_INFO("最终换装槽位补正数据为:\n");
  log_fixups(huanzhuang_slot_fixup, JobKind::buf,
             [&](const std::string& slot) {
               const auto found = slot_names.find(slot);
               return found == slot_names.end() ? std::string("no such slot") : found->second;
             });
}

}  // namespace

// The pointer refers into the map and becomes invalid once a later append moves its elements.
const BaseArray* find_fixup(const FixupMap& fixups, std::string_view code) {
  for (const auto& [key, vector] : fixups) {
    if (key == code) return &vector;
  }
  return nullptr;
}

void add_bonus_attributes_to_base_array(JobKind kind, BaseArray& base_array, std::string_view style_name,
                                        std::string_view creature_name, std::string_view save_name,
                                        FixupMap& equip_fixup, const EquipNameMap& equip_index_to_realname,
                                        FixupMap& huanzhuang_slot_fixup, const SettingMap& settings,
                                        const BonusOptions& options) {
  // The save's item comes last, after the item shared by all accounts. Duplicate entries across
  // sources are applied once per source.
  const std::vector<BonusSource> sources = {
      {"称号", setting_styles, style_name},
      {"宠物", setting_creatures, creature_name},
      {"其余特色", setting_account_other_bonus_attributes, all_accounts_item_name},
      {"其余特色", setting_account_other_bonus_attributes, save_name},
  };
  // Copied before any bonus so that the log can show the net change per index, for example 8
  // rather than 10 for an entry reduced at rate 0.8.
  const BaseArray before = base_array;
  apply_bonus_sources(kind, base_array, sources, settings, options);
  BaseArray difference = base_array;
  for (std::size_t i = 0; i < difference.size() && i < before.size(); ++i) difference[i] -= before[i];
  LOG_INFO("最终特色加成属性如下:\n{}", format_base_array(kind, difference));

  // Fix-ups are read from the save's own item only, not from the shared one. Without that item
  // both maps stay as the caller passed them.
  const auto save_item = get_setting(settings, setting_account_other_bonus_attributes, save_name);
  if (!save_item) return;
  collect_equip_fixups(kind, *save_item, equip_fixup, equip_index_to_realname, options);
  if (options.use_huanzhuang_slot_fixup) collect_slot_fixups(*save_item, huanzhuang_slot_fixup);
}

BonusOptions bonus_options_from_config() {
  const auto current = config();
  BonusOptions options;
  options.extra_all_job_all_active_skill_lv_1_30_deal_1_45_rate =
      current->data_fixup.extra_all_job_all_active_skill_lv_1_30_deal_1_45_rate;
  options.use_negative_equip_fixup_setting = current->misc.use_negative_equip_fixup_setting;
  options.use_huanzhuang_slot_fixup = current->misc.use_huanzhuang_slot_fixup;
  return options;
}

void add_bonus_attributes_to_base_array(JobKind kind, BaseArray& base_array, std::string_view style_name,
                                        std::string_view creature_name, std::string_view save_name,
                                        FixupMap& equip_fixup, const EquipNameMap& equip_index_to_realname,
                                        FixupMap& huanzhuang_slot_fixup) {
  // Held in a local for the whole call, so the settings reference passed on stays valid until it
  // returns.
  const auto settings = all_settings();
  add_bonus_attributes_to_base_array(kind, base_array, style_name, creature_name, save_name, equip_fixup,
                                     equip_index_to_realname, huanzhuang_slot_fixup, *settings,
                                     bonus_options_from_config());
}

std::string format_base_array(JobKind kind, const BaseArray& base_array) {
  const BaseArrayLayout& layout = base_array_layout(kind);
  std::string text;
  // The range includes index_end. Indexes beyond the vector are skipped, so a shorter vector
  // prints just the entries it has.
  for (int index = layout.index_begin; index <= layout.index_end; ++index) {
    const auto at = static_cast<std::size_t>(index);
    if (at >= base_array.size() || base_array[at] == 0) continue;
    if (!text.empty()) text += '\n';
    text += fmt::format("{} => {}", layout.index_to_name_dict[at], format_double(base_array[at]));
  }
  return text;
}

}  // namespace velk
