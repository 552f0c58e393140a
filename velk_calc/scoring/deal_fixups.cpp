#include "deal_fixups.h"

#include "const.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>

namespace velk {
namespace {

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
  double mod = std::fmod(a, b);
  double div = (a - mod) / b;
  if (mod != 0.0 && ((b < 0) != (mod < 0))) div -= 1.0;
  if (div == 0.0) return std::copysign(0.0, a / b);
  double floored = std::floor(div);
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
  const FixupConditions& c_;
};

// Rules 1-28 read no entry: their steps depend on the conditions alone, so they are
// written down once per combination. x - a is x + (-a) bit for bit, so a
// subtraction is kept as the addition of its negation.
class PlanWriter : public ConditionView {
 public:
  PlanWriter(const FixupConditions& c, std::array<FixupStep, FixupPlan::kCapacity>& steps, int& count)
      : ConditionView(c), steps_(steps), count_(count) {}

  void add(int index, double value) { push({index, value}); }
  void sub(int index, double value) { push({index, -value}); }
  // "x-x": multiplicative withdrawal from skill attack (entry 11).
  void withdraw_skill_attack(double x) { push({FixupStep::kWithdrawSkillAttack, x}); }
  // The give-back g of rule 3.
  void give_back() {
    add(13, 1);
    add(29, 1);
  }

 private:
  void push(FixupStep step) {
    if (count_ == FixupPlan::kCapacity) throw std::length_error("fix-up plan overflow");
    steps_[count_++] = step;
  }
  std::array<FixupStep, FixupPlan::kCapacity>& steps_;
  int& count_;
};

// Rules 29-35 read dark resistance and moving speed: they write the vector itself.
class VectorFixer : public ConditionView {
 public:
  VectorFixer(double* v, const FixupConditions& c) : ConditionView(c), v_(v) {}

  double operator[](int index) const { return v_[index]; }
  void add(int index, double value) { v_[index] += value; }
  void sub(int index, double value) { v_[index] -= value; }
  void withdraw_skill_attack(double x) { v_[11] = multiply_entry(v_[11], -x); }

