// Equipment codes and slots: the code grammar, the eleven slots with their
// display and search orders, the set-bonus codes of a combination and the
// readable description of a combination.
//
// Codes are digit texts compared as texts: a piece has 5 characters (slot code,
// set code, god flag) or 8 (slot code, set code, three distinguishing digits,
// god flag); a weapon 6 beginning "111"; a set index 3 ("1" + set code); a
// set-bonus code 4 (set index + number of active steps).
//
// Everything here is pure and reads only its arguments and constant tables, so
// it may be called from any thread. The readable-name functions throw
// std::out_of_range when a code has no entry in the name map.
#pragma once

#include <array>
#include <map>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace velk {

// Code -> display name (pieces, weapons, set indexes, set-bonus codes).
using EquipNameMap = std::unordered_map<std::string, std::string>;

// One list of codes per slot.
using SlotLists = std::vector<std::vector<std::string>>;

inline constexpr int slot_count = 11;

// Slot codes in display order.
inline constexpr std::array<std::string_view, slot_count> default_ordered_slots = {
    "11", "12", "13", "14", "15", "21", "22", "23", "31", "32", "33"};

// Slot codes in search order: the god slots of the default layout come first.
inline constexpr std::array<std::string_view, slot_count> search_ordered_slots = {
    "11", "21", "33", "12", "13", "14", "15", "22", "23", "31", "32"};

// Work-uniform piece of each slot, in display order.
inline constexpr std::array<std::string_view, slot_count> work_uniforms = {
    "11150", "12150", "13150", "14150", "15150", "21190", "22190", "23190", "31230", "32230", "33230"};

// Set indexes that never form a set.
inline constexpr std::array<std::string_view, 2> not_set_list = {"139", "140"};

// Number of active set-bonus steps for a set worn with `count` pieces
// (floor of 0.7 x count), for 0 to 11 pieces.
inline constexpr std::array<int, slot_count + 1> set_step_for_count = {
    0, 0, 1, 2, 2, 3, 4, 4, 5, 6, 7, 7};

// set_step_for_count extended to any count >= 0 in integer arithmetic.
constexpr int set_step(int count) {
  if (count <= 0) return 0;
  return count <= slot_count ? set_step_for_count[count] : count * 7 / 10;
}

// Slot code -> slot name; ordered by slot code, which is the display order.
const std::map<std::string, std::string, std::less<>>& slot_index_to_realname();

std::string get_slot_index(std::string_view code);  // characters 1-2
std::string get_set_name(std::string_view code);    // characters 3-4
bool is_god(std::string_view code);
bool is_weapon(std::string_view code);
bool is_legend(std::string_view code);
bool is_pulei(std::string_view code);
// Whether the shapeshifter may copy the piece: a non-god 5-character piece of
// set 01-35 that is not a work uniform.
bool can_convert_from_baibianguai(std::string_view code);
bool is_in_not_set_list(std::string_view set_index);

// Position i of the search order holds display position search_order_source[i].
inline constexpr std::array<int, slot_count> search_order_source = {0, 5, 10, 1, 2, 3, 4,
                                                                    6, 7, 8, 9};

namespace detail {
template <class List>
void require_slot_count(const List& list) {
  if (std::size(list) != static_cast<std::size_t>(slot_count)) {
    throw std::invalid_argument("a per-slot list needs 11 elements");
  }
}
}  // namespace detail

// Rearranges an 11-element per-slot list in place from display to search order.
// Throws std::invalid_argument for any other size.
template <class List>
void modify_slots_order_(List& list) {
  detail::require_slot_count(list);
  List old = list;
  for (int i = 0; i < slot_count; ++i) list[i] = std::move(old[search_order_source[i]]);
}

// Inverse of modify_slots_order_: from search to display order.
template <class List>
void reverse_modify_slots_order_(List& list) {
  detail::require_slot_count(list);
  List old = list;
  for (int i = 0; i < slot_count; ++i) list[search_order_source[i]] = std::move(old[i]);
}

// Puts the four per-slot lists of a calculation into search order.
void modify_slots_order(SlotLists& items, SlotLists& not_select_items,
                        SlotLists& work_uniforms_items, SlotLists& transfer_slots_equips);

// Last position (from the end) whose list holds a god piece; -1 when none does.
int get_last_god_slot(const SlotLists& slot_lists);

// Set-bonus codes of a combination: for each set index in order of first
// appearance, the set index + its step count when worn more than once; while
// visiting "141", also "1401" when "21390340" or "31390540" is worn.
std::vector<std::string> get_set_on(std::span<const std::string> combination);

// Sort key of a (set index, piece count) pair: count descending, then set
// index ascending as a number.
std::pair<int, long long> sort_counter_key(const std::pair<std::string, int>& set_count);

// Weapon name, "{set name}-{count}" per set (not_set_list excluded), names of
// the 8-character pieces (with the "1401" replacement), then the bless-switch
// pieces after a marker.
std::vector<std::string> get_readable_names(const EquipNameMap& names, const std::string& weapon,
                                            std::span<const std::string> combination,
                                            std::span<const std::string> bless_switch = {});

// Names of a combination given in search order, in display order.
std::vector<std::string> get_slot_names(const EquipNameMap& names,
                                        std::span<const std::string> combination);

// The same names keyed by slot code (display order).
std::map<std::string, std::string> get_slot_names_dict(const EquipNameMap& names,
                                                       std::span<const std::string> combination);

// (code, name) pairs of every per-slot list.
std::vector<std::vector<std::pair<std::string, std::string>>> get_equip_slots_with_name(
    const EquipNameMap& names, const SlotLists& slot_lists);

}  // namespace velk
