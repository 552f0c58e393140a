/*
 * Stores subtrees in a fixed table with one slot per hash index, while their leaves and codes sit
 * in two growing arrays shared by the entries. Entries refer to leaves, and leaves to codes, by
 * index, so the three are filled together and forgotten together.
 */
#include "subtree_memory.h"

#include <random>

namespace velk {
SubtreeMemory::SubtreeMemory(std::size_t set_count, std::uint64_t seed)
    : set_keys_(set_count * kCounts), entries_(kEntries) {
  std::mt19937_64 random(seed);
  for (std::size_t set = 0; set < set_count; ++set) {
    // Count 0 gets no random key, so a set without pieces leaves the combined key unchanged.
    for (std::size_t count = 1; count < kCounts; ++count)
      set_keys_[set * kCounts + count] = {random(), random()};
  }
}

void SubtreeMemory::forget_all() {
  // Entries left behind would point into arrays that are filled anew.
  std::fill(entries_.begin(), entries_.end(), Entry{});
  leaves_.clear();
  codes_.clear();
}

void SubtreeMemory::remember(const CountsKey& counts, const SubtreeState& state,
                             std::int64_t nodes, bool read_shared_best, const ScoredLeaf* first,
                             const ScoredLeaf* last) {
  const std::size_t leaf_count = static_cast<std::size_t>(last - first);
  // Upper bound per leaf: 11 pieces, 11 work uniforms and 11 transfers.
  const std::size_t most_codes = leaf_count * 33;
  // A subtree too large even for an empty store is skipped before it can push out the others.
  if (leaf_count > kMaxLeaves || most_codes > kMaxCodes) return;
  if (leaves_.size() + leaf_count > kMaxLeaves || codes_.size() + most_codes > kMaxCodes)
    forget_all();
  RememberedSubtree subtree{nodes, read_shared_best, static_cast<std::uint32_t>(leaves_.size()), 0};
  for (const ScoredLeaf* leaf = first; leaf != last; ++leaf) {
    RememberedLeaf remembered;
    remembered.begin = static_cast<std::uint32_t>(codes_.size());
    const InternedVariants& variants = leaf->variants;
    // A shapeshifter used before the subtree belongs to the prefix, not to this leaf.
    remembered.baibianguai = state.shapeshifter_used ? -1 : variants.baibianguai;
    remembered.value = static_cast<std::int16_t>(leaf->value);
    remembered.has_god = leaf->has_god;
    remembered.uniforms = static_cast<std::uint8_t>(variants.uniform_count - state.uniform_count);
    remembered.transfers = static_cast<std::uint8_t>(variants.transfer_count - state.transfer_count);
    // Pieces come first, then added uniforms, then added transfers. From position 7 with one added
    // uniform, that is 4 + 1 = 5 codes.
    codes_.insert(codes_.end(), leaf->pieces.begin() + state.position, leaf->pieces.end());
    codes_.insert(codes_.end(), variants.uniforms.begin() + state.uniform_count,
                  variants.uniforms.begin() + variants.uniform_count);
    codes_.insert(codes_.end(), variants.transfers.begin() + state.transfer_count,
                  variants.transfers.begin() + variants.transfer_count);
    leaves_.push_back(remembered);
  }
  subtree.leaves_end = static_cast<std::uint32_t>(leaves_.size());
  const std::uint64_t packed = state.packed();
  // Replaces whatever held the slot; the old subtree's leaves stay in the arrays until everything
  // is forgotten.
  entries_[index(counts, packed)] = {counts, packed, subtree};
}

}  // namespace velk
