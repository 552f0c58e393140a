/*
 * Lists the form's widgets by object name and kind, groups the attribute and attack text fields,
 * and maps a character category to its weapon types. Many names are a slot prefix joined with a
 * suffix; the rest are written out. Each list is built on the first call of its accessor and then
 * shared by reference until the program ends. all_form_fields begins with a copy of
 * gui_config_fields, so a shared field has the same position in both.
 */
#include "quennet/form_layout.h"

#include <map>

namespace velk::quennet {
namespace {

using enum FieldKind;

std::string join(std::string_view prefix, std::string_view suffix) {
  return std::string(prefix) + std::string(suffix);
}

// A field's position here is its position in the form state, so inserting one in the middle shifts
// all later ones. Spellings such as "addtional" and "finall" must stay equal to the names
// build_entries asks for.
std::vector<FormField> build_gui_config_fields() {
  std::vector<FormField> fields{{"attributesBox", combo}, {"attackBox", combo},
                                {"mythBox", combo},       {"weaponType", combo},
                                {"weaponBox", combo},     {"weaponAttributes", text},
                                {"weaponAttack", text},   {"weaponEnh", text},
                                {"weaponForge", combo},   {"type", combo}};
  // The ten fields above take positions 0 to 9, and each prefix from index 1 takes the next eight,
  // so prefix g starts at 10 + 8 * (g - 1). The Badge field of prefix 2 is therefore at 10 + 8 + 6
  // = 24.
  for (std::size_t g = 1; g < slot_prefixes.size(); ++g) {
    const auto p = slot_prefixes[g];
    fields.insert(fields.end(), {{join(p, "Type"), combo},
                                 {join(p, "Box"), combo},
                                 {join(p, "Attributes"), text},
                                 {join(p, "Attack"), text},
                                 {join(p, "Enh"), text},
                                 {join(p, "Skill"), combo},
                                 {join(p, "Badge"), text},
                                 {join(p, "BadgeAttack"), text}});
  }
  fields.insert(fields.end(), {{"dressAttributes", text}, {"dressAttack", text},
                               {"dressEnh", text},        {"dressSkill1", combo},
                               {"dressSkill2", combo},    {"dressBadge", text}});
  fields.insert(fields.end(), {{"titleAttributes", text}, {"titleAttack", text},
                               {"titleEnh", text},        {"titleSkill", combo},
                               {"titleBox", combo}});
  for (const char* name :
       {"groupAttributes",       "guildAttributes",     "trainerAttributes",
        "marriageAttributes",    "marriageAttack",      "marriageEnh",
        "collectAttributes",     "collectAttack",       "collectEnh",
        "medalAttributes",       "medalAttack",         "medalEnh",
        "decorationAttributes",  "viceAttack",          "grainAttributes",
        "grainAttack",           "grainEnh",            "petequipmentAttributes",
        "petequipmentAttack",    "petequipmentEnh",     "petAttributes",
        "petAttack",             "petEnh",              "petSkill",
        "perAttributes",         "addtional",           "finall",
        "crit",                  "skill"}) {
    fields.push_back({name, text});
  }
  // dressBadgeAttack and trainerAttack stand here, apart from the other dress and trainer fields.
  // Moving them up to those groups would shift the positions of the fields in between.
  fields.insert(fields.end(), {{"categoryBox", combo},  {"dressBadgeAttack", text},
                               {"trainerAttack", text}, {"contractCheck", check},
                               {"darkResistance", text}, {"movingSpeed", text}});
  return fields;
}

std::vector<std::string> build_main_attribute_fields() {
  std::vector<std::string> names;
  for (const auto p : slot_prefixes) names.push_back(join(p, "Attributes"));
  // Starts at 1 like the eight-field blocks of build_gui_config_fields, because the prefix at
  // index 0 gets no Badge field there.
  for (std::size_t g = 1; g < slot_prefixes.size(); ++g) names.push_back(join(slot_prefixes[g], "Badge"));
  // These are the fields outside the slots that entry_rules.cpp writes with attribute_field; a new
  // one has to be added in both places.
  for (const char* name : {"dressAttributes", "dressBadge", "titleAttributes", "groupAttributes",
                           "guildAttributes", "trainerAttributes", "marriageAttributes",
                           "collectAttributes", "medalAttributes", "decorationAttributes",
                           "grainAttributes", "petequipmentAttributes", "petAttributes"}) {
    names.push_back(name);
  }
  return names;
}

std::vector<std::string> build_attack_fields() {
  std::vector<std::string> names;
  for (const auto p : slot_prefixes) names.push_back(join(p, "Attack"));
  // BadgeAttack follows the same rule as Badge: index 0 has no such field.
  for (std::size_t g = 1; g < slot_prefixes.size(); ++g) {
    names.push_back(join(slot_prefixes[g], "BadgeAttack"));
  }
  // The counterpart for attack_field. The names are not uniform: viceAttack has no matching
  // Attributes field, and decorationAttributes has no Attack field.
  for (const char* name : {"dressAttack", "dressBadgeAttack", "titleAttack", "trainerAttack",
                           "marriageAttack", "collectAttack", "medalAttack", "viceAttack",
                           "grainAttack", "petequipmentAttack", "petAttack"}) {
    names.push_back(name);
  }
  return names;
}

}  // namespace

const std::vector<FormField>& gui_config_fields() {
  static const std::vector<FormField> fields = build_gui_config_fields();
  return fields;
}

const std::vector<FormField>& all_form_fields() {
  // The lambda runs once, on the first call, and later calls return the same vector.
  static const std::vector<FormField> fields = [] {
    std::vector<FormField> all = gui_config_fields();
    // These combos and buttons are looked up as widgets but are not part of the form state, so
    // they belong here and not in gui_config_fields.
    all.insert(all.end(), {{"nameBox", combo},      {"funcBox", combo},     {"lvBox", combo},
                           {"saveButton", button}, {"addButton", button}, {"minusButton", button}});
    return all;
  }();
  return fields;
}

const std::vector<std::string>& main_attribute_fields() {
  static const std::vector<std::string> names = build_main_attribute_fields();
  return names;
}

const std::vector<std::string>& attack_fields() {
  static const std::vector<std::string> names = build_attack_fields();
  return names;
}

const std::vector<std::string>* weapon_types_of(std::string_view category) {
  // std::less<> lets find take the string_view without building a std::string. Types can occur
  // under several categories, such as "短剑" under two, so a type does not identify its category.
  static const std::map<std::string, std::vector<std::string>, std::less<>> table{
      {"鬼剑士/黑暗武士", {"短剑", "光剑", "巨剑", "太刀", "钝器"}},
      {"神枪手", {"左轮枪", "手炮", "步枪", "手弩", "自动手枪"}},
      {"魔法师/缔造者", {"法杖", "魔杖", "棍棒", "矛", "扫把"}},
      {"格斗家", {"手套", "臂铠", "爪", "拳套", "东方棍"}},
      {"圣职者", {"十字架", "念珠", "图腾", "镰刀", "战斧"}},
      {"魔枪士", {"战戟", "长枪", "光枪", "暗矛"}},
      {"枪剑士", {"长刀", "小太刀", "重剑", "源力剑"}},
      {"守护者", {"短剑", "巨剑", "太刀", "钝器"}},
      {"暗夜使者", {"匕首", "双剑", "手杖", "苦无"}}};
  const auto found = table.find(category);
  // The category must match a key exactly, including the part after the slash; otherwise the
  // result is null. A found pointer stays valid because the table is static.
  return found == table.end() ? nullptr : &found->second;
}

}  // namespace velk::quennet
