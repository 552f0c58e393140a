// What the damage-dealer scorer reads of a complete combination besides its
// pieces' rows: the set-bonus rows in their order and the fix-up conditions as
// plain bit words. The facts of the first ten pieces are worked out once and
// kept while they stay, so that a combination that only changes its last piece
// costs one look-up of that piece.
//
// One thread; holds a reference to the tables, which must outlive it.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "fixup_conditions.h"
#include "interned_tables.h"
#include "search_context.h"

namespace velk {

// The fix-up conditions of one combination as bit words (worn codes, set-bonus
// codes); the two switches are the tables' and the same for every key.
struct ConditionKey {
  std::array<std::uint64_t, 2> worn{};
  std::uint64_t set = 0;

  bool operator==(const ConditionKey&) const = default;
  std::uint64_t hash() const {
    auto mix = [](std::uint64_t x) {  // the finaliser of splitmix64
      x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
      x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
      return x ^ (x >> 31);
    };
    return mix(mix(mix(worn[0]) ^ worn[1]) ^ set);
  }
  FixupConditions conditions(const InternedTables& tables) const;
};

struct LeafFacts {
  std::array<int, slot_count> piece_rows{};  // the neutral row for a piece without one
  std::array<int, slot_count + 1> bonus_rows{};
  int bonus_count = 0;
  ConditionKey key;
};

class LeafFactsCache {
 public:
  explicit LeafFactsCache(const InternedTables& tables);

  // The facts of the combination's first ten pieces with `last` at the last
  // position; valid until the next call. Throws GameDataError, as the scalar
  // scorer does and in its order, when a row that the leaf sums holds a cell
  // that is not a number.
  const LeafFacts& of(const InternedCombination& combination, CodeId last);

 private:
  struct SetCount {
    int set_id;
    int count;
  };
  bool same_prefix(const InternedCombination& combination) const;
  void start_prefix(const InternedCombination& combination);
  void check_rows() const;

  const InternedTables& tables_;
  std::vector<std::array<std::uint64_t, 2>> worn_words_;  // per code id
  std::vector<char> row_has_error_;                       // per row
  // The first ten pieces and what they give.
  std::array<CodeId, slot_count - 1> prefix_ids_{};
  bool has_prefix_ = false;
  std::array<SetCount, slot_count> prefix_sets_{};  // by first appearance
  int prefix_set_count_ = 0;
  bool prefix_triggers_1401_ = false;
  bool prefix_row_error_ = false;
  ConditionKey prefix_key_;
  LeafFacts facts_;
};

}  // namespace velk
