/*
 * Reads codes by character position and turns a combination of pieces into set counts, set-bonus
 * codes and display names. get_set_on and get_readable_names both start from count_sets, so they
 * agree on how pieces group; only the readable text drops the indexes in not_set_list. Names go
 * through name_of, so an unknown code ends the call with an exception instead of leaving a gap.
 * Slot order matters: get_slot_names takes search order and restores display order before it looks
 * anything up.
 */
#include "equipment.h"

#include <algorithm>
#include <charconv>

namespace velk {

namespace {

constexpr std::string_view bless_switch_marker = "(之后为祝福切装)";
constexpr std::string_view divine_set_index = "141";
constexpr std::string_view divine_bonus_code = "1401";
constexpr std::string_view divine_bracelet = "21390340";
constexpr std::string_view divine_support = "31390540";
constexpr std::string_view divine_stone = "32390650";

// std::string_view::substr throws when pos lies beyond the end; this returns an empty view
// instead, so codes that are too short compare unequal rather than fail.
std::string_view clamped_substr(std::string_view text, std::size_t pos, std::size_t count) {
  return pos >= text.size() ? std::string_view{} : text.substr(pos, count);
}

// Integer value of a digit text; -1 when it is not one.
long long digits_value(std::string_view text) {
  long long value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first character it can't use and still reports success, so the end
  // check is what makes "3a" give -1.
  if (text.empty() || error != std::errc{} || end != text.data() + text.size()) return -1;
  return value;
}

// "21390340" has "39" as its third and fourth characters and gives "139"; a code without those
// characters gives just "1".
std::string set_index_of(std::string_view code) {
  std::string set_index(1, '1');
  set_index.append(clamped_substr(code, 2, 2));
  return set_index;
}

// The reference points into the map, so it lasts only as long as that entry. The map has no lookup
// by view, hence the temporary string.
const std::string& name_of(const EquipNameMap& names, std::string_view code) {
  auto found = names.find(std::string(code));
  if (found == names.end()) throw std::out_of_range("no name for code " + std::string(code));
  return found->second;
}

bool contains(std::span<const std::string> codes, std::string_view code) {
  return std::find(codes.begin(), codes.end(), code) != codes.end();
}

long count_of(std::span<const std::string> codes, std::string_view code) {
  return std::count(codes.begin(), codes.end(), code);
}

// (set index, piece count) in order of first appearance.
std::vector<std::pair<std::string, int>> count_sets(std::span<const std::string> combination) {
  // A vector with a linear search keeps the order of first appearance, which get_set_on passes on
  // in its result. "11150", "12150", "21390340" give ("115", 2), ("139", 1).
  std::vector<std::pair<std::string, int>> counts;
  for (const std::string& code : combination) {
    std::string set_index = set_index_of(code);
    auto found = std::find_if(counts.begin(), counts.end(),
                              [&](const auto& entry) { return entry.first == set_index; });
    if (found == counts.end()) {
      counts.emplace_back(std::move(set_index), 1);
    } else {
      ++found->second;
    }
  }
  return counts;
}

// Names of the 8-character pieces; a divine stone with its partner is named as
// the "1401" bonus instead.
void append_special_piece_names(const EquipNameMap& names, std::span<const std::string> combination,
                                std::vector<std::string>& out) {
  std::vector<std::string> special;
  for (const std::string& code : combination) {
    if (code.size() == 8) special.push_back(code);
  }
  // Removes one occurrence only; a repeated code keeps its other entries.
  auto drop = [&special](std::string_view code) {
    auto found = std::find(special.begin(), special.end(), code);
    if (found != special.end()) special.erase(found);
  };
  // The bonus name needs exactly one stone. The bracelet is preferred as partner; with both
  // partners worn, the support stays in the list and is named on its own after the bonus.
  if (count_of(combination, divine_stone) == 1) {
    std::string_view partner;
    if (contains(combination, divine_bracelet)) {
      partner = divine_bracelet;
    } else if (count_of(combination, divine_support) == 1) {
      partner = divine_support;
    }
    if (!partner.empty()) {
      out.push_back(name_of(names, divine_bonus_code));
      drop(divine_stone);
      drop(partner);
    }
  }
  for (const std::string& code : special) out.push_back(name_of(names, code));
}

}  // namespace

const std::map<std::string, std::string, std::less<>>& slot_index_to_realname() {
  // Built on the first call and shared from then on; initialisation of a local static is
  // thread-safe.
  static const std::map<std::string, std::string, std::less<>> realnames = {
      {"11", "上衣"},
      {"12", "裤子"},
      {"13", "头肩"},
      {"14", "腰带"},
      {"15", "鞋子"},
      {"21", "手镯"},
      {"22", "项链"},
      {"23", "戒指"},
      {"31", "辅助装备"},
      {"32", "魔法石"},
      {"33", "耳环"},};
  return realnames;
}

std::string get_slot_index(std::string_view code) { return std::string(clamped_substr(code, 0, 2)); }

std::string get_set_name(std::string_view code) { return std::string(clamped_substr(code, 2, 2)); }

// Looks at the last character whatever the length, so callers that mean pieces must pass pieces.
bool is_god(std::string_view code) { return !code.empty() && code.back() == '1'; }

// The length is needed too: the piece "11150" also begins with "111".
bool is_weapon(std::string_view code) { return code.size() == 6 && code.starts_with("111"); }

bool is_legend(std::string_view code) { return get_set_name(code) == "36"; }

bool is_pulei(std::string_view code) {
  const std::string set_name = get_set_name(code);
  return set_name == "37" || set_name == "38";
}

bool can_convert_from_baibianguai(std::string_view code) {
  if (is_god(code) || code.size() == 8 || is_legend(code) || is_pulei(code)) return false;
  // The range test below can't replace this list: work uniforms carry set codes such as 15, 19 and
  // 23, which lie within it.
  if (std::find(work_uniforms.begin(), work_uniforms.end(), code) != work_uniforms.end()) {
    return false;
  }
  const long long set_code = digits_value(get_set_name(code));
  // The lower bound also refuses the -1 that digits_value returns for a missing or non-numeric set
  // code.
  return set_code >= 0 && set_code <= 35;
}

bool is_in_not_set_list(std::string_view set_index) {
  return std::find(not_set_list.begin(), not_set_list.end(), set_index) != not_set_list.end();
}

void modify_slots_order(SlotLists& items, SlotLists& not_select_items,
                        SlotLists& work_uniforms_items, SlotLists& transfer_slots_equips) {
  // A list of the wrong size throws when its turn comes, with the earlier lists already
  // rearranged. Calling this twice does not restore display order, as the permutation is not its
  // own inverse.
  for (SlotLists* lists : {&items, &not_select_items, &work_uniforms_items, &transfer_slots_equips}) {
    modify_slots_order_(*lists);
  }
}

int get_last_god_slot(const SlotLists& slot_lists) {
  // Scanning backwards makes the first hit the answer: god pieces at positions 0 and 2 give 2. The
  // index is signed so that the loop can end below zero.
  for (int position = static_cast<int>(slot_lists.size()) - 1; position >= 0; --position) {
    const auto& candidates = slot_lists[static_cast<std::size_t>(position)];
    if (std::any_of(candidates.begin(), candidates.end(),
                    [](const std::string& code) { return is_god(code); })) {
      return position;
    }
  }
  return -1;
}

std::vector<std::string> get_set_on(std::span<const std::string> combination) {
  // Looked up over the whole combination because both partners have set index "139" and so are
  // never counted under "141".
  const bool has_divine_partner =
      contains(combination, divine_bracelet) || contains(combination, divine_support);
  std::vector<std::string> set_on;
  for (const auto& [set_index, count] : count_sets(combination)) {
    // Five pieces of "115" have three active steps and give "1153"; a single piece has none and
    // adds no code.
    if (count > 1) set_on.push_back(set_index + std::to_string(set_step(count)));
    // One piece of "141" is enough here, unlike the line above. Each index occurs once in the
    // counts, so the bonus is added at most once.
    if (set_index == divine_set_index && has_divine_partner) {
      set_on.emplace_back(divine_bonus_code);
    }
  }
  return set_on;
}

std::pair<int, long long> sort_counter_key(const std::pair<std::string, int>& set_count) {
  // Negating the count lets an ascending sort put larger sets first: ("115", 5) becomes {-5, 115}
  // and precedes ("108", 3), which becomes {-3, 108}.
  return {-set_count.second, digits_value(set_count.first)};
}

std::vector<std::string> get_readable_names(const EquipNameMap& names, const std::string& weapon,
                                            std::span<const std::string> combination,
                                            std::span<const std::string> bless_switch) {
  std::vector<std::string> readable{name_of(names, weapon)};

  auto set_counts = count_sets(combination);
  std::erase_if(set_counts, [](const auto& entry) { return is_in_not_set_list(entry.first); });
  std::stable_sort(set_counts.begin(), set_counts.end(), [](const auto& left, const auto& right) {
    return sort_counter_key(left) < sort_counter_key(right);
  });
  for (const auto& [set_index, count] : set_counts) {
    readable.push_back(name_of(names, set_index) + "-" + std::to_string(count));
  }

  // Pieces whose set index was dropped above still appear here by their own names if they have 8
  // characters.
  append_special_piece_names(names, combination, readable);

  if (!bless_switch.empty()) {
    readable.emplace_back(bless_switch_marker);
    for (const std::string& code : bless_switch) readable.push_back(name_of(names, code));
  }
  return readable;
}

std::vector<std::string> get_slot_names(const EquipNameMap& names,
                                        std::span<const std::string> combination) {
  std::vector<std::string> display_order(combination.begin(), combination.end());
  // Works on a copy, since the span is read-only, and throws std::invalid_argument unless there
  // are 11 codes.
  reverse_modify_slots_order_(display_order);
  std::vector<std::string> slot_names;
  slot_names.reserve(display_order.size());
  for (const std::string& code : display_order) slot_names.push_back(name_of(names, code));
  return slot_names;
}

std::map<std::string, std::string> get_slot_names_dict(const EquipNameMap& names,
                                                       std::span<const std::string> combination) {
  const std::vector<std::string> slot_names = get_slot_names(names, combination);
  std::map<std::string, std::string> by_slot;
  // get_slot_names has already enforced 11 elements, so the index is in range, and both sequences
  // are in display order.
  for (int i = 0; i < slot_count; ++i) {
    by_slot.emplace(std::string(default_ordered_slots[i]), slot_names[static_cast<std::size_t>(i)]);
  }
  return by_slot;
}

std::vector<std::vector<std::pair<std::string, std::string>>> get_equip_slots_with_name(
    const EquipNameMap& names, const SlotLists& slot_lists) {
  std::vector<std::vector<std::pair<std::string, std::string>>> named;
  named.reserve(slot_lists.size());
  for (const auto& candidates : slot_lists) {
    // The reference stays valid because the outer vector doesn't grow while it is in use. An empty
    // slot list still gets an entry, which keeps positions aligned with the input.
    auto& slot = named.emplace_back();
    for (const std::string& code : candidates) slot.emplace_back(code, name_of(names, code));
  }
  return named;
}

}  // namespace velk