 private:
  double* v_;
};

[[gnu::always_inline]] inline double delta(double dr, double step, double add, double max) {
  return unreached_dark_resistance_effect(dr, step, add, max);
}

void rules_1_to_12(PlanWriter& f) {
  // Rule 1
  if ((f.set(S("1311")) || f.set(S("1312"))) && f.worn(W("11311"))) {
    f.add(13, 5);
    f.add(29, 5);
  }
  // Rule 2
  if ((f.set(S("1082")) || f.set(S("1083"))) && f.worn(W("12080")) && f.worn(W("15080"))) {
    f.add(29, 5);
  }
  // Rule 3
  if (f.set(S("1301")) || f.set(S("1302"))) {
    const bool w11300 = f.worn(W("11300"));
    const bool w22300 = f.worn(W("22300"));
    const bool w31300 = f.worn(W("31300"));
    if (f.worn(W("11301"))) {
      for (bool worn_partner : {w22300, w31300}) {
        if (!worn_partner) {
          f.add(7, 10);
          f.sub(4, 10);
        }
      }
    }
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
    if (!f.worn(W("31230"))) f.sub(4, 10);
    if (!f.worn(W("32230"))) f.sub(9, 40);
  }
  // Rule 5: only the first worn piece counts
  if ((f.worn(W("15340")) || f.worn(W("23340")) || f.worn(W("33340")) || f.worn(W("33341"))) &&
      !(f.set(S("1341")) || f.set(S("1342")))) {
    if (f.worn(W("15340"))) {
      f.sub(9, 20);
    } else if (f.worn(W("23340"))) {
      f.sub(2, 10);
    } else if (f.worn(W("33340"))) {
      f.sub(6, 5);
    } else {
      f.sub(9, 4);
      f.sub(2, 2);
      f.sub(6, 1);
      f.sub(8, 1.93);
    }
  }
  // Rule 6
  if (f.worn(W("11111")) && (f.set(S("1112")) || f.set(S("1113")))) f.add(20, 10);
  // Rule 7
  if (f.worn(W("11011"))) {
    if (f.worn(W("12010"))) f.add(28, 10);
    if (f.worn(W("15010"))) f.add(29, 6);
    if (f.worn(W("14010"))) f.add(13, 6);
  }
  // Rule 8
  if ((f.set(S("1261")) || f.set(S("1262"))) && f.worn(W("21261"))) {
    f.add(13, 12);
    f.add(29, 12);
  }
  // Rule 9
  if (!f.worn(W("11440"))) {
    if (f.set(S("1441"))) {
      f.sub(6, 5);
      f.add(7, 5);
    } else if (f.set(S("1442"))) {
      f.sub(6, 5);
      f.sub(7, 3);
    }
  }
  // Rule 10
  if (!f.worn(W("21450")) && f.set(S("1451"))) {
    f.sub(8, 6);
    f.sub(4, 1);
  }
  // Rule 11
  if (!f.worn(W("33460")) && f.set(S("1461"))) {
    f.sub(8, 10);
    f.add(3, 5);
  }
  // Rule 12
  const bool any_reincarnation_top = f.worn(W("11410100")) || f.worn(W("11410110")) ||
                                     f.worn(W("11410120")) || f.worn(W("11410130")) ||
                                     f.worn(W("11410140")) || f.worn(W("11410150"));
  if (!any_reincarnation_top && f.set(S("1412"))) {
    f.sub(0, 200);
    f.sub(7, 7);
    f.sub(6, 5);
    f.add(14, 8);
    f.add(4, 7);
  }
}

// One step of a withdrawal list: entry -= amount, or a skill-attack withdrawal.
struct Step {
  int index;  // kSkillAttack for a multiplicative withdrawal
  double amount;
};
constexpr int kSkillAttack = -1;
constexpr Step X(double amount) { return {kSkillAttack, amount}; }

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
    apply_steps(f, {{0, 500}, {3, 10}, {8, 40}, {2, 30}, X(28), {9, 42}, {16, 2}, {17, 2},
                   {18, 2}, {22, 2}, {23, 2}, {24, 2}, {25, 2}, {27, 2}, X(18)});
  }
  if (worn_without_set(f, W("22400250"), S("1523"))) {  // Rule 14
    apply_steps(f, {{0, 500}, {6, 10}, {17, 3}, {23, 3}, {25, 3}, {27, 3}, {9, 50}, {8, 13},
                   {3, 30}, {2, 30}, X(42), {6, 10}});
  }
  if (worn_without_set(f, W("22400350"), S("1533"))) {  // Rule 15
    apply_steps(f, {{0, 500}, {6, 10}, {8, 28}, {9, 50}, X(20), {7, 32}, {6, 17}, {5, 25}});
  }
  if (worn_without_set(f, W("22400450"), S("1543"))) {  // Rule 16
    apply_steps(f, {{0, 500}, {2, 10}, {4, 18}, {6, 40}, X(30), {3, 38}, {7, 10}, {8, 45}});
  }
  if (worn_without_set(f, W("22400550"), S("1553"))) {  // Rule 17
    apply_steps(f, {{0, 500}, {6, 10}, {9, 50}, {17, 2}, {18, 2}, {23, 2}, {24, 2}, {25, 2},
                   {27, 2}, {8, 19}, {2, 22}, X(28), {8, 63}});
  }
  if (worn_without_set(f, W("21400640"), S("1562"))) {  // Rule 18
    apply_steps(f, {{0, 300}, {3, 8}, {4, 13}, {7, 25}, {9, 60}, {8, 37}});
  }
  if (worn_without_set(f, W("31400750"), S("1573"))) {  // Rule 19
    apply_steps(f, {{0, 500}, {6, 10}, {8, 15}, {5, 35}, {3, 20}, {6, 26}, X(10)});
  }
  if (worn_without_set(f, W("31400850"), S("1583"))) {  // Rule 20
    apply_steps(f, {{0, 500}, {7, 10}, {6, 32}, {18, 3}, {24, 3}, {7, 30}, X(20), X(10)});
  }
  // Rule 21
  if (!f.worn(W("31400850"))) {
    if (f.worn(W("11580"))) f.sub(1, 80);
    if (f.worn(W("12580"))) f.sub(14, 12);
    if (f.worn(W("13580"))) apply_steps(f, {{13, 10}, {29, 10}});
    if (f.worn(W("14580"))) f.sub(9, 20);
    if (f.worn(W("15580"))) f.sub(0, 120);
    if (f.set(S("1583"))) apply_steps(f, {{0, 620}, {13, 20}, {29, 20}, {4, 40}});
  }
  if (worn_without_set(f, W("31400950"), S("1593"))) {  // Rule 22
    apply_steps(f, {{0, 500}, {8, 10}, {3, 35}, {2, 20}, {8, 20}, X(20), {2, 10}, {4, 65}});
  }
  if (worn_without_set(f, W("31401050"), S("1603"))) {  // Rule 23
    apply_steps(f, {{0, 500}, {6, 10}, {2, 10}, {8, 35}, {6, 5}, {8, 15}, X(20), {4, 25},
                   {6, 27}, {3, 50}});
  }
  if (worn_without_set(f, W("31401150"), S("1613"))) {  // Rule 24
    apply_steps(f, {{0, 500}, {6, 10}, {3, 40}, {7, 10}, X(20), {8, 33}, X(40), {6, 8}});
  }
  // Rule 25
  if (!f.worn(W("31401150"))) {
    if (f.worn(W("11610"))) f.add(20, 12 * 0.35);  // 4.199999999999999
    if (f.worn(W("12610"))) f.add(20, 3.5);
    if (f.worn(W("14610"))) f.add(20, 3.5);
  }
  if (worn_without_set(f, W("32401240"), S("1622"))) {  // Rule 26
    apply_steps(f, {{0, 300}, {3, 8}, {2, 25}, X(15), {8, 22}, {6, 28}, {6, 58}});
  }
  if (worn_without_set(f, W("32401340"), S("1632"))) {  // Rule 27
    apply_steps(f, {{0, 300}, {2, 8}, {3, 22}, {2, 13}, {7, 40}, {6, 20}, {9, 57}, {16, 2},
                   {17, 2}, {18, 2}, {22, 2}, {23, 2}, {24, 2}, {25, 2}, {27, 2}});
  }
  if (worn_without_set(f, W("32401440"), S("1642"))) {  // Rule 28
    apply_steps(f, {{0, 300}, {6, 8}, {2, 14}, {3, 28}, {6, 21}, {7, 38}});
  }
}

