// The interned form of the combination being built, kept beside a search state
// while the search runs: placed code ids, piece counts per set and the running
// set-bonus count used for pruning.
//
// One thread; built by make_search_context() from a state's tables and its
// current `selected_combination` (a work item's prefix).
#pragma once

#include "velk_calc/equipment.h"
#include "velk_calc/interned_tables.h"

#include <array>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace velk {

class InternedCombination {
 public:
  explicit InternedCombination(std::size_t set_count = 0);

  void place(CodeId id, const CodeInfo& info);
  // Removes the last placed code.
  void remove_last(const InternedTables& tables);

  int size() const { return size_; }
  CodeId at(int position) const { return ids_[position]; }
  const CodeId* begin() const { return ids_.data(); }
  const CodeId* end() const { return ids_.data() + size_; }
  // Pieces of a set in the combination (every set, also those of not_set_list).
  int count_of_set(int set_id) const { return set_counts_[set_id]; }
  // calc_equip_value of the placed codes.
  int set_bonus_value() const { return set_bonus_value_; }
  // Sets that ever held a piece of this combination (their keys stay in
  // `selected_set_2_equips_map`).
  bool touched(int set_id) const { return touched_[set_id] != 0; }

 private:
  std::array<CodeId, 11> ids_{};
  int size_ = 0;
  std::vector<std::uint8_t> set_counts_;
  std::vector<std::uint8_t> touched_;
  int set_bonus_value_ = 0;
};

inline void InternedCombination::place(CodeId id, const CodeInfo& info) {
  if (size_ >= 11) throw std::logic_error("a combination holds at most 11 pieces");
  ids_[size_++] = id;
  std::uint8_t& count = set_counts_[info.set_id];
  if (info.counts_for_set) set_bonus_value_ += set_step(count + 1) - set_step(count);
  ++count;
  touched_[info.set_id] = 1;
}

inline void InternedCombination::remove_last(const InternedTables& tables) {
  const CodeInfo& info = tables.info(ids_[--size_]);
  std::uint8_t& count = set_counts_[info.set_id];
  --count;
  if (info.counts_for_set) set_bonus_value_ -= set_step(count + 1) - set_step(count);
}

class SearchContext {
 public:
  explicit SearchContext(const CalcStepData& state);

  InternedTables tables;
  InternedCombination combination;
  SearchStats stats;

  // Writes `selected_set_2_equips_map` of the state from the interned combination:
  // the keys it had on entry and every set ever touched, each with its placed codes.
  void materialize_set_map(CalcStepData& state) const;

 private:
  std::vector<std::string> entry_set_keys_;
};

}  // namespace velk
