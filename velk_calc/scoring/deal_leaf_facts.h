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

  bool operator==(const ConditionKey& other) const {
    return worn[0] == other.worn[0] && worn[1] == other.worn[1] && set == other.set;
  }
  std::uint64_t hash() const {
    auto mix = [](std::uint64_t x) {  // the finaliser of splitmix64
      x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
      x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
      return x ^ (x >> 31);
    };
    return mix(mix(mix(worn[0]) ^ worn[1]) ^ set);
  }
  // Cheaper, with its good bits at the bottom: for small tables.
  std::uint64_t quick_hash() const {
    const std::uint64_t x = (worn[0] * 0x9e3779b97f4a7c15ULL) ^ (worn[1] * 0xc2b2ae3d27d4eb4fULL) ^
                            (set * 0x165667b19e3779f9ULL);
    return x ^ (x >> 32) ^ (x >> 47);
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

  // Takes the combination's first ten pieces, for the leaves after it. Throws
  // std::invalid_argument when it holds fewer.
  void set_prefix(const InternedCombination& combination);

  // The facts of those ten pieces with `last` at the last position; valid until
  // the next call. Throws GameDataError, as the scalar scorer does and in its
  // order, when a row that the leaf sums holds a cell that is not a number.
  const LeafFacts& with_last(CodeId last);

 private:
  struct SetCount {
    int set_id;
    int count;
  };
  // What the first `depth` pieces give, for depth 0 ... 10.
  struct Level {
    ConditionKey key;  // worn bits only
    bool triggers_1401 = false;
    bool row_error = false;
    std::array<SetCount, slot_count> sets{};  // by first appearance
    int set_count = 0;
  };
  // A set of the first ten pieces: its bonus row and bit (0: none) with its
  // pieces there and with one more.
  struct PrefixSet {
    int set_id;
    int row;
    int row_with_one_more;
    std::uint64_t bit;
    std::uint64_t bit_with_one_more;
    bool is_141;
  };
  void advance_prefix(const InternedCombination& combination);
  void start_prefix_sets();
  void check_rows() const;

  const InternedTables& tables_;
  std::vector<std::array<std::uint64_t, 2>> worn_words_;  // per code id
  std::vector<char> row_has_error_;                       // per row
  // The first ten pieces: levels_[d] holds while ids 0 ... d - 1 agree.
  std::array<CodeId, slot_count - 1> prefix_ids_{};
  int prefix_depth_ = 0;
  std::array<Level, slot_count> levels_{};
  std::array<PrefixSet, slot_count> prefix_sets_{};
  int prefix_set_count_ = 0;
  std::uint64_t prefix_bits_ = 0;      // the set-bonus bits of the first ten pieces
  std::vector<std::int8_t> set_slot_;  // per set: its index in prefix_sets_, or -1
  LeafFacts facts_;
};

}  // namespace velk
