// The damage-dealer scorer of the search without pruning, with a combination's
// weapons side by side in SIMD lanes: each lane runs the scalar scorer's sequence
// for one weapon (same operations, same order), so scores and vectors are the
// scalar ones bit for bit.
//
// It scores the leaves of one parent (the first ten pieces) together. Work that
// doesn't depend on the last piece is shared: the weapons' partial sums after
// each of the first ten positions are kept for the last few lists of set-bonus
// rows, and a parent that begins with the pieces of an earlier one (under the
// same set-bonus rows) only adds the rows after them; the last piece is added
// by the fix-up kernel. An entry whose values are integers in every row (and the
// start vector) sums exactly, so in any order: its pieces' sum is kept once for
// all set-bonus rows and weapons, and fix-up steps of whole amounts on it are
// summed into it. The fix-up plans of the conditions met are kept, and so are
// the damage formula's factors of a few entries while those entries stay. A
// factor x / 100 whose entries the weapons' rows don't tell apart has the same
// operand in every lane: it is divided once, several such in one register.
// Rules 29-35, which branch on a lane's dark resistance and moving speed, take
// the steps of their last run again on a lane with the same inputs and conditions.
#pragma once

#include <array>
#include <memory>
#include <span>
#include <vector>

#include "deal_fixups.h"
#include "deal_lane_types.h"
#include "deal_leaf_facts.h"
#include "interned_tables.h"
#include "search_context.h"

namespace velk {

enum class LaneIsa { scalar, sse2, avx2 };

// The instruction set of the damage-dealer scorer: the widest the processor has
// (AVX2, else SSE2) unless use_lane_isa chose one. `scalar` is the scorer of one
// weapon at a time (calc_core.cpp).
LaneIsa lane_isa();

// The widest instruction set the processor has.
LaneIsa best_lane_isa();

// Chooses the instruction set for every thread, from the next combination on;
// false, changing nothing, when the processor lacks it.
bool use_lane_isa(LaneIsa isa);

// Per-search state of the lane scorer. One thread; holds a reference to the
// tables, which must outlive it.
class DealLanes {
 public:
  // nullptr for LaneIsa::scalar, without weapons, or when a weapon's row holds
  // an error (the scalar scorer then raises it at its turn).
  static std::unique_ptr<DealLanes> make(const InternedTables& tables, LaneIsa isa);

  DealLanes(const InternedTables& tables, LaneIsa isa);
  LaneIsa isa() const { return isa_; }

  // Leaves scored by one score() at most.
  static constexpr int kMaxLeaves = 8;

  // Scores with every weapon the completions of the combination's first ten
  // pieces with each of `last` (at most kMaxLeaves) at the last position. Throws
  // GameDataError for a row with a cell that is not a number, as the scalar
  // scorer does, for the first such leaf.
  void score(const InternedCombination& combination, std::span<const CodeId> last);

  // Results of the last score(), leaves in their order, weapons in the tables' order.
  double damage(int leaf, int weapon) const {
    return damage_[static_cast<std::size_t>(leaf * groups_ * lanes_ + weapon)];
  }
  // The fixed-up vector of a weapon, before entry 4 becomes the real additional damage.
  void fixed_vector(int leaf, int weapon, double* v) const;

 private:
  struct Stack {
    std::array<int, 12> bonus_rows{};
    int bonus_count = -1;  // -1: unused
    std::array<CodeId, 11> ids{};
    int depth = -1;  // sums after 0..depth pieces are valid
    // 11 blocks: after 0..10 pieces, made at first use; the exact entries are
    // summed per leaf (leaf_adds_), so block 10 holds their start (block 0's).
    std::vector<double> sums;
  };

  // A fix-up plan with its steps for the lanes: the steps on exact entries with
  // integer amounts are summed (exactly, so in any order) into `folded`; the
  // others stay steps, in their order. What a leaf reads comes first, in few
  // cache lines; the vectors hold what `program` points to.
  struct Plan {
    ConditionKey key;
    LaneFixProgram program{};
    ValueRules value_rules;  // rules 29-35
    // Per entry the sum of its folded steps; -0.0 (adds nothing) on the others.
    alignas(32) DealVector folded;
    std::vector<int> entries;
    std::vector<int> begin;
    std::vector<double> amounts;
    std::vector<LaneFixup> skill;
  };

