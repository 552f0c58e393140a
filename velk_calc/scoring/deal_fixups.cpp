/*
 * Corrects a 32-entry damage vector for the worn codes and set bonuses of one combination, in two
 * phases. Building a FixupPlan runs rules 1-28 against the conditions alone and stores the
 * additions they ask for; applying it replays those steps on a vector and then runs rules 29-35,
 * which branch on the dark resistance and moving speed the earlier steps leave behind. Step order
 * is part of the result, since sums round and skill-attack withdrawals multiply. Rules 29-35 are
 * templates over the fixer, so one body serves both plain writing and tracing for a later replay.
 */
#include "deal_fixups.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <stdexcept>

#include "const.h"
#include "entries.h"

namespace velk {
namespace {

using namespace deal_entries;

// The search runs while compiling. Reaching the throw is not a constant expression, so a rule that
// names a code absent from the list fails to compile instead of testing a wrong bit.
template <std::size_t N>
consteval int bit_of(const std::array<std::string_view, N>& codes, std::string_view code) {
  for (std::size_t i = 0; i < N; ++i) {
    if (codes[i] == code) return static_cast<int>(i);
  }
  throw "code missing from the fix-up code list";
}

// Compile-time bit of a worn code / set-bonus code named by a rule.
consteval int W(std::string_view code) { return bit_of(fixup_worn_codes, code); }
consteval int S(std::string_view code) { return bit_of(fixup_set_codes, code); }

// Same steps as Python's float floor division.
[[gnu::noinline]] double python_floor_divide(double a, double b) {
  // fmod gives the remainder the sign of a, so a - mod is a multiple of b up to rounding and the
  // quotient is truncated toward zero. A zero b makes the remainder, and so the result, NaN.
  double mod = std::fmod(a, b);
  double div = (a - mod) / b;
  // Truncation lies one above the floor when the remainder and b differ in sign: for -7 over 2 the
  // remainder is -1, the quotient -3, and this step makes it -4.
  if (mod != 0.0 && ((b < 0) != (mod < 0))) div -= 1.0;
  // A zero quotient takes the sign of a / b, so -0.0 over 2 stays -0.0.
  if (div == 0.0) return std::copysign(0.0, a / b);
  double floored = std::floor(div);
  // The quotient should be whole by now, but the division may round to just under an integer;
  // floor would then drop a full unit, which this puts back.
  if (div - floored > 0.5) floored += 1.0;
  return floored;
}

// Reads the conditions of one combination.
class ConditionView {
 public:
  explicit ConditionView(const FixupConditions& c) : c_(c) {}
  bool worn(int bit) const { return c_.worn[bit]; }
  bool set(int bit) const { return c_.set[bit]; }

 private:
  // Kept by reference, so the conditions must outlive the view and everything derived from it.
  const FixupConditions& c_;
};

// Rules 1-28 read no entry: their steps depend on the conditions alone, so they are
// written down once per combination. x - a is x + (-a) bit for bit, so a
// subtraction is kept as the addition of its negation.
class PlanWriter : public ConditionView {
 public:
  // Appends to storage owned by the caller, starting at the current count; the count must be zero
  // before the first rule and tells how many steps are filled in.
  PlanWriter(const FixupConditions& c, std::array<FixupStep, FixupPlan::kCapacity>& steps, int& count)
      : ConditionView(c), steps_(steps), count_(count) {}

  void add(int index, double value) { push({index, value}); }
  void sub(int index, double value) { push({index, -value}); }
  // "x-x": multiplicative withdrawal from skill attack.
  void withdraw_skill_attack(double x) { push({FixupStep::kWithdrawSkillAttack, x}); }
  // The give-back g of rule 3.
  void give_back() {
    add(kAttackSpeed, 1);
    add(kMovingSpeed, 1);
  }

