/*
 * Stores searched subtrees under a counts key plus a state, then checks what comes back for that
 * pair and that a changed key or state finds nothing. A leaf goes in as a full eleven-piece result
 * and comes out as a tail: the codes from the state's position on, then the variants added below
 * the state. The counts keys are xors of one set key per set and count. The last test checks the
 * running form of that key, which is updated placement by placement and read from a given
 * position.
 */
#include "subtree_memory.h"

#include <gtest/gtest.h>

#include <vector>

namespace velk {
namespace {

// The state already holds one uniform and no transfer, so of the two uniforms in leaf_with only
// the second counts as added below it.
SubtreeState state_at(int position) {
  SubtreeState state;
  state.position = position;
  state.set_bonus_value = 3;
  state.uniform_count = 1;
  state.transfer_count = 0;
  state.cached_best = 6;
  return state;
}

// Pieces are numbered upward from first_piece, so the code at position p is first_piece + p. The
// god flag follows the parity of the value, which makes leaves 6 and 7 differ in both fields.
ScoredLeaf leaf_with(int value, CodeId first_piece) {
  ScoredLeaf leaf;
  for (int i = 0; i < 11; ++i) leaf.pieces[i] = static_cast<CodeId>(first_piece + i);
  leaf.value = value;
  leaf.has_god = value % 2 == 0;
  leaf.variants.baibianguai = 40;
  leaf.variants.uniforms[0] = 50;  // present at the state already
  leaf.variants.uniforms[1] = 51;
  leaf.variants.uniform_count = 2;
  leaf.variants.transfers[0] = 60;
  leaf.variants.transfer_count = 1;
  return leaf;
}

TEST(SubtreeMemory, KeepsTheTailOfEveryLeafFromTheStatesPositionAndTheAddedVariants) {
  SubtreeMemory memory(4);
  const CountsKey counts = memory.set_key(1, 2) ^ memory.set_key(3, 1);
  const SubtreeState state = state_at(8);
  const std::vector<ScoredLeaf> leaves = {leaf_with(6, 100), leaf_with(7, 200)};
  memory.remember(counts, state, 42, true, leaves.data(), leaves.data() + leaves.size());

  const RememberedSubtree* found = memory.find(counts, state);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->nodes, 42);
  EXPECT_TRUE(found->read_shared_best);
  ASSERT_EQ(found->leaves_end - found->leaves_begin, 2u);
  for (std::uint32_t i = 0; i < 2; ++i) {
    const RememberedLeaf& leaf = memory.leaves()[found->leaves_begin + i];
    // Tails lie in one flat code array and begin is an index into it. Here a tail is 3 pieces + 1
    // uniform + 1 transfer = 5 codes.
    const CodeId* code = memory.codes() + leaf.begin;
    const CodeId first = i == 0 ? 100 : 200;
    // Positions 8, 9, 10; then the uniform added after the state's one; then the transfer.
    EXPECT_EQ(std::vector<CodeId>(code, code + 5),
              (std::vector<CodeId>{static_cast<CodeId>(first + 8), static_cast<CodeId>(first + 9),
                                   static_cast<CodeId>(first + 10), 51, 60}));
    EXPECT_EQ(leaf.uniforms, 1);
    EXPECT_EQ(leaf.transfers, 1);
    EXPECT_EQ(leaf.baibianguai, 40);  // the state had no shapeshifter piece
    EXPECT_EQ(leaf.value, leaves[i].value);
    EXPECT_EQ(leaf.has_god, leaves[i].has_god);
  }
}

TEST(SubtreeMemory, FindsOnlyTheSameCountsAndState) {
  SubtreeMemory memory(4);
  const CountsKey counts = memory.set_key(1, 2);
  const SubtreeState state = state_at(7);
  // An empty leaf range is still a remembered subtree: find must return an entry with no leaves,
  // not null.
  memory.remember(counts, state, 5, false, nullptr, nullptr);
  ASSERT_NE(memory.find(counts, state), nullptr);
  EXPECT_EQ(memory.find(counts, state)->leaves_begin, memory.find(counts, state)->leaves_end);

  EXPECT_EQ(memory.find(memory.set_key(1, 3), state), nullptr);
  EXPECT_EQ(memory.find(counts ^ memory.set_key(2, 1), state), nullptr);
  // Each entry alters a single field of the state, so a field left out of the comparison shows up
  // as its own failing change number.
  const std::vector<void (*)(SubtreeState&)> changes = {
      [](SubtreeState& s) { s.position = 8; },       [](SubtreeState& s) { s.has_god = true; },
      [](SubtreeState& s) { s.set_bonus_value = 4; }, [](SubtreeState& s) { s.shapeshifter_used = true; },
      [](SubtreeState& s) { s.uniform_count = 2; },  [](SubtreeState& s) { s.transfer_count = 1; },
      [](SubtreeState& s) { s.cached_best = 7; },    [](SubtreeState& s) { s.cached_best = -1; }};
  for (std::size_t i = 0; i < changes.size(); ++i) {
    SubtreeState other = state;
    changes[i](other);
    EXPECT_EQ(memory.find(counts, other), nullptr) << "change " << i;
  }
  // A shapeshifter piece the state already had is not the subtree's.
  SubtreeState used = state;
  used.shapeshifter_used = true;
  const ScoredLeaf leaf = leaf_with(6, 0);
  memory.remember(counts, used, 1, false, &leaf, &leaf + 1);
  EXPECT_EQ(memory.leaves()[memory.find(counts, used)->leaves_begin].baibianguai, -1);
}

TEST(CountsByReach, KeysOnlyTheSetsHeldFromAPosition) {
  SubtreeMemory memory(3);
  // The ends are exclusive: from(4) no longer counts set 0, and from(9) drops set 1 as well.
  const std::uint8_t reach_end[] = {4, 9, 11};  // set 0 ends after position 3, set 1 after 8
  CountsByReach counts(memory, reach_end);
  counts.change(0, 0, 1);
  counts.change(1, 0, 1);
  // The arguments are set, old count, new count. After 0 to 1 to 2 the key must hold set_key(1, 2)
  // alone, with nothing left of count 1.
  counts.change(1, 1, 2);
  counts.change(2, 0, 1);
  EXPECT_EQ(counts.from(0), memory.set_key(0, 1) ^ memory.set_key(1, 2) ^ memory.set_key(2, 1));
  EXPECT_EQ(counts.from(4), memory.set_key(1, 2) ^ memory.set_key(2, 1));
  EXPECT_EQ(counts.from(9), memory.set_key(2, 1));
  EXPECT_TRUE(counts.held_from(1, 8));
  EXPECT_FALSE(counts.held_from(1, 9));
  counts.change(1, 2, 1);  // undoing a placement restores the key
  counts.change(1, 1, 0);
  EXPECT_EQ(counts.from(4), memory.set_key(2, 1));
}

}  // namespace
}  // namespace velk