  static bool same_bonus_rows(const Stack& stack, std::span<const int> bonus_rows);
  Stack& stack_for(std::span<const int> bonus_rows);
  void start_stack(Stack& stack) const;
  void advance_stack(Stack& stack, const InternedCombination& combination, const LeafFacts& facts);
  void advance_piece_sums(const InternedCombination& combination, const LeafFacts& facts);
  // Where entry 0 of a leaf's fixed-up vector for a weapon is in fixed_; entry e
  // is lanes_ x e further.
  std::size_t lane_offset(int leaf, int weapon) const;
  double* sums_at(Stack& stack, int depth) const { return stack.sums.data() + depth * block_; }
  const Plan& plan_for(const ConditionKey& key);
  const Plan& find_plan(const ConditionKey& key);
  void make_plan(Plan& plan, const ConditionKey& key) const;
  void grow_plans();
  void apply_value_rules(int leaves);

  const InternedTables& tables_;
  LaneIsa isa_;
  const LaneKernel& kernel_;
  int lanes_;
  int groups_;
  int weapons_;
  std::size_t block_;                // doubles of one depth: groups x 32 x lanes
  std::vector<int> weapon_rows_;     // per lane, padding lanes on the neutral row
  std::array<bool, deal_entry_count> exact_{};  // entries summed in any order
  std::vector<int> exact_entries_;
  std::vector<int> chained_entries_; // summed in the scalar order (without 11, 30, 31)
  unsigned uniform_factors_ = 0;     // LaneOver100 bits: the same in every lane unless rules 29-35 apply
  // What a leaf adds to the stack's block after ten pieces: its row, and on the
  // exact entries its pieces' sums and folded steps too.
  alignas(32) DealVector leaf_adds_;
  alignas(32) DealVector exact_piece_sums_;  // of the ten pieces; -0.0 on the other entries
  // The pieces' sums of the exact entries after 0..10 pieces of `piece_ids_`.
  std::array<CodeId, 10> piece_ids_{};
  int piece_depth_ = 0;
  std::vector<DealVector> piece_sums_;
  LeafFactsCache facts_;
  // Direct-mapped by a hash of the key: set-bonus rows, conditions.
  static constexpr std::size_t kStacks = 64;  // a power of two
  std::vector<Stack> stacks_;
  static constexpr std::size_t kFirstPlanSlots = 1024;
  static constexpr std::size_t kMaxPlanSlots = 16384;
  struct PlanKey {
    ConditionKey key;
    bool used = false;
  };
  std::vector<PlanKey> plan_keys_;  // the keys of plans_, where probing reads them
  std::vector<Plan> plans_;  // a power of two
  std::size_t plan_count_ = 0;
  std::uint64_t plan_table_ = 1;  // counts the tables plans_ had: a slot holds in one only
  struct RecentPlan {
    ConditionKey key;
    std::uint64_t table = 0;
    std::size_t slot = 0;
  };
  static constexpr std::size_t kRecentPlans = 256;  // a power of two
  std::array<RecentPlan, kRecentPlans> recent_plans_{};
  std::vector<Plan> retired_plans_;  // the table before it started over, while score() runs
  LaneCoefficients coefficients_{};
  // Per leaf of the last score(): its fix-up steps for the lanes (the plans stay
  // while score() runs), its conditions and rules 29-35.
  std::array<LaneFixProgram, kMaxLeaves> programs_{};
  std::array<ConditionKey, kMaxLeaves> keys_{};
  std::array<ValueRules, kMaxLeaves> value_rules_{};
  // Rules 29-35 as taken last, under trace_key_: the lanes of a leaf, and often
  // the next leaves, have the inputs they read in common.
  ValueRuleTrace trace_;
  ConditionKey trace_key_;
  std::vector<double> fixed_;    // a block per leaf
  std::vector<double> damage_;   // per leaf and lane
  std::vector<LaneDamageMemo> damage_memos_;  // per group of a leaf
};

}  // namespace velk