 private:
  void push(FixupStep step) {
    // Checked before the write, so an overlong rule list throws out of the FixupPlan constructor
    // instead of writing past the array.
    if (count_ == FixupPlan::kCapacity) throw std::length_error("fix-up plan overflow");
    steps_[count_++] = step;
  }
  std::array<FixupStep, FixupPlan::kCapacity>& steps_;
  int& count_;
};

// Rules 29-35 read dark resistance and moving speed: they write the vector itself.
class VectorFixer : public ConditionView {
 public:
  // Entry e at v[e * stride].
  VectorFixer(double* v, int stride, const FixupConditions& c) : ConditionView(c), v_(v), stride_(stride) {}

  double operator[](int index) const { return v_[index * stride_]; }
  void add(int index, double value) { v_[index * stride_] += value; }
  void sub(int index, double value) { v_[index * stride_] -= value; }
  void withdraw_skill_attack(double x) { withdraw_skill_attack(v_ + kSkillAttackPower * stride_, x); }
  // Static so that ValueRuleTrace::replay can run the very same operation on a bare pointer. The
  // amount is passed as a positive number and negated here, as FixupPlan::apply does for stored
  // steps.
  static void withdraw_skill_attack(double* s, double x) { *s = multiply_entry(*s, -x); }

 private:
  double* v_;
  int stride_;
};

// A VectorFixer that writes down the steps it takes.
class TracingFixer : public VectorFixer {
 public:
  TracingFixer(double* v, int stride, const FixupConditions& c, ValueRuleTrace& trace)
      : VectorFixer(v, stride, c), trace_(trace) {
    // The trace must take its inputs before any rule writes, because rule 29 changes dark
    // resistance and several rules change moving speed.
    trace_.start(v, stride);
  }
  // These methods hide the base ones and are not virtual. Rules must receive the fixer by its own
  // type, as the templates do; through a VectorFixer reference the vector would change but the
  // trace would miss the step.
  void add(int index, double value) {
    VectorFixer::add(index, value);
    trace_.record(ValueRuleTrace::Kind::add, index, value);
  }
  void sub(int index, double value) {
    VectorFixer::sub(index, value);
    trace_.record(ValueRuleTrace::Kind::sub, index, value);
  }
  void withdraw_skill_attack(double x) {
    VectorFixer::withdraw_skill_attack(x);
    trace_.record(ValueRuleTrace::Kind::withdraw_skill_attack, kSkillAttackPower, x);
  }

