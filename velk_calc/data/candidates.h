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
#include "options.h"
#include "xlsx.h"

namespace velk {

// Rows of the save sheet that hold equipment codes (rows 1 to 1300).
inline constexpr int max_save_equips = 1300;

struct EquipCandidates {
  SlotLists items;                               // ticked pieces + default pieces
  SlotLists not_select_items;                    // unticked pieces the shapeshifter may copy
  std::vector<std::string> work_uniforms_items;  // the work uniform of each slot
};

// Builds the candidate lists from the tick states of every piece of `layout`.
// Speed::fast drops lone non-god pieces of set blocks; the legend and "普雷"
// defaults fill the lists so that none is empty. A block of an unknown type is
// reported with notify_error and gives nullopt. A code of the layout without
// an entry in `select_item` throws std::out_of_range.
std::optional<EquipCandidates> get_equips(const TickStateMap& select_item,
                                          const LayoutConfig& layout, Speed speed,
                                          LegendDefaults legend_defaults);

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