// Rule 30: requirements on dark resistance dr.
void rule_30_dark_resistance(VectorFixer& f, double dr) {
  if (f.worn(W("11280")) || f.worn(W("11281"))) f.sub(6, delta(dr, 10, 7, 35));  // a
  if (f.worn(W("22280"))) f.sub(8, delta(dr, 13, 10, 40));                        // b
  if (f.worn(W("31280"))) f.sub(7, delta(dr, 7, 6, 42));                          // c
  if (f.set(S("1281")) || f.set(S("1282"))) {                                     // d
    for (int index : {16, 17, 22}) f.sub(index, delta(dr, 28, 1, 2));
  }
  if (f.set(S("1282"))) {  // e
    f.sub(24, delta(dr, 30, 1, 2));
    if (dr < 61) apply_steps(f, {{23, 1}, {25, 1}, {27, 1}});
  }
  if (f.worn(W("12240"))) f.sub(2, delta(dr, 14, 7, 35));  // f
  if (f.worn(W("21240")) || f.worn(W("21241"))) {           // g
    f.sub(6, delta(dr, 18, 7, 28));
    f.sub(9, delta(dr, 18, 10, 40));
  }
  if (f.worn(W("32240"))) {  // h
    f.sub(3, delta(dr, 10, 5, 35));
    f.withdraw_skill_attack(delta(dr, 10, 1, 7));
  }
  if ((f.set(S("1241")) || f.set(S("1242"))) && dr < 76) {  // i
    f.sub(2, 12);
    f.withdraw_skill_attack(10);
  }
  if (f.set(S("1242"))) {  // j
    f.sub(14, delta(dr, 16, 2, 10));
    if (dr < 81) f.sub(5, 13);
  }
  if (f.worn(W("15320"))) {  // k
    f.sub(9, delta(dr, 3, 14, 70));
    if (dr < 16) {
      for (int index : {16, 17, 18, 22, 23, 24, 25, 27}) f.sub(index, 1);
    }
  }
  if (f.worn(W("23320"))) f.sub(3, delta(dr, 4, 10, 40));                        // l
  if (f.worn(W("33320")) || f.worn(W("33321"))) f.sub(6, delta(dr, 3, 7, 42));   // m
  if ((f.set(S("1321")) || f.set(S("1322"))) && dr < 21) {                       // n
    f.sub(6, 10);
    f.sub(4, 10);
  }
  if (f.set(S("1322"))) {  // o
    f.withdraw_skill_attack(delta(dr, 7, 4, 16));
    f.sub(9, delta(dr, 7, 10, 40));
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
  if (ms < 40) return 8;
  if (ms < 60) return 6;
  if (ms < 80) return 4;
  if (ms < 100) return 2;
  return 0;
}

void rules_29_to_35(VectorFixer& f, const FixupConditions& c) {
  // Rule 29
  if (f.worn(W("11390850"))) {
    f.add(28, 35);
    const double dr29 = std::max(f[28], 0.0);
    f.sub(13, delta(dr29, 15, 3, 12));
    f.sub(29, delta(dr29, 15, 3, 12));
  }
  const double dr = std::max(f[28], 0.0);
  // Rule 30
  if (c.check_dayouhun_dark_resistance) rule_30_dark_resistance(f, dr);
  // Rule 31
  if (f.set(S("1322"))) {
    f.sub(13, delta(dr, 9, 5, 15));
    f.sub(29, delta(dr, 9, 5, 15));
  }
  // Rule 32
  if (f.worn(W("33200")) && !f.worn(W("31200"))) apply_steps(f, {{8, 10}, {29, 10}});
  // Rule 33
  if (f.set(S("1201")) && f.worn(W("32200"))) apply_steps(f, {{3, 5}, {29, 10}, {13, 5}});
  // Rule 34
  if (f.worn(W("31200")) && f.worn(W("33200"))) apply_steps(f, {{29, 5}, {13, 5}});
  // Rule 35
  if (f.set(S("1202"))) {
    const double ms = f[29];
    if (ms < 120) f.sub(13, 10);
    if (c.check_junshen_moving_speed) f.sub(8, moving_speed_shortfall(ms));
  }
}

}  // namespace

