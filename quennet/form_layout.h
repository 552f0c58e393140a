// The editor form's vocabulary: widget object names, the 144 positions of the
// saved form state `gui_config`, the placeholder targets and the weapon types of
// each category. Constant data, built on first use; any thread.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace velk::quennet {

enum class FieldKind { combo, text, check, button };  // buttons are never in `gui_config`

struct FormField {
  std::string name;  // widget object name
  FieldKind kind;
};

inline constexpr std::size_t gui_config_size = 144;
inline constexpr std::size_t weapon_type_position = 9;   // `type`
inline constexpr std::size_t category_position = 138;    // `categoryBox`

// The twelve slot-group prefixes, weapon first.
inline constexpr std::array<std::string_view, 12> slot_prefixes{
    "weapon", "coat", "neck",    "pants",   "shoes",      "belt",
    "necklace", "bracelet", "ring", "support", "magicstone", "earrring"};

// Names the program gives the indexes of `attributesBox` and `attackBox`.
inline constexpr std::array<std::string_view, 4> attribute_names{"力量", "智力", "体力", "精神"};
inline constexpr std::array<std::string_view, 4> attack_kind_names{"无", "物攻", "魔攻", "独立"};

// The widgets of `gui_config`, in position order (exactly 144).
const std::vector<FormField>& gui_config_fields();

// Every widget the controller uses (the `gui_config` ones plus the name box,
// the buttons and the bulk boxes), for checking a loaded form.
const std::vector<FormField>& all_form_fields();

// Fields whose placeholder names the main attribute (36) or the attack kind (34).
const std::vector<std::string>& main_attribute_fields();
const std::vector<std::string>& attack_fields();

// Weapon types of a `categoryBox` text, in order; nullptr for an unknown category.
const std::vector<std::string>* weapon_types_of(std::string_view category);

}  // namespace velk::quennet
