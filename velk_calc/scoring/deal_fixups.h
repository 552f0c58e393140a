// Requirement fix-ups of the damage-dealer vector: effects of pieces and set
// bonuses that only hold when another piece, a set bonus, a dark-resistance level
// or a moving-speed level is reached.
//
// The rules read their conditions from FixupConditions, a pair of bit sets over
// the fixed list of codes that the rules name. The search fills it from interned
// codes; fix_base_array_for_equip_or_set_requirement fills it from code texts.
// Pure functions; any thread.
#pragma once

#include "fixup_conditions.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velk {

// One step of rules 1-28: v[index] += amount, or for kWithdrawSkillAttack the
// multiplicative withdrawal of `amount` from skill attack
// (index_deal_extra_percent_skill_attack_power).
struct FixupStep {
  static constexpr int kWithdrawSkillAttack = -1;
  int index;
  double amount;
};

// What rules 29-35 did to one vector, as steps to take again on another. The
// rules read no entry but dark resistance and moving speed: on a vector whose two
// entries hold the same bits they take the same steps, so replay() gives the bits
// running them would.
class ValueRuleTrace {
 public:
  static constexpr int kCapacity = 64;  // the rules take at most 48 steps
  enum class Kind : std::uint8_t { add, sub, withdraw_skill_attack };

  // Forgets the steps and takes v's inputs; record() then writes down each step.
  void start(const double* v, int stride);
  void record(Kind kind, int index, double amount) {
    if (count_ < kCapacity) steps_[static_cast<std::size_t>(count_)] = {kind, index, amount};
    ++count_;
  }
  // Whether the trace holds every step taken on a vector with v's inputs.
  bool matches(const double* v, int stride) const;
  void replay(double* v, int stride) const;

 private:
  struct Step {
    Kind kind;
    int index;
    double amount;
  };
  std::uint64_t dark_resistance_ = 0;  // bits of the inputs
  std::uint64_t moving_speed_ = 0;
  int count_ = -1;  // -1: nothing taken yet; above kCapacity: too many to replay
  std::array<Step, kCapacity> steps_;
};

// Rules 29-35 for one set of conditions: they branch on the vector's values.
// Entry e of the vector is v[e * stride] (the lane scorer's vectors are interleaved).
class ValueRules {
 public:
  ValueRules() = default;
  explicit ValueRules(const FixupConditions& conditions);
  // false: no code the rules name is present, and they do nothing.
  bool any() const { return any_; }
  void apply(double* v, int stride = 1) const;
  // The same, writing down the steps taken.
  void apply(double* v, int stride, ValueRuleTrace& trace) const;

 private:
  FixupConditions conditions_;
  bool any_ = false;
};

// The 35 rules for one set of conditions: the steps of rules 1-28, which read no
// entry, are worked out once; rules 29-35 run on each vector when a code they
// name is present. apply() gives the same bits as running the rules in order.
class FixupPlan {
 public:
  static constexpr int kCapacity = 256;

  explicit FixupPlan(const FixupConditions& conditions);
  void apply(double* v) const;
  int step_count() const { return count_; }
  // The steps of rules 1-28, in order; rules 29-35. apply() is the steps, then those.
  std::span<const FixupStep> steps() const { return {steps_.data(), static_cast<std::size_t>(count_)}; }
  const ValueRules& value_rules() const { return value_rules_; }

 private:
  ValueRules value_rules_;
  int count_ = 0;
  std::array<FixupStep, kCapacity> steps_;
};

// Applies the 35 rules in their order to a damage-dealer vector (32 entries).
void apply_requirement_fixups(double* v, const FixupConditions& conditions);

double floor_divide_general(double a, double b);

// Floor division of doubles with the exact floor of the true quotient.
// Fast path: 0 < a < 2^32 over an integer b in [1, 2^20]. a * (1/b) is then within
// 2^-20 of the true quotient, so its truncation is the floor or one off either way;
// q * b and (q + 1) * b are exact, so comparing them with a settles which. With a
// constant b the reciprocal is worked out when compiling: no division is left.
inline double floor_divide(double a, double b) {
  if (a > 0 && a < 0x1p32 && b >= 1 && b <= 0x1p20 &&
      b == static_cast<double>(static_cast<std::int32_t>(b))) {
    double q = static_cast<double>(static_cast<std::int64_t>(a * (1.0 / b)));
    if (q * b > a) {
      q -= 1.0;
    } else if ((q + 1.0) * b <= a) {
      q += 1.0;
    }
    return q;
  }
  return floor_divide_general(a, b);
}

// The part of "add per step points of dark resistance, at most max" that dark
// resistance dr (already clamped at 0) does not reach.
inline double unreached_dark_resistance_effect(double dr, double step, double add, double max) {
  return max - std::min(floor_divide(dr, step) * add, max);
}

}  // namespace velk
