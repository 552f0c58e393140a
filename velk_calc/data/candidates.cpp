/*
 * Builds the candidate lists of a calculation from tick states and counts the combinations they
 * span. get_equips walks the layout once, sorting pieces into ticked and copyable lists, then
 * optionally drops lone set pieces and last adds defaults. get_transfer_slots_equips needs those
 * finished lists, because it leaves out codes already in them. The counting functions work on list
 * lengths alone; the two shapeshifter counts share bbg_count_over, which takes the slots still
 * free as a bit mask.
 */
#include "candidates.h"

#include <algorithm>
#include <bit>
#include <map>
#include <stdexcept>

#include "common.h"
#include "utf8.h"

namespace velk {

namespace {

// Display position of the slot named by the code's first two digits; -1 when
// they name no slot.
int slot_position(std::string_view code) {
  // A code shorter than two characters is compared as it is and ends as -1; "21370" is looked up
  // as "21".
  const std::string_view slot = code.substr(0, 2);
  const auto found = std::find(default_ordered_slots.begin(), default_ordered_slots.end(), slot);
  return found == default_ordered_slots.end()
             ? -1
             : static_cast<int>(found - default_ordered_slots.begin());
}

// For layout pieces, where a code without a slot is an error; the save sheet uses slot_position
// and skips such codes.
int required_slot_position(std::string_view code) {
  const int position = slot_position(code);
  if (position < 0) throw std::out_of_range("the code " + std::string(code) + " names no slot");
  return position;
}

bool contains(const std::vector<std::string>& list, std::string_view code) {
  return std::find(list.begin(), list.end(), code) != list.end();
}

// Keeps codes unique within a list: the counts multiply list lengths, so a duplicate would count
// its combinations twice.
void append_if_missing(std::vector<std::string>& list, std::string_view code) {
  if (!contains(list, code)) list.emplace_back(code);
}

constexpr std::array<std::string_view, 5> legend_defaults = {"11360", "12360", "13360", "14360",
                                                            "15360"};
// Display positions 5-7 (slots 21-23) and 8-10 (slots 31-33).
constexpr std::array<std::string_view, 3> pulei_accessory_defaults = {"21370", "22370", "23370"};
constexpr std::array<std::string_view, 3> pulei_special_defaults = {"31380", "32380", "33380"};
constexpr int first_accessory_position = 5;
constexpr int first_special_position = 8;

template <std::size_t N>
void append_group(SlotLists& items, int first_position, const std::array<std::string_view, N>& codes) {
  for (std::size_t k = 0; k < N; ++k) append_if_missing(items[first_position + k], codes[k]);
}

template <std::size_t N>
int empty_lists_in_group(const SlotLists& items, int first_position) {
  return static_cast<int>(std::count_if(items.begin() + first_position,
                                        items.begin() + first_position + N,
                                        [](const auto& list) { return list.empty(); }));
}

template <std::size_t N>
void fill_still_empty(SlotLists& items, int first_position, const std::array<std::string_view, N>& codes) {
  for (std::size_t k = 0; k < N; ++k) {
    if (items[first_position + k].empty()) items[first_position + k].emplace_back(codes[k]);
  }
}

void add_default_pieces(SlotLists& items, bool use_by_default) {
  if (use_by_default) {
    append_group(items, 0, legend_defaults);
    append_group(items, first_accessory_position, pulei_accessory_defaults);
    append_group(items, first_special_position, pulei_special_defaults);
    return;
  }
  // The thresholds differ: one empty list among the first five positions brings in all five legend
  // codes, while the other groups need two empty lists of three. With positions 5 and 6 empty,
  // position 7 also gets its default beside its own pieces.
  if (empty_lists_in_group<5>(items, 0) > 0) append_group(items, 0, legend_defaults);
  if (empty_lists_in_group<3>(items, first_accessory_position) >= 2) {
    append_group(items, first_accessory_position, pulei_accessory_defaults);
  }
  if (empty_lists_in_group<3>(items, first_special_position) >= 2) {
    append_group(items, first_special_position, pulei_special_defaults);
  }
  // Covers a group with exactly one empty list, which stayed below the threshold above: only that
  // slot gets its default. Groups already filled are left as they are.
  fill_still_empty(items, first_accessory_position, pulei_accessory_defaults);
  fill_still_empty(items, first_special_position, pulei_special_defaults);
}

// Drops the non-god piece of every set that has a single ticked piece and no
// ticked god piece: alone it forms no set bonus.
void drop_lone_set_pieces(SlotLists& items, const std::map<int, int>& ticked_per_set,
                          const std::set<int>& sets_with_god_ticked) {
  for (const auto& [set_code, ticked] : ticked_per_set) {
    // The count includes god pieces, so a set whose single ticked piece is a god piece has a count
    // of 1 too and needs the second test to be kept.
    if (ticked != 1 || sets_with_god_ticked.contains(set_code)) continue;
    for (std::size_t position = 0; position < items.size(); ++position) {
      // The slot of the lone piece was not recorded, so its code is built for every slot and
      // erased where present: slot 21 with set 37 gives 21370, and set 7 is padded to 21070.
      const std::string code = fmt::format("{}{:02}0", default_ordered_slots[position], set_code);
      std::erase(items[position], code);
    }
  }
}

// Plain unsigned arithmetic would wrap silently to a small, plausible count; the builtin reports
// the overflow instead.
CombinationCount checked_mul(CombinationCount a, CombinationCount b) {
  CombinationCount product = 0;
  if (__builtin_mul_overflow(a, b, &product)) {
    throw std::overflow_error("combination count exceeds 128 bits");
  }
  return product;
}

CombinationCount checked_add(CombinationCount a, CombinationCount b) {
  CombinationCount sum = 0;
  if (__builtin_add_overflow(a, b, &sum)) {
    throw std::overflow_error("combination count exceeds 128 bits");
  }
  return sum;
}

using SlotMask = unsigned;
// Eleven slots give 2^11 - 1 = 2047. `count` must stay below the bit width of SlotMask, or the
// shift is undefined.
constexpr SlotMask all_slots_mask(std::size_t count) { return (SlotMask{1} << count) - 1; }

// Shapeshifter combinations over the slots of `slots`: for each slot r of it,
// the product of the other slots' candidate counts times r's copyable count.
CombinationCount bbg_count_over(const SlotLists& items, const SlotLists& not_select_items,
                                SlotMask slots) {
  // Lists of 2 and 3 pieces with 1 and 4 copyable ones give 3 * 1 + 2 * 4 = 11. An empty mask
  // gives 0, as there is no slot to hold the copy.
  CombinationCount total = 0;
  for (std::size_t r = 0; r < items.size(); ++r) {
    if (!(slots & (SlotMask{1} << r))) continue;
    CombinationCount others = 1;
    for (std::size_t j = 0; j < items.size(); ++j) {
      // A slot outside the mask adds no factor, which amounts to holding one fixed piece.
      if (j != r && (slots & (SlotMask{1} << j))) others = checked_mul(others, items[j].size());
    }
    total = checked_add(total, checked_mul(others, not_select_items.at(r).size()));
  }
  return total;
}

}  // namespace

std::optional<EquipCandidates> get_equips(const TickStateMap& select_item,
                                          const LayoutConfig& layout, Speed speed,
                                          LegendDefaults legend_defaults) {
  EquipCandidates result{SlotLists(slot_count), SlotLists(slot_count),
                         {work_uniforms.begin(), work_uniforms.end()}};
  std::map<int, int> ticked_per_set;
  std::set<int> sets_with_god_ticked;

  const auto unknown = walk_layout_pieces(layout, [&](const LayoutPiece& piece) {
    // Any state other than 1 counts as unticked.
    const bool ticked = select_item.at(tick_key(piece.code)) == 1;
    if (ticked) {
      result.items[required_slot_position(piece.code)].push_back(piece.code);
      // Pieces outside set blocks are candidates, but do not enter the per-set counts that decide
      // what fast mode drops.
      if (!piece.from_set_block) return;
      ++ticked_per_set[piece.set_code];
      if (piece.god) sets_with_god_ticked.insert(piece.set_code);
    } else if (piece.from_set_block && can_convert_from_baibianguai(piece.code)) {
      result.not_select_items[required_slot_position(piece.code)].push_back(piece.code);
    }
  });
  // The walk may have filled part of the lists by now; they are discarded rather than returned
  // incomplete.
  if (unknown) {
    notify_error(true, unsupported_block_message(*unknown));
    return std::nullopt;
  }

  // Must run before the defaults are added: it can empty a slot, which the defaults then refill,
  // and run later it could erase a default piece.
  if (speed == Speed::fast)
    drop_lone_set_pieces(result.items, ticked_per_set, sets_with_god_ticked);
  add_default_pieces(result.items, legend_defaults == LegendDefaults::always);
  return result;
}

std::vector<std::set<std::string>> get_transfer_slots_equips(
    const SlotLists& items, const xlsx::Sheet& save_sheet_one,
    const std::vector<std::string>& transfer_names, const std::vector<std::string>& save_names) {
  std::vector<std::set<std::string>> transfer(slot_count);
  for (const std::string& name : transfer_names) {
    if (name.empty()) continue;
    const auto found = std::find(save_names.begin(), save_names.end(), name);
    if (found == save_names.end()) {
      LOG_WARNING("get_transfer_slots_equips 无法找到存档{}, err={}", name,
                  fmt::format("'{}' is not a save name", name));
      continue;
    }
    // Column 1 holds the codes and the accounts follow from column 2 on, so the save name at index
    // 3 owns column 5. With equal names, the first one is used.
    const int owner_column = 2 + static_cast<int>(found - save_names.begin());
    for (int row = 1; row <= max_save_equips; ++row) {
      const std::string code = save_sheet_one.cell(row, 1).to_text();
      // The length is taken in characters, not bytes; codes of six characters are passed over.
      if (code.empty() || utf8_length(code) == 6) continue;
      const xlsx::CellValue& flag = save_sheet_one.cell(row, owner_column);
      // Only a numeric 1 counts as ticked; a cell with the text "1" does not.
      if (!flag.is_number() || flag.number != 1) continue;
      const int position = slot_position(code);
      // The position test comes first because items.at would throw on -1.
      if (position < 0 || is_god(code) || contains(items.at(position), code)) continue;
      transfer[position].insert(code);
    }
  }
  return transfer;
}

std::vector<bool> pre_calc_has_uniforms(const SlotLists& items,
                                        const std::vector<std::string>& work_uniforms_items) {
  std::vector<bool> has(items.size());
  // Both lists are matched by index, so they must be in the same slot order; a shorter uniform
  // list throws std::out_of_range.
  for (std::size_t i = 0; i < items.size(); ++i) has[i] = contains(items[i], work_uniforms_items.at(i));
  return has;
}

std::string to_string(CombinationCount count) {
  // The loop below yields no digit for zero, so it is handled here.
  if (count == 0) return "0";
  std::string digits;
  // Digits come out lowest first, 120 as "021", hence the reversal.
  for (; count != 0; count /= 10) digits.push_back(static_cast<char>('0' + static_cast<int>(count % 10)));
  std::reverse(digits.begin(), digits.end());
  return digits;
}

CombinationCount calc_ori_counts(const SlotLists& items) {
  // One empty list makes the whole product 0.
  CombinationCount product = 1;
  for (const auto& list : items) product = checked_mul(product, list.size());
  return product;
}

CombinationCount calc_bbg_add_counts(const SlotLists& items, const SlotLists& not_select_items,
                                     bool has_baibianguai) {
  if (!has_baibianguai) return 0;
  return bbg_count_over(items, not_select_items, all_slots_mask(items.size()));
}

CombinationCount calc_upgrade_work_uniforms_add_counts(
    const SlotLists& items, const SlotLists& not_select_items,
    const std::vector<std::string>& work_uniforms_items, bool has_baibianguai,
    int can_upgrade_work_unifrom_nums) {
  if (!has_baibianguai) return 0;
  const std::vector<bool> has_uniforms = pre_calc_has_uniforms(items, work_uniforms_items);
  SlotMask lacking = 0;
  for (std::size_t i = 0; i < has_uniforms.size(); ++i) {
    if (!has_uniforms[i]) lacking |= SlotMask{1} << i;
  }
  // An allowance of zero or less leaves a limit that no non-empty subset meets, so the total stays
  // 0.
  const int max_upgraded = std::min(can_upgrade_work_unifrom_nums, std::popcount(lacking));

  CombinationCount total = 0;
  const SlotMask all = all_slots_mask(items.size());
  // Every non-empty subset of `lacking`, by the usual submask walk.
  for (SlotMask upgraded = lacking; upgraded != 0; upgraded = (upgraded - 1) & lacking) {
    if (std::popcount(upgraded) > max_upgraded) continue;
    // Upgraded slots hold their uniform, so they leave the mask: they neither multiply the count
    // nor take the copied piece. Upgrading every slot therefore adds 0.
    total = checked_add(total, bbg_count_over(items, not_select_items, all & ~upgraded));
  }
  return total;
}

CombinationCount CombinationCounts::total() const {
  // The sum is checked as well, since three counts that each fit may still overflow together.
  return checked_add(checked_add(original, baibianguai), work_uniforms);
}

CombinationCounts calc_combination_counts(const EquipCandidates& candidates, bool has_baibianguai,
                                          int can_upgrade_work_unifrom_nums) {
  // Filled by position, so the order must match the fields of CombinationCounts.
  return {calc_ori_counts(candidates.items),
          calc_bbg_add_counts(candidates.items, candidates.not_select_items, has_baibianguai),
          calc_upgrade_work_uniforms_add_counts(candidates.items, candidates.not_select_items,
                                                candidates.work_uniforms_items, has_baibianguai,
                                                can_upgrade_work_unifrom_nums)};
}

}  // namespace velk
