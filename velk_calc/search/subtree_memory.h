// Memory of searched subtrees for the combination search. Deep in the search the
// same state recurs under many prefixes (the same sets in another order, pieces
// of sets that no later position holds), and its subtree then counts the same
// nodes and scores the same completions. A subtree is remembered by the state it
// starts from, with its node count and the completions it scored; meeting the
// state again, the search counts the nodes and scores those completions (each
// once more through the leaf step, so bests and heaps see them as before)
// without searching the subtree.
//
// The state of a subtree starting at position p is everything its search reads:
// p, the god flag, the running set-bonus count, the variant counts and whether
// the shapeshifter is used, the cached best, and the piece counts of the sets
// that positions p and later hold. The counts enter as a 128-bit sum of random
// keys per (set, count); all the rest is compared exactly.
//
// Only subtrees that handed nothing over and kept the cached best are
// remembered. One whose search read the shared best is used again only after
// one read shows the same best: the literal rules with all its reads at that
// moment.
//
// One thread; owned by a search context and kept across the work items of one
// calculation.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "interned_tables.h"
#include "interned_variants.h"

namespace velk {

struct CountsKey {
  std::uint64_t low = 0;
  std::uint64_t high = 0;

  CountsKey& operator^=(const CountsKey& other) {
    low ^= other.low;
    high ^= other.high;
    return *this;
  }
  friend CountsKey operator^(CountsKey a, const CountsKey& b) { return a ^= b; }
  friend bool operator==(const CountsKey&, const CountsKey&) = default;
};

// The search state of a subtree apart from its set counts, packed exactly.
struct SubtreeState {
  int position = 0;  // first free position, 0 ... 11
  bool has_god = false;
  int set_bonus_value = 0;  // 0 ... 63
  bool shapeshifter_used = false;
  int uniform_count = 0;   // 0 ... 11
  int transfer_count = 0;  // 0 ... 11
  int cached_best = 0;

  std::uint64_t packed() const {
    // 4 + 1 + 6 + 1 + 4 + 4 bits, then the best as a 32-bit pattern.
    const std::uint64_t fields = static_cast<std::uint64_t>(position) |
                                 static_cast<std::uint64_t>(has_god) << 4 |
                                 static_cast<std::uint64_t>(set_bonus_value & 63) << 5 |
                                 static_cast<std::uint64_t>(shapeshifter_used) << 11 |
                                 static_cast<std::uint64_t>(uniform_count) << 12 |
                                 static_cast<std::uint64_t>(transfer_count) << 16;
    return fields | static_cast<std::uint64_t>(static_cast<std::uint32_t>(cached_best)) << 32;
  }
};

// A scored complete combination as the search held it: all pieces, the variant
// fields, its count with the god step and the god flag.
struct ScoredLeaf {
  std::array<CodeId, slot_count> pieces{};
  InternedVariants variants;
  int value = 0;
  bool has_god = false;
};

// One remembered completion: the pieces from the subtree's first position on and
// the variant pieces the subtree added, in SubtreeMemory::codes from `begin`.
struct RememberedLeaf {
  std::uint32_t begin = 0;
  std::int32_t baibianguai = -1;  // -1: the subtree set none
  std::int16_t value = 0;
  bool has_god = false;
  std::uint8_t uniforms = 0;
  std::uint8_t transfers = 0;
};

struct RememberedSubtree {
  std::int64_t nodes = 0;
  bool read_shared_best = false;
  std::uint32_t leaves_begin = 0;  // in SubtreeMemory::leaves
  std::uint32_t leaves_end = 0;
};

class SubtreeMemory {
 public:
  // `set_count`: sets of the calculation's tables; `seed` makes the keys.
  explicit SubtreeMemory(std::size_t set_count, std::uint64_t seed = 0x5eed);

  // Key of one set holding `count` pieces (0 ... 11); 0 for no piece.
  const CountsKey& set_key(int set_id, int count) const {
    return set_keys_[static_cast<std::size_t>(set_id) * kCounts + static_cast<std::size_t>(count)];
  }

  // The remembered subtree of that state, or nullptr.
  const RememberedSubtree* find(const CountsKey& counts, const SubtreeState& state) const {
    const std::uint64_t packed = state.packed();
    const Entry& entry = entries_[index(counts, packed)];
    return entry.state == packed && entry.counts == counts ? &entry.subtree : nullptr;
  }

  // Remembers the subtree of `state`: its nodes, whether it read the shared best,
  // and its scored leaves (complete, as the search held them), of which it keeps
  // the pieces from state.position on and the variant pieces added after the
  // state's counts. Forgets everything first when the store is full.
  void remember(const CountsKey& counts, const SubtreeState& state, std::int64_t nodes,
                bool read_shared_best, const ScoredLeaf* first, const ScoredLeaf* last);

  const RememberedLeaf* leaves() const { return leaves_.data(); }
  const CodeId* codes() const { return codes_.data(); }

 private:
  static constexpr std::size_t kCounts = slot_count + 1;
  static constexpr int kEntryBits = 12;
  static constexpr std::size_t kEntries = std::size_t{1} << kEntryBits;
  static constexpr std::size_t kMaxLeaves = std::size_t{1} << 21;
  static constexpr std::size_t kMaxCodes = std::size_t{1} << 23;
  struct Entry {
    CountsKey counts;
    std::uint64_t state = ~std::uint64_t{0};  // no packed state has all bits set
    RememberedSubtree subtree;
  };
  static std::size_t index(const CountsKey& counts, std::uint64_t state) {
    const std::uint64_t mixed = counts.low ^ (state * 0x9e3779b97f4a7c15ULL);
    return static_cast<std::size_t>(mixed >> (64 - kEntryBits));
  }
  void forget_all();

  std::vector<CountsKey> set_keys_;
  std::vector<Entry> entries_;
  std::vector<RememberedLeaf> leaves_;
  std::vector<CodeId> codes_;
};

// Keys of the set counts of a combination being built, grouped by the position
// after which each set has no candidate left (its reach end), so that the key of
// the sets still held by the positions from p on is a few XORs.
class CountsByReach {
 public:
  CountsByReach(const SubtreeMemory& keys, const std::uint8_t* set_reach_end)
      : keys_(keys), reach_end_(set_reach_end) {}

  // A set that counts went from `before` to `after` pieces.
  void change(int set_id, int before, int after) {
    by_end_[reach_end_[set_id]] ^= keys_.set_key(set_id, before) ^ keys_.set_key(set_id, after);
  }
  // Key of the sets that have candidates at `position` or later.
  CountsKey from(int position) const {
    CountsKey key;
    for (int end = position + 1; end <= slot_count; ++end) key ^= by_end_[end];
    return key;
  }
  bool held_from(int set_id, int position) const { return reach_end_[set_id] > position; }

 private:
  const SubtreeMemory& keys_;
  const std::uint8_t* reach_end_;
  std::array<CountsKey, slot_count + 1> by_end_{};
};

}  // namespace velk