 private:
  ValueRuleTrace& trace_;
};

// With dr 25, step 10, add 7 and max 35, two full steps are reached, worth 14, so 21 is returned
// for withdrawal; from dr 50 on it is 0. Inlining lets the constant step reach floor_divide, where
// its reciprocal can be folded.
[[gnu::always_inline]] inline double delta(double dr, double step, double add, double max) {
  return unreached_dark_resistance_effect(dr, step, add, max);
}

void rules_1_to_12(PlanWriter& f) {
  // Rule 1
  if ((f.set(S("1311")) || f.set(S("1312"))) && f.worn(W("11311"))) {
    // Either set code is enough, and both together still grant the bonus once.
    f.add(kAttackSpeed, 5);
    f.add(kMovingSpeed, 5);
  }
  // Rule 2
  if ((f.set(S("1082")) || f.set(S("1083"))) && f.worn(W("12080")) && f.worn(W("15080"))) {
    f.add(kMovingSpeed, 5);
  }
  // Rule 3
  if (f.set(S("1301")) || f.set(S("1302"))) {
    const bool w11300 = f.worn(W("11300"));
    const bool w22300 = f.worn(W("22300"));
    const bool w31300 = f.worn(W("31300"));
    if (f.worn(W("11301"))) {
      // Counted per missing partner: with neither 22300 nor 31300 worn, the entries move by +20
      // and -20 in total.
      for (bool worn_partner : {w22300, w31300}) {
        if (!worn_partner) {
          f.add(kPercentAttackPower, 10);
          f.sub(kAdditionalDamage, 10);
        }
      }
    }
    // Each worn piece of the three gives back once per absent partner, so one missing piece is
    // counted by both others. With 1301 active, 22300 and 31300 worn and 11300 missing, that makes
    // two, and the separate check for 11300 adds a third; 1302 adds a fourth.
    auto give_back_for_missing = [&f](std::initializer_list<bool> partners) {
      for (bool worn_partner : partners) {
        if (!worn_partner) f.give_back();
      }
    };
    if (w11300) give_back_for_missing({w22300, w31300});
    if (w22300) give_back_for_missing({w11300, w31300});
    if (w31300) give_back_for_missing({w11300, w22300});
    if (!w11300) f.give_back();
    if (f.set(S("1302")) && !w11300) f.give_back();
  }
  // Rule 4
  if (f.worn(W("33230")) || f.worn(W("33231"))) {
    // The two partners are checked independently, so missing both costs both amounts. Wearing
    // 33230 and 33231 together does not double them.
    if (!f.worn(W("31230"))) f.sub(kAdditionalDamage, 10);
    if (!f.worn(W("32230"))) f.sub(kAllElement, 40);
  }
  // Rule 5: only the first worn piece counts
  if ((f.worn(W("15340")) || f.worn(W("23340")) || f.worn(W("33340")) || f.worn(W("33341"))) &&
      !(f.set(S("1341")) || f.set(S("1342")))) {
    if (f.worn(W("15340"))) {
      f.sub(kAllElement, 20);
    } else if (f.worn(W("23340"))) {
      f.sub(kAttackDamage, 10);
    } else if (f.worn(W("33340"))) {
      f.sub(kFinalDamage, 5);
    } else {
      // Only 33341 can lead here, since the outer condition needs one of the four codes and the
      // other three are ruled out.
      f.sub(kAllElement, 4);
      f.sub(kAttackDamage, 2);
      f.sub(kFinalDamage, 1);
      f.sub(kPercentStrengthInt, 1.93);
    }
  }
  // Rule 6
  if (f.worn(W("11111")) && (f.set(S("1112")) || f.set(S("1113")))) f.add(kCool, 10);
  // Rule 7
  if (f.worn(W("11011"))) {
    // This raises the value rules 29-31 read later, because the plan's steps run before them: a
    // dark resistance of 20 counts as 30 there.
    if (f.worn(W("12010"))) f.add(kDarkResistance, 10);
    if (f.worn(W("15010"))) f.add(kMovingSpeed, 6);
    if (f.worn(W("14010"))) f.add(kAttackSpeed, 6);
  }
  // Rule 8
  if ((f.set(S("1261")) || f.set(S("1262"))) && f.worn(W("21261"))) {
    f.add(kAttackSpeed, 12);
    f.add(kMovingSpeed, 12);
  }
  // Rule 9
  if (!f.worn(W("11440"))) {
    // 1441 takes precedence: if both set codes are active, the 1442 branch is skipped.
    if (f.set(S("1441"))) {
      f.sub(kFinalDamage, 5);
      f.add(kPercentAttackPower, 5);
    } else if (f.set(S("1442"))) {
      f.sub(kFinalDamage, 5);
      f.sub(kPercentAttackPower, 3);
    }
  }
  // Rule 10
  if (!f.worn(W("21450")) && f.set(S("1451"))) {
    f.sub(kPercentStrengthInt, 6);
    f.sub(kAdditionalDamage, 1);
  }
  // Rule 11
  if (!f.worn(W("33460")) && f.set(S("1461"))) {
    f.sub(kPercentStrengthInt, 10);
    f.add(kCritDamage, 5);
  }
  // Rule 12
  const bool any_reincarnation_top = f.worn(W("11410100")) || f.worn(W("11410110")) ||
                                     f.worn(W("11410120")) || f.worn(W("11410130")) ||
                                     f.worn(W("11410140")) || f.worn(W("11410150"));
  // Any one of the six tops cancels the whole rule. Otherwise it is an exchange, not a pure loss:
  // three entries go down and two go up.
  if (!any_reincarnation_top && f.set(S("1412"))) {
    f.sub(kStrengthInt, 200);
    f.sub(kPercentAttackPower, 7);
    f.sub(kFinalDamage, 5);
    f.add(kCritRate, 8);
    f.add(kAdditionalDamage, 7);
  }
}

// One step of a withdrawal list: entry -= amount, or a skill-attack withdrawal.
struct Step {
  int index;  // kSkillAttack for a multiplicative withdrawal
  // Written as a positive number to take away: 500 lowers the entry by 500.
  double amount;
};
// A marker that can't collide with a real entry, as those are not negative. It is distinct from
// kSkillAttackPower, the entry the withdrawal finally changes.
constexpr int kSkillAttack = -1;
constexpr Step X(double amount) { return {kSkillAttack, amount}; }

// With a PlanWriter the steps are stored, with a vector fixer they take effect at once; either way
// the list order is kept.
template <class Fixer>
void apply_steps(Fixer& f, std::initializer_list<Step> steps) {
  for (const Step& step : steps) {
    if (step.index == kSkillAttack) {
      f.withdraw_skill_attack(step.amount);
    } else {
      f.sub(step.index, step.amount);
    }
  }
}

// Rules of the special products: a piece whose full effect needs its set bonus.
// The step list is only built when the rule applies.
bool worn_without_set(const ConditionView& f, int worn_bit, int set_bit) {
  return f.worn(worn_bit) && !f.set(set_bit);
}

void rules_13_to_28(PlanWriter& f) {
  if (worn_without_set(f, W("22400150"), S("1513"))) {  // Rule 13
    // The two X steps stay separate because withdrawals multiply: 28 and then 18 is not one
    // withdrawal of 46. Repeated additive entries in the lists below also stay separate, since
    // merging them could change the rounding.
    apply_steps(f, {{kStrengthInt, 500},
                    {kCritDamage, 10},
                    {kPercentStrengthInt, 40},
                    {kAttackDamage, 30},
                    X(28),
                    {kAllElement, 42},
                    {kTransferPassive, 2},
                    {kFirstAwakenPassive, 2},
                    {kSecondAwakenPassive, 2},
                    {kLv1To45, 2},
                    {kLv50, 2},
                    {kLv60To80, 2},
                    {kLv85, 2},
                    {kLv100, 2},
                    X(18)});
  }
  if (worn_without_set(f, W("22400250"), S("1523"))) {  // Rule 14
    apply_steps(f, {{kStrengthInt, 500},
                    {kFinalDamage, 10},
                    {kFirstAwakenPassive, 3},
                    {kLv50, 3},
                    {kLv85, 3},
                    {kLv100, 3},
                    {kAllElement, 50},
                    {kPercentStrengthInt, 13},
                    {kCritDamage, 30},
                    {kAttackDamage, 30},
                    X(42),
                    {kFinalDamage, 10}});
  }
  if (worn_without_set(f, W("22400350"), S("1533"))) {  // Rule 15
    apply_steps(f, {{kStrengthInt, 500},
                    {kFinalDamage, 10},
                    {kPercentStrengthInt, 28},
                    {kAllElement, 50},
                    X(20),
                    {kPercentAttackPower, 32},
                    {kFinalDamage, 17},
                    {kElementalDamage, 25}});
  }
  if (worn_without_set(f, W("22400450"), S("1543"))) {  // Rule 16
    apply_steps(f, {{kStrengthInt, 500},
                    {kAttackDamage, 10},
                    {kAdditionalDamage, 18},
                    {kFinalDamage, 40},
                    X(30),
                    {kCritDamage, 38},
                    {kPercentAttackPower, 10},
                    {kPercentStrengthInt, 45}});
  }
  if (worn_without_set(f, W("22400550"), S("1553"))) {  // Rule 17
    apply_steps(f, {{kStrengthInt, 500},
                    {kFinalDamage, 10},
                    {kAllElement, 50},
                    {kFirstAwakenPassive, 2},
                    {kSecondAwakenPassive, 2},
                    {kLv50, 2},
                    {kLv60To80, 2},
                    {kLv85, 2},
                    {kLv100, 2},
                    {kPercentStrengthInt, 19},
                    {kAttackDamage, 22},
                    X(28),
                    {kPercentStrengthInt, 63}});
  }
  if (worn_without_set(f, W("21400640"), S("1562"))) {  // Rule 18
    apply_steps(f, {{kStrengthInt, 300},
                    {kCritDamage, 8},
                    {kAdditionalDamage, 13},
                    {kPercentAttackPower, 25},
                    {kAllElement, 60},
                    {kPercentStrengthInt, 37}});
  }
  if (worn_without_set(f, W("31400750"), S("1573"))) {  // Rule 19
    apply_steps(f, {{kStrengthInt, 500},
                    {kFinalDamage, 10},
                    {kPercentStrengthInt, 15},
                    {kElementalDamage, 35},
                    {kCritDamage, 20},
                    {kFinalDamage, 26},
                    X(10)});
  }
  if (worn_without_set(f, W("31400850"), S("1583"))) {  // Rule 20
    apply_steps(f, {{kStrengthInt, 500},
                    {kPercentAttackPower, 10},
                    {kFinalDamage, 32},
                    {kSecondAwakenPassive, 3},
                    {kLv60To80, 3},
                    {kPercentAttackPower, 30},
                    X(20),
                    X(10)});
  }
  // Rule 21
  if (!f.worn(W("31400850"))) {
    // Rules 20 and 21 exclude each other, as one needs 31400850 worn and the other needs it
    // absent. Within this rule every piece loses its own share, and an active 1583 adds its loss
    // on top.
    if (f.worn(W("11580"))) f.sub(kAttackPower, 80);
    if (f.worn(W("12580"))) f.sub(kCritRate, 12);
    if (f.worn(W("13580"))) apply_steps(f, {{kAttackSpeed, 10}, {kMovingSpeed, 10}});
    if (f.worn(W("14580"))) f.sub(kAllElement, 20);
    if (f.worn(W("15580"))) f.sub(kStrengthInt, 120);
    if (f.set(S("1583")))
      apply_steps(
          f,
          {{kStrengthInt, 620}, {kAttackSpeed, 20}, {kMovingSpeed, 20}, {kAdditionalDamage, 40}});
  }
  if (worn_without_set(f, W("31400950"), S("1593"))) {  // Rule 22
    apply_steps(f, {{kStrengthInt, 500},
                    {kPercentStrengthInt, 10},
                    {kCritDamage, 35},
                    {kAttackDamage, 20},
                    {kPercentStrengthInt, 20},
                    X(20),
                    {kAttackDamage, 10},
                    {kAdditionalDamage, 65}});
  }
  if (worn_without_set(f, W("31401050"), S("1603"))) {  // Rule 23
    apply_steps(f, {{kStrengthInt, 500},
                    {kFinalDamage, 10},
                    {kAttackDamage, 10},
                    {kPercentStrengthInt, 35},
                    {kFinalDamage, 5},
                    {kPercentStrengthInt, 15},
                    X(20),
                    {kAdditionalDamage, 25},
                    {kFinalDamage, 27},
                    {kCritDamage, 50}});
  }
  if (worn_without_set(f, W("31401150"), S("1613"))) {  // Rule 24
    apply_steps(f, {{kStrengthInt, 500},
                    {kFinalDamage, 10},
                    {kCritDamage, 40},
                    {kPercentAttackPower, 10},
                    X(20),
                    {kPercentStrengthInt, 33},
                    X(40),
                    {kFinalDamage, 8}});
  }
  // Rule 25
  if (!f.worn(W("31401150"))) {
    // Kept as a product because the literal 4.2 is a different double, and using it would change
    // the last bits of scores.
    if (f.worn(W("11610"))) f.add(kCool, 12 * 0.35);  // 4.199999999999999
    if (f.worn(W("12610"))) f.add(kCool, 3.5);
    if (f.worn(W("14610"))) f.add(kCool, 3.5);
  }
  if (worn_without_set(f, W("32401240"), S("1622"))) {  // Rule 26
    apply_steps(f, {{kStrengthInt, 300},
                    {kCritDamage, 8},
                    {kAttackDamage, 25},
                    X(15),
                    {kPercentStrengthInt, 22},
                    {kFinalDamage, 28},
                    {kFinalDamage, 58}});
  }
  if (worn_without_set(f, W("32401340"), S("1632"))) {  // Rule 27
    apply_steps(f, {{kStrengthInt, 300},
                    {kAttackDamage, 8},
                    {kCritDamage, 22},
                    {kAttackDamage, 13},
                    {kPercentAttackPower, 40},
                    {kFinalDamage, 20},
                    {kAllElement, 57},
                    {kTransferPassive, 2},
                    {kFirstAwakenPassive, 2},
                    {kSecondAwakenPassive, 2},
                    {kLv1To45, 2},
                    {kLv50, 2},
                    {kLv60To80, 2},
                    {kLv85, 2},
                    {kLv100, 2}});
  }
  if (worn_without_set(f, W("32401440"), S("1642"))) {  // Rule 28
    apply_steps(f, {{kStrengthInt, 300},
                    {kFinalDamage, 8},
                    {kAttackDamage, 14},
                    {kCritDamage, 28},
                    {kFinalDamage, 21},
                    {kPercentAttackPower, 38}});
  }
}

// Rule 30: requirements on dark resistance dr.
template <class Fixer>
void rule_30_dark_resistance(Fixer& f, double dr) {
  // No step of rule 30 writes dark resistance, so dr holds for all of its parts.
  if (f.worn(W("11280")) || f.worn(W("11281"))) f.sub(kFinalDamage, delta(dr, 10, 7, 35));  // a
  if (f.worn(W("22280"))) f.sub(kPercentStrengthInt, delta(dr, 13, 10, 40));                // b
  if (f.worn(W("31280"))) f.sub(kPercentAttackPower, delta(dr, 7, 6, 42));                  // c
  if (f.set(S("1281")) || f.set(S("1282"))) {                                     // d
    for (int index : {kTransferPassive, kFirstAwakenPassive, kLv1To45})
      f.sub(index, delta(dr, 28, 1, 2));
  }
  if (f.set(S("1282"))) {  // e
    f.sub(kLv60To80, delta(dr, 30, 1, 2));
    // The thresholds differ by one point: at dr 60 the line above takes nothing any more, while
    // these three entries still lose 1 each. They are kept from 61.
    if (dr < 61) apply_steps(f, {{kLv50, 1}, {kLv85, 1}, {kLv100, 1}});
  }
  if (f.worn(W("12240"))) f.sub(kAttackDamage, delta(dr, 14, 7, 35));  // f
  if (f.worn(W("21240")) || f.worn(W("21241"))) {           // g
    f.sub(kFinalDamage, delta(dr, 18, 7, 28));
    f.sub(kAllElement, delta(dr, 18, 10, 40));
  }
  if (f.worn(W("32240"))) {  // h
    f.sub(kCritDamage, delta(dr, 10, 5, 35));
    // At dr 35 three steps are reached: crit damage loses 35 - 15 = 20 and skill attack has 7 - 3
    // = 4 withdrawn.
    f.withdraw_skill_attack(delta(dr, 10, 1, 7));
  }
  if ((f.set(S("1241")) || f.set(S("1242"))) && dr < 76) {  // i
    f.sub(kAttackDamage, 12);
    f.withdraw_skill_attack(10);
  }
  if (f.set(S("1242"))) {  // j
    f.sub(kCritRate, delta(dr, 16, 2, 10));
    if (dr < 81) f.sub(kElementalDamage, 13);
  }
  if (f.worn(W("15320"))) {  // k
    f.sub(kAllElement, delta(dr, 3, 14, 70));
    // At dr 15 the element loss is already 0, since five steps of 14 make 70, but these levels are
    // still lost until dr reaches 16.
    if (dr < 16) {
      for (int index : {kTransferPassive, kFirstAwakenPassive, kSecondAwakenPassive, kLv1To45,
                        kLv50, kLv60To80, kLv85, kLv100})
        f.sub(index, 1);
    }
  }
  if (f.worn(W("23320"))) f.sub(kCritDamage, delta(dr, 4, 10, 40));                        // l
  if (f.worn(W("33320")) || f.worn(W("33321"))) f.sub(kFinalDamage, delta(dr, 3, 7, 42));  // m
  if ((f.set(S("1321")) || f.set(S("1322"))) && dr < 21) {                       // n
    f.sub(kFinalDamage, 10);
    f.sub(kAdditionalDamage, 10);
  }
  if (f.set(S("1322"))) {  // o
    f.withdraw_skill_attack(delta(dr, 7, 4, 16));
    f.sub(kAllElement, delta(dr, 7, 10, 40));
  }
}

// Codes that rules 29-35 name: without one of them those rules do nothing.
struct ValueRuleCodes {
  std::bitset<fixup_worn_codes.size()> worn;
  std::bitset<fixup_set_codes.size()> set;
};

const ValueRuleCodes& value_rule_codes() {
  static const ValueRuleCodes codes = [] {
    ValueRuleCodes c;
    // Every code tested in rules 29-35 must be listed here or in the set list below. A combination
    // whose only such code was left out would skip those rules without any error.
    for (int bit : {W("11390850"), W("11280"), W("11281"), W("22280"), W("31280"), W("12240"),
                    W("21240"), W("21241"), W("32240"), W("15320"), W("23320"), W("33320"),
                    W("33321"), W("33200"), W("31200"), W("32200")}) {
      c.worn.set(bit);
    }
    for (int bit : {S("1281"), S("1282"), S("1241"), S("1242"), S("1321"), S("1322"), S("1201"),
                    S("1202")}) {
      c.set.set(bit);
    }
    return c;
  }();
  return codes;
}

double moving_speed_shortfall(double ms) {
  // The bounds are strict, so a speed of exactly 60 costs 4, not 6, and 100 or more costs nothing.
  if (ms < 40) return 8;
  if (ms < 60) return 6;
  if (ms < 80) return 4;
  if (ms < 100) return 2;
  return 0;
}

template <class Fixer>
void rules_29_to_35(Fixer& f, const FixupConditions& c) {
  // Rule 29
  if (f.worn(W("11390850"))) {
    f.add(kDarkResistance, 35);
    // Read after the 35 is added: starting from 0, two steps of 15 are reached and each speed
    // loses 12 - 6 = 6. The clamp matters because a negative value would give negative steps and
    // withdraw more than the maximum.
    const double dr29 = std::max(f[kDarkResistance], 0.0);
    f.sub(kAttackSpeed, delta(dr29, 15, 3, 12));
    f.sub(kMovingSpeed, delta(dr29, 15, 3, 12));
  }
  // Read again after rule 29, so its 35 points also count for rules 30 and 31.
  const double dr = std::max(f[kDarkResistance], 0.0);
  // Rule 30
  if (c.check_dayouhun_dark_resistance) rule_30_dark_resistance(f, dr);
  // Rule 31
  if (f.set(S("1322"))) {
    f.sub(kAttackSpeed, delta(dr, 9, 5, 15));
    f.sub(kMovingSpeed, delta(dr, 9, 5, 15));
  }
  // Rule 32
  if (f.worn(W("33200")) && !f.worn(W("31200")))
    apply_steps(f, {{kPercentStrengthInt, 10}, {kMovingSpeed, 10}});
  // Rule 33
  if (f.set(S("1201")) && f.worn(W("32200")))
    apply_steps(f, {{kCritDamage, 5}, {kMovingSpeed, 10}, {kAttackSpeed, 5}});
  // Rule 34
  if (f.worn(W("31200")) && f.worn(W("33200")))
    apply_steps(f, {{kMovingSpeed, 5}, {kAttackSpeed, 5}});
  // Rule 35
  if (f.set(S("1202"))) {
    // Read last, after the earlier rules have lowered moving speed: 124 before rule 34 is 119 here
    // and costs 10 attack speed. The switch governs only the strength loss, not this one.
    const double ms = f[kMovingSpeed];
    if (ms < 120) f.sub(kAttackSpeed, 10);
    if (c.check_junshen_moving_speed) f.sub(kPercentStrengthInt, moving_speed_shortfall(ms));
  }
}

}  // namespace

ValueRules::ValueRules(const FixupConditions& conditions) : conditions_(conditions) {
  const ValueRuleCodes& late = value_rule_codes();
  // May be true although no rule fires, as with 31200 alone; that costs a pass but changes
  // nothing.
  any_ = (conditions.worn & late.worn).any() || (conditions.set & late.set).any();
}

void ValueRules::apply(double* v, int stride) const {
  if (!any_) return;
  VectorFixer fixer(v, stride, conditions_);
  rules_29_to_35(fixer, conditions_);
}

void ValueRules::apply(double* v, int stride, ValueRuleTrace& trace) const {
  TracingFixer fixer(v, stride, conditions_, trace);
  // The fixer above has already started the trace, so a combination without these codes leaves a
  // valid, empty trace that replays as no change.
  if (any_) rules_29_to_35(fixer, conditions_);
}

void ValueRuleTrace::start(const double* v, int stride) {
  // Bits are compared instead of values, which tells 0.0 from -0.0 and lets a NaN match itself.
  dark_resistance_ = std::bit_cast<std::uint64_t>(v[kDarkResistance * stride]);
  moving_speed_ = std::bit_cast<std::uint64_t>(v[kMovingSpeed * stride]);
  count_ = 0;
}

bool ValueRuleTrace::matches(const double* v, int stride) const {
  // Only the two inputs are compared, not the conditions or their switches, so a trace may be
  // reused only under the conditions it was taken with. A trace never started or overfull does not
  // match.
  return count_ >= 0 && count_ <= kCapacity &&
         std::bit_cast<std::uint64_t>(v[kDarkResistance * stride]) == dark_resistance_ &&
         std::bit_cast<std::uint64_t>(v[kMovingSpeed * stride]) == moving_speed_;
}

void ValueRuleTrace::replay(double* v, int stride) const {
  // Call only after matches() returned true: a count above the capacity would run past the stored
  // steps. Steps hold entry numbers, so the stride may differ from the traced vector's.
  for (int i = 0; i < count_; ++i) {
    const Step& step = steps_[static_cast<std::size_t>(i)];
    double* x = v + step.index * stride;
    switch (step.kind) {
      case Kind::add: *x += step.amount; break;
      case Kind::sub: *x -= step.amount; break;
      case Kind::withdraw_skill_attack: VectorFixer::withdraw_skill_attack(x, step.amount); break;
    }
  }
}

FixupPlan::FixupPlan(const FixupConditions& conditions) {
  // Every rule needs at least one worn code or set-bonus code of the lists.
  if (conditions.worn.none() && conditions.set.none()) return;
  PlanWriter writer(conditions, steps_, count_);
  rules_1_to_12(writer);
  rules_13_to_28(writer);
  // ValueRules keeps its own copy of the conditions, so the plan doesn't depend on the caller's
  // object after construction.
  value_rules_ = ValueRules(conditions);
}

void FixupPlan::apply(double* v) const {
  for (int i = 0; i < count_; ++i) {
    const FixupStep& step = steps_[i];
    if (step.index >= 0) {
      v[step.index] += step.amount;
    } else {
      v[kSkillAttackPower] = multiply_entry(v[kSkillAttackPower], -step.amount);
    }
  }
  // Must follow the stored steps, which may have changed dark resistance and moving speed.
  value_rules_.apply(v);
}

void apply_requirement_fixups(double* v, const FixupConditions& conditions) {
  // Builds a plan for this single use; for many vectors under the same conditions, one FixupPlan
  // applied repeatedly avoids repeating rules 1-28.
  FixupPlan(conditions).apply(v);
}

double floor_divide_general(double a, double b) {
  // Dark resistance clamped to 0 comes this way, as the fast path needs a positive a; the result 0
  // means no step is reached and the full maximum is withdrawn.
  if (a == 0 && b > 0) return a;  // ±0, as the general steps give
  return python_floor_divide(a, b);
}

}  // namespace velk