FixupPlan::FixupPlan(const FixupConditions& conditions) : conditions_(conditions) {
  // Every rule needs at least one worn code or set-bonus code of the lists.
  if (conditions.worn.none() && conditions.set.none()) return;
  PlanWriter writer(conditions, steps_, count_);
  rules_1_to_12(writer);
  rules_13_to_28(writer);
  const ValueRuleCodes& late = value_rule_codes();
  value_rules_ = (conditions.worn & late.worn).any() || (conditions.set & late.set).any();
}

void FixupPlan::apply(double* v) const {
  for (int i = 0; i < count_; ++i) {
    const FixupStep& step = steps_[i];
    if (step.index >= 0) {
      v[step.index] += step.amount;
    } else {
      v[11] = multiply_entry(v[11], -step.amount);
    }
  }
  apply_value_rules(v);
}

void FixupPlan::apply_value_rules(double* v) const {
  if (value_rules_) {
    VectorFixer fixer(v, conditions_);
    rules_29_to_35(fixer, conditions_);
  }
}

void apply_requirement_fixups(double* v, const FixupConditions& conditions) {
  FixupPlan(conditions).apply(v);
}

double floor_divide_general(double a, double b) {
  if (a == 0 && b > 0) return a;  // ±0, as the general steps give
  return python_floor_divide(a, b);
}

}  // namespace velk
