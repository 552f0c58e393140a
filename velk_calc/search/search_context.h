// The interned form of the combination being built, kept beside a search state
// while the search runs: placed code ids, piece counts per set and the running
// set-bonus count used for pruning.
//
// One thread; a SearchContext is built from a state's tables and its current
// `selected_combination` (a work item's prefix).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

#include "candidate_masks.h"
#include "equipment.h"
#include "interned_tables.h"
#include "interned_variants.h"
#include "subtree_memory.h"

namespace velk {

// Steps that one more piece adds to a set already worn with `count` pieces.
inline constexpr std::array<int, 12> set_step_gain = [] {
  std::array<int, 12> gain{};
  for (int count = 0; count < 12; ++count) gain[count] = set_step(count + 1) - set_step(count);
  return gain;
}();

// Whether one more piece on `count` pieces changes whether the set gains a step
// with the piece after it (the sets whose candidates gain a step change then).
inline constexpr std::array<bool, 12> gain_flips_on_add = [] {
  std::array<bool, 12> flips{};
  for (int count = 0; count < 11; ++count)
    flips[count] = (set_step_gain[count] != 0) != (set_step_gain[count + 1] != 0);
  return flips;
}();

class InternedCombination {
 public:
  explicit InternedCombination(std::size_t set_count = 0);

  void place(CodeId id, int set_id, bool counts_for_set);
  void place(CodeId id, const CodeInfo& info) { place(id, info.set_id, info.counts_for_set); }
  // Removes the last placed code.
  void remove_last();

  int size() const { return size_; }
  CodeId at(int position) const { return ids_[position]; }
  const CodeId* begin() const { return ids_.data(); }
  const CodeId* end() const { return ids_.data() + size_; }
  // Pieces of a set in the combination (every set, also those of not_set_list).
  int count_of_set(int set_id) const { return set_counts_[set_id]; }
  int set_at(int position) const { return set_ids_[position]; }
  // Whether no earlier position holds a piece of the set at `position`.
  bool first_of_set_at(int position) const {
    for (int before = 0; before < position; ++before) {
      if (set_ids_[before] == set_ids_[position]) return false;
    }
    return true;
  }
  bool counts_for_set_at(int position) const { return counts_for_set_[position]; }
  // calc_equip_value of the placed codes.
  int set_bonus_value() const { return set_bonus_value_; }
  // Sets that ever held a piece of this combination (their keys stay in
  // `selected_set_2_equips_map`).
  bool touched(int set_id) const { return touched_[set_id] != 0; }

 private:
  std::array<CodeId, 11> ids_{};
  std::array<std::uint16_t, 11> set_ids_{};
  std::array<bool, 11> counts_for_set_{};
  std::array<int, 11> steps_added_{};  // set-bonus steps each placement added
  int size_ = 0;
  // Not a character type: a write to one would make the compiler reload
  // everything else the search keeps in memory.
  std::vector<std::uint16_t> set_counts_;
  std::vector<std::uint16_t> touched_;
  int set_bonus_value_ = 0;
};

inline void InternedCombination::place(CodeId id, int set_id, bool counts_for_set) {
  if (size_ >= 11) throw std::logic_error("a combination holds at most 11 pieces");
  ids_[size_] = id;
  set_ids_[size_] = static_cast<std::uint16_t>(set_id);
  counts_for_set_[size_] = counts_for_set;
  std::uint16_t& count = set_counts_[set_id];
  const int steps = counts_for_set ? set_step_gain[count] : 0;
  steps_added_[size_] = steps;
  set_bonus_value_ += steps;
  ++size_;
  ++count;
  touched_[set_id] = 1;
}

inline void InternedCombination::remove_last() {
  --size_;
  --set_counts_[set_ids_[size_]];
  set_bonus_value_ -= steps_added_[size_];
}

class DealLanes;

class SearchContext {
 public:
  explicit SearchContext(const CalcStepData& state);

  InternedTables tables;
  CandidateMasks masks;  // of `tables`
  SubtreeMemory subtree_memory;  // of `tables`, across the prefixes searched
  std::vector<ScoredLeaf> leaf_log;  // leaves scored while subtrees are recorded
  InternedCombination combination;
  InternedVariants variants;
  SearchStats stats;
  std::shared_ptr<DealLanes> deal_lanes;  // the damage-dealer scorer's, made at its first leaf

  // Starts over on the prefix of `state` (its `selected_combination`, variant
  // fields and set map keys), keeping the tables: a state of the same
  // calculation may be searched again with another prefix. Throws
  // std::invalid_argument for a code the tables lack.
  void start_prefix(const CalcStepData& state);

  // Writes `selected_combination` and the variant fields (`baibianguai`,
  // `upgrade_work_uniforms`, `transfered_equips`) of the state from the interned
  // combination and variants; the search keeps only the prefix's values there
  // and writes the rest for readers of the whole combination (see restore_prefix).
  void materialize_combination(CalcStepData& state) const;
  // Sets those fields back to the prefix's values.
  void restore_prefix(CalcStepData& state) const;

  // Writes `selected_set_2_equips_map` of the state from the interned combination:
  // the keys it had on entry and every set ever touched, each with its placed codes.
  // The map's nodes are kept where the keys stay (they only grow while a search
  // runs), so writing it again costs little.
  void materialize_set_map(CalcStepData& state) const;

 private:
  std::vector<std::string> set_keys_;  // per set: its key in the set map (the set code)
  std::vector<int> sets_by_key_;       // set ids in ascending order of their keys
  mutable std::vector<SetCodeMap::iterator> key_nodes_;  // per set, while writing the map
  std::vector<std::string> entry_set_keys_;  // ascending
  int prefix_size_ = 0;
  InternedVariants prefix_variants_;
};

}  // namespace velk
