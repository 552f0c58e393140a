// Candidate lists of a calculation: the ticked pieces per slot, the pieces the
// shapeshifter (百变怪) may copy, the work uniforms and the pieces of other
// accounts, plus the combination counts these lists span and the parsers of
// the account option texts.
//
// Per-slot lists have 11 entries, in display order as built here; callers put
// them into search order (modify_slots_order_) before the search.
//
// Threads: everything reads only its arguments; callers take one consistent
// reading of the tick-state map (it is not synchronised).
//
// Combination counts are CombinationCount (unsigned 128 bits): eleven slots of
// a hundred candidates already exceed 64 bits. Arithmetic is checked; an
// overflow throws std::overflow_error.
#pragma once

#include <array>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "config.h"
#include "equip_layout.h"
#include "equipment.h"
#include "xlsx.h"

namespace velk {

// Option texts of the main window.
inline constexpr std::string_view txt_speed_fast = "快速";
inline constexpr std::string_view txt_speed_middle = "中速";
inline constexpr std::string_view txt_speed_middle_no_god = "中速(不偏好神话)";
inline constexpr std::string_view txt_speed_slow = "慢速";
inline constexpr std::string_view txt_speed_very_slow = "超慢速";
inline constexpr std::array<std::string_view, 5> txt_speeds = {
    txt_speed_fast, txt_speed_middle, txt_speed_middle_no_god, txt_speed_slow, txt_speed_very_slow};

inline constexpr std::string_view txt_no_baibianguai = "No(没有百变怪)";
inline constexpr std::string_view txt_has_baibianguai = "Yes(拥有百变怪)";

// Position in this list = number of work uniforms that can be upgraded.
inline constexpr std::array<std::string_view, 12> txt_can_upgrade_work_unifrom_nums = {
    "材料够升级零件", "材料够升级一件", "材料够升级两件", "材料够升级三件",
    "材料够升级四件", "材料够升级五件", "材料够升级六件", "材料够升级七件",
    "材料够升级八件", "材料够升级九件", "材料够升级十件", "材料够升级十一件"};

// Position in this list = maximum number of pieces taken from other accounts.
inline constexpr std::array<std::string_view, 12> txt_can_transfer_nums = {
    "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11"};

inline constexpr std::string_view txt_not_use_pulei_legend_by_default = "不加入备选池";
inline constexpr std::string_view txt_use_pulei_legend_by_default = "加入备选池";

// Rows of the save sheet that hold equipment codes (rows 1 to 1300).
inline constexpr int max_save_equips = 1300;

bool has_baibianguai(std::string_view option_text);
// 0 to 11; any other text gives 0.
int get_can_upgrade_work_unifrom_nums(std::string_view option_text);
// 0 to 11; any other text gives 0.
int get_can_transfer_nums(std::string_view option_text);
bool use_pulei_legend_by_default(std::string_view option_text);
// True unless the speed is "中速(不偏好神话)".
bool prefer_god(std::string_view speed);

struct EquipCandidates {
  SlotLists items;                               // ticked pieces + default pieces
  SlotLists not_select_items;                    // unticked pieces the shapeshifter may copy
  std::vector<std::string> work_uniforms_items;  // the work uniform of each slot
};

// Builds the candidate lists from the tick states of every piece of `layout`.
// `speed` "快速" drops lone non-god pieces of set blocks; the legend and "普雷"
// defaults fill the lists so that none is empty. A block of an unknown type is
// reported with notify_error and gives nullopt. A code of the layout without
// an entry in `select_item` throws std::out_of_range.
std::optional<EquipCandidates> get_equips(const TickStateMap& select_item,
                                          const LayoutConfig& layout, std::string_view speed,
                                          bool use_pulei_legend_by_default);

// Pieces of the chosen other accounts (`transfer_names`) that may be taken
// over, per slot (display order, like `items`): pieces ticked in the account's
// column of the save sheet "one", except god pieces and this account's own
// candidates. Names that no slot of `save_names` bears are skipped with a
// warning line; empty names are ignored.
std::vector<std::set<std::string>> get_transfer_slots_equips(
    const SlotLists& items, const xlsx::Sheet& save_sheet_one,
    const std::vector<std::string>& transfer_names, const std::vector<std::string>& save_names);

// Whether each slot's work uniform is among its candidates (same order as both
// arguments).
std::vector<bool> pre_calc_has_uniforms(const SlotLists& items,
                                        const std::vector<std::string>& work_uniforms_items);

using CombinationCount = unsigned __int128;

// Decimal digits of a count.
std::string to_string(CombinationCount count);

// Product of the list lengths.
CombinationCount calc_ori_counts(const SlotLists& items);

// Combinations in which exactly one slot holds a copied piece; 0 without the
// shapeshifter.
CombinationCount calc_bbg_add_counts(const SlotLists& items, const SlotLists& not_select_items,
                                     bool has_baibianguai);

// For every choice of 1 to `can_upgrade_work_unifrom_nums` slots whose uniform
// is not a candidate: the shapeshifter count of the remaining slots. 0 without
// the shapeshifter.
CombinationCount calc_upgrade_work_uniforms_add_counts(
    const SlotLists& items, const SlotLists& not_select_items,
    const std::vector<std::string>& work_uniforms_items, bool has_baibianguai,
    int can_upgrade_work_unifrom_nums);

struct CombinationCounts {
  CombinationCount original = 0;
  CombinationCount baibianguai = 0;
  CombinationCount work_uniforms = 0;
  CombinationCount total() const;
};

CombinationCounts calc_combination_counts(const EquipCandidates& candidates, bool has_baibianguai,
                                          int can_upgrade_work_unifrom_nums);

}  // namespace velk
