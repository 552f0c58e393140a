/*
 * Keeps which equipment pieces are ticked, groups them into sets and passes the resulting pictures
 * to the view. add_piece() has to run first, since the set operations know just the sets it
 * recorded. Clicks, resets and loads then change states_ and afterwards refresh the pieces and
 * sets concerned. The mutex covers states_ alone and isn't recursive: state() and set_complete()
 * lock it themselves, so an operation must leave its own locked block before it calls them.
 */
#include "orlimar/model/grid_model.h"

#include <fmt/format.h>

#include <algorithm>
#include <set>

#include "common.h"

namespace velk {
namespace {
// The last character decides: a code ending in '1' counts as a god piece. The first two characters
// are the slot, so "11010" and "11011" share slot "11".
bool is_god(const std::string& code) { return !code.empty() && code.back() == '1'; }
std::string slot_of(const std::string& code) { return code.substr(0, 2); }
const std::vector<std::string> kNoPieces;
}  // namespace

BatchFlags batch_flags_of(const Config& config) {
  const BatchOpConfig& b = config.ui.batch_op;
  // Positional, so the order must match the fields of BatchFlags; all four are bool, and a swapped
  // pair would still compile.
  return {b.check_all_including_god, b.reset_including_god, b.check_all_including_weapon, b.reset_including_weapon};
}

std::string set_not_found_message(const std::string& set_index) {
  return fmt::format("无法找到套装{}相关的信息", set_index);
}

void GridModel::add_piece(const std::string& code, const std::string& set_index) {
  {
    std::lock_guard lock(mutex_);
    // try_emplace leaves an existing state alone, so adding a piece whose tick is already known
    // doesn't clear it.
    states_.try_emplace(tick_key(code), 0);
  }
  set_of_[code] = set_index;
  auto [it, inserted] = pieces_.try_emplace(set_index);
  // pieces_ is unordered; set_order_ keeps the order of first appearance, which the refreshes and
  // check_all() follow.
  if (inserted) set_order_.push_back(set_index);
  if (std::find(it->second.begin(), it->second.end(), code) == it->second.end()) it->second.push_back(code);
}

int GridModel::state(const std::string& code) const {
  std::lock_guard lock(mutex_);
  auto it = states_.find(tick_key(code));
  return it == states_.end() ? 0 : it->second;
}

bool GridModel::has_entry(const std::string& code) const {
  std::lock_guard lock(mutex_);
  return states_.count(tick_key(code)) != 0;
}

TickStateMap GridModel::snapshot() const {
  std::lock_guard lock(mutex_);
  return states_;
}

const std::vector<std::string>& GridModel::pieces_of(const std::string& set_index) const {
  auto it = pieces_.find(set_index);
  // The shared empty list gives an unknown set a valid reference to return.
  return it == pieces_.end() ? kNoPieces : it->second;
}

std::optional<bool> GridModel::set_complete(const std::string& set_index) const {
  auto it = pieces_.find(set_index);
  if (it == pieces_.end()) return std::nullopt;
  const std::vector<std::string>& pieces = it->second;
  std::set<std::string> ticked_slots;
  std::size_t ticked = 0;
  bool has_god = false;
  {
    std::lock_guard lock(mutex_);
    for (const std::string& code : pieces) {
      auto state = states_.find(tick_key(code));
      if (state != states_.end() && state->second == 1) {
        ++ticked;
        ticked_slots.insert(slot_of(code));
      }
      has_god = has_god || is_god(code);
    }
  }
  // With a god piece, distinct ticked slots count instead of pieces. For "11010", "11011" and
  // "12010", ticking the last two covers slots 11 and 12, and 2 + 1 == 3 makes the set complete
  // without "11010".
  if (has_god) return ticked_slots.size() + 1 == pieces.size();
  return ticked == pieces.size();
}

void GridModel::set_state_locked(const std::string& code, int value) { states_[tick_key(code)] = value; }

void GridModel::show_piece(const std::string& code, bool ticked) {
  if (!view_) return;
  const std::string failure = view_->show_piece(code, ticked);
  if (!failure.empty()) LOG_ERROR("{}", failure);
}

void GridModel::show_set(const std::string& set_index, bool complete) {
  if (!view_) return;
  const std::string failure = view_->show_set(set_index, complete);
  if (!failure.empty()) LOG_ERROR("{}", failure);
}

void GridModel::click_equipment(const std::string& code) {
  int now = 0;
  {
    std::lock_guard lock(mutex_);
    int& state = states_[tick_key(code)];
    // Any value but 1 becomes 1. That includes a missing entry, which operator[] has just created
    // as 0.
    state = state == 1 ? 0 : 1;
    now = state;
  }
  show_piece(code, now == 1);
  auto set = set_of_.find(code);
  if (set != set_of_.end()) check_set(set->second);
}

void GridModel::check_set(const std::string& set_index) {
  const std::optional<bool> complete = set_complete(set_index);
  if (!complete) {
    LOG_ERROR("{}", set_not_found_message(set_index));
    return;
  }
  show_set(set_index, *complete);
}

void GridModel::click_set(const std::string& set_index, const BatchFlags& flags) {
  auto it = pieces_.find(set_index);
  if (it == pieces_.end()) {
    LOG_ERROR("{}", set_not_found_message(set_index));
    return;
  }
  std::vector<std::string> considered;
  for (const std::string& code : it->second) {
    if (!is_god(code) || flags.check_all_including_god) considered.push_back(code);
  }
  std::size_t ticked = 0;
  {
    std::lock_guard lock(mutex_);
    for (const std::string& code : considered) {
      auto state = states_.find(tick_key(code));
      if (state != states_.end() && state->second == 1) ++ticked;
    }
  }
  // A single unticked piece is enough to tick them all: 3 of 5 ticked gives 5, while 5 of 5 gives
  // none. God pieces left out by the flag neither count here nor change.
  const bool tick = ticked < considered.size();
  {
    std::lock_guard lock(mutex_);
    for (const std::string& code : considered) set_state_locked(code, tick ? 1 : 0);
  }
  for (const std::string& code : considered) show_piece(code, tick);
  show_set(set_index, tick);
}

void GridModel::check_equipment() {
  for (const auto& [code, set_index] : set_of_) show_piece(code, state(code) == 1);
}

std::optional<std::string> GridModel::reset_equips(const LayoutConfig& layout, const BatchFlags& flags) {
  std::lock_guard lock(mutex_);
  // The lock is held for the whole walk, so the callback has to write through set_state_locked();
  // a call to state() in it would lock the mutex twice.
  return walk_layout_pieces(layout, [&](const LayoutPiece& piece) {
    if (piece.from_set_block && piece.god && !flags.reset_including_god) return;
    set_state_locked(piece.code, 0);
  });
}

std::optional<std::string> GridModel::reset_all_equips(const LayoutConfig& layout, const BatchFlags& flags) {
  if (auto unsupported = reset_equips(layout, flags)) return unsupported;
  check_equipment();
  for (const std::string& set_index : set_order_) check_set(set_index);
  return std::nullopt;
}

std::optional<std::string> GridModel::check_all(const LayoutConfig& layout, const BatchFlags& flags) {
  if (auto unsupported = reset_all_equips(layout, flags)) return unsupported;
  // click_set() toggles, so the reset has to come first: a set that was already fully ticked would
  // otherwise be cleared here.
  for (const std::string& set_index : set_order_) click_set(set_index, flags);
  return std::nullopt;
}

void GridModel::apply_loaded_ticks(const TickStateMap& ticks) {
  {
    std::lock_guard lock(mutex_);
    // Merges instead of replacing: entries that `ticks` doesn't name keep their state. Its keys
    // are used as they are, without tick_key().
    for (const auto& [key, value] : ticks) states_[key] = value;
  }
  check_equipment();
  for (const std::string& set_index : set_order_) check_set(set_index);
}

}  // namespace velk
