// Bonus attributes: folds the selected title, pet and account bonuses of the
// settings files into a base attribute vector and collects the current save's
// per-piece and per-slot fix-ups. Every step is logged.
//
// Runs on the calculation thread. It reads one snapshot of the settings, so a
// reload during the call does not mix old and new items. The settings are
// expected to have passed check_settings(); an entry that still fails to
// evaluate throws std::invalid_argument (the calculation's error path).
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "const.h"
#include "equipment.h"
#include "setting.h"

namespace velk {

// Correction vectors keyed by equipment code or slot code, in the order the
// keys were first added.
using FixupMap = std::vector<std::pair<std::string, BaseArray>>;

// The vector of `code`, or nullptr.
const BaseArray* find_fixup(const FixupMap& fixups, std::string_view code);

// The configuration values that bonus application reads.
struct BonusOptions {
  double extra_all_job_all_active_skill_lv_1_30_deal_1_45_rate = 0.8;
  bool use_negative_equip_fixup_setting = false;
  bool use_huanzhuang_slot_fixup = false;
};

// Applies the bonuses of the title `style_name`, the pet `creature_name`, the
// item "所有账号共用" and the item `save_name`, in this order, to `base_array`
// (layout of `kind`). Then fills `equip_fixup` with the save's deal_equip_fixup
// or buf_equip_fixup (code -> vector of the kind's layout) and, when enabled,
// `huanzhuang_slot_fixup` (slot code -> buffer-layout vector). Fix-ups keyed by a
// code missing from `equip_index_to_realname`, or by a key that is not one of the
// eleven slots, are logged and skipped.
void add_bonus_attributes_to_base_array(JobKind kind, BaseArray& base_array, std::string_view style_name,
                                        std::string_view creature_name, std::string_view save_name,
                                        FixupMap& equip_fixup, const EquipNameMap& equip_index_to_realname,
                                        FixupMap& huanzhuang_slot_fixup, const SettingMap& settings,
                                        const BonusOptions& options);

// The values of the current configuration.
BonusOptions bonus_options_from_config();

// The same with the published settings and the current configuration.
void add_bonus_attributes_to_base_array(JobKind kind, BaseArray& base_array, std::string_view style_name,
                                        std::string_view creature_name, std::string_view save_name,
                                        FixupMap& equip_fixup, const EquipNameMap& equip_index_to_realname,
                                        FixupMap& huanzhuang_slot_fixup);

// One line "label => value" per non-zero entry of the kind's layout, joined by
// line breaks; empty for a vector of zeros. Values in shortest form (10.0, 0.5).
std::string format_base_array(JobKind kind, const BaseArray& base_array);

}  // namespace velk
