/*
 * Checks the requirement fix-ups in three ways: single rules against steps written by hand, the
 * planned rules against LiteralFixups on random input, and the helpers for thresholds on their
 * own. Worn codes and set codes become bits in FixupConditions through fixup_conditions_of, and
 * apply_requirement_fixups then changes a vector of 32 entries in place. ValueRules covers the
 * rules that read the vector; its steps can be recorded in a ValueRuleTrace and replayed on
 * another vector with the same inputs. Random tests use fixed seeds, so a failing case number can
 * be reproduced.
 */
#include "deal_fixups.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "const.h"
#include "literal_fixups.h"

namespace velk {
namespace {

using Vector = std::array<double, 32>;
// Negative, so it can't be mistaken for one of the entries 0 to 31. Withdrawing multiplies: 30
// with 28 withdrawn gives 1.3 x 0.72 - 1, about -6.4 percent, where a plain subtraction would give
// 2.
constexpr int kSkill = -1;  // a step on entry 11 through multiply_entry(v[11], -x)

struct Step {
  int index;
  double amount;  // added to the entry; for kSkill the withdrawn percentage
};

struct FixupCase {
  const char* name;
  std::vector<std::string> worn;
  std::vector<std::string> set_on;
  std::vector<Step> start;     // entries set before the fix-ups
  std::vector<Step> expected;  // changes the fix-ups make, in order
  // Both checks are on unless a case says otherwise. A single trailing false turns off the dark
  // resistance check; true, false turns off the moving speed check.
  bool check_dark = true;
  bool check_moving = true;
};

// Works on its own copy and takes the steps in the given order, which matters for the rounding and
// for withdrawals from entry 11. The same function builds the start vector and the expected one.
Vector apply_steps(Vector v, const std::vector<Step>& steps) {
  for (const Step& step : steps) {
    // Must be tested before indexing, because -1 is outside the array.
    if (step.index == kSkill) {
      v[11] = multiply_entry(v[11], -step.amount);
    } else {
      v[step.index] += step.amount;
    }
  }
  return v;
}

class FixupRules : public ::testing::TestWithParam<FixupCase> {};

TEST_P(FixupRules, ChangeTheVectorAsTheRuleSays) {
  const FixupCase& c = GetParam();
  const Vector start = apply_steps(Vector{}, c.start);
  Vector v = start;
  apply_requirement_fixups(v.data(), fixup_conditions_of(c.worn, c.set_on, c.check_dark, c.check_moving));
  // Built from the same start as v, so entries that a case doesn't name are checked to be
  // unchanged. The comparison uses ==, which takes 0.0 and -0.0 as equal; the random tests further
  // down compare bits.
  const Vector expected = apply_steps(start, c.expected);
  for (int i = 0; i < 32; ++i) EXPECT_EQ(v[i], expected[i]) << c.name << " entry " << i;
}

// Entry 11 is hit twice, and the withdrawals multiply: from the start value 30 it goes to 1.3 x
// 0.72 x 0.82 - 1, about -23.2 percent. Of the entries 16 to 19 and 21 to 27, this rule leaves 19,
// 21 and 26 alone.
const std::vector<Step> kRule13 = {{0, -500}, {3, -10}, {8, -40}, {2, -30}, {kSkill, 28}, {9, -42},
                                   {16, -2}, {17, -2}, {18, -2}, {22, -2}, {23, -2}, {24, -2},
                                   {25, -2}, {27, -2}, {kSkill, 18}};

// The last argument turns the name of a case into the test's name, so names must be unique and use
// only letters, digits and underscores. Rules run in sequence and see earlier changes: in
// r35_sees_r32 the speed starts at 45, rule 32 takes 10, and rule 35 judges the remaining 35 with
// a step of -8 on entry 8, against -6 at speed 50 in r35_slow. Cases with an empty expected list
// show what holds a rule back, such as a worn partner or an active set.
INSTANTIATE_TEST_SUITE_P(
    AllRules, FixupRules,
    ::testing::Values(
        FixupCase{"r1_met", {"11311"}, {"1312"}, {}, {{13, 5}, {29, 5}}},
        FixupCase{"r1_no_set", {"11311"}, {}, {}, {}},
        FixupCase{"r2_met", {"12080", "15080"}, {"1083"}, {}, {{29, 5}}},
        FixupCase{"r2_one_piece", {"12080"}, {"1082"}, {}, {}},
        FixupCase{"r3_c_e_f", {"22300"}, {"1302"}, {}, {{13, 4}, {29, 4}}},
        FixupCase{"r3_a_e", {"11301"}, {"1301"}, {}, {{7, 20}, {4, -20}, {13, 1}, {29, 1}}},
        FixupCase{"r3_all_worn", {"11300", "22300", "31300"}, {"1302"}, {}, {}},
        FixupCase{"r3_no_set", {"22300"}, {}, {}, {}},
        FixupCase{"r4_met", {"33231"}, {}, {}, {{4, -10}, {9, -40}}},
        FixupCase{"r4_partners_worn", {"33230", "31230", "32230"}, {}, {}, {}},
        FixupCase{"r5_first_only", {"15340", "33341"}, {}, {}, {{9, -20}}},
        FixupCase{"r5_last_line", {"33341"}, {}, {}, {{9, -4}, {2, -2}, {6, -1}, {8, -1.93}}},
        FixupCase{"r5_33340", {"33340", "33341"}, {}, {}, {{6, -5}}},
        FixupCase{"r5_set_on", {"15340"}, {"1342"}, {}, {}},
        FixupCase{"r6_met", {"11111"}, {"1113"}, {}, {{20, 10}}},
        FixupCase{"r7_met", {"11011", "12010", "14010", "15010"}, {}, {}, {{28, 10}, {29, 6}, {13, 6}}},
        FixupCase{"r7_no_god", {"12010", "15010"}, {}, {}, {}},
        FixupCase{"r8_met", {"21261"}, {"1262"}, {}, {{13, 12}, {29, 12}}},
        FixupCase{"r9_1441", {}, {"1441"}, {}, {{6, -5}, {7, 5}}},
        FixupCase{"r9_1442", {}, {"1442"}, {}, {{6, -5}, {7, -3}}},
        FixupCase{"r9_worn", {"11440"}, {"1441"}, {}, {}},
        FixupCase{"r10_met", {}, {"1451"}, {}, {{8, -6}, {4, -1}}},
        FixupCase{"r10_worn", {"21450"}, {"1451"}, {}, {}},
        FixupCase{"r11_met", {}, {"1461"}, {}, {{8, -10}, {3, 5}}},
        FixupCase{"r12_met", {}, {"1412"}, {}, {{0, -200}, {7, -7}, {6, -5}, {14, 8}, {4, 7}}},
        FixupCase{"r12_worn", {"11410130"}, {"1412"}, {}, {}},
        FixupCase{"r13_met", {"22400150"}, {}, {{11, 30}}, kRule13},
        FixupCase{"r13_set_on", {"22400150"}, {"1513"}, {{11, 30}}, {}},
        FixupCase{"r14_met", {"22400250"}, {}, {},
                  {{0, -500}, {6, -10}, {17, -3}, {23, -3}, {25, -3}, {27, -3}, {9, -50}, {8, -13},
                   {3, -30}, {2, -30}, {kSkill, 42}, {6, -10}}},
        FixupCase{"r15_met", {"22400350"}, {}, {},
                  {{0, -500}, {6, -10}, {8, -28}, {9, -50}, {kSkill, 20}, {7, -32}, {6, -17}, {5, -25}}},
        FixupCase{"r16_met", {"22400450"}, {}, {},
                  {{0, -500}, {2, -10}, {4, -18}, {6, -40}, {kSkill, 30}, {3, -38}, {7, -10}, {8, -45}}},
        FixupCase{"r17_met", {"22400550"}, {}, {},
                  {{0, -500}, {6, -10}, {9, -50}, {17, -2}, {18, -2}, {23, -2}, {24, -2}, {25, -2},
                   {27, -2}, {8, -19}, {2, -22}, {kSkill, 28}, {8, -63}}},
        FixupCase{"r18_met", {"21400640"}, {}, {},
                  {{0, -300}, {3, -8}, {4, -13}, {7, -25}, {9, -60}, {8, -37}}},
        FixupCase{"r18_set_on", {"21400640"}, {"1562"}, {}, {}},
        FixupCase{"r19_met", {"31400750"}, {}, {},
                  {{0, -500}, {6, -10}, {8, -15}, {5, -35}, {3, -20}, {6, -26}, {kSkill, 10}}},
        FixupCase{"r20_met", {"31400850"}, {}, {},
                  {{0, -500}, {7, -10}, {6, -32}, {18, -3}, {24, -3}, {7, -30}, {kSkill, 20}, {kSkill, 10}}},
        FixupCase{"r20_r21_set_on", {"31400850", "11580"}, {"1583"}, {}, {}},
        FixupCase{"r21_pieces", {"11580", "12580", "13580", "14580", "15580"}, {}, {},
                  {{1, -80}, {14, -12}, {13, -10}, {29, -10}, {9, -20}, {0, -120}}},
        FixupCase{"r21_set", {}, {"1583"}, {}, {{0, -620}, {13, -20}, {29, -20}, {4, -40}}},
        FixupCase{"r22_met", {"31400950"}, {}, {},
                  {{0, -500}, {8, -10}, {3, -35}, {2, -20}, {8, -20}, {kSkill, 20}, {2, -10}, {4, -65}}},
        FixupCase{"r23_met", {"31401050"}, {}, {},
                  {{0, -500}, {6, -10}, {2, -10}, {8, -35}, {6, -5}, {8, -15}, {kSkill, 20}, {4, -25},
                   {6, -27}, {3, -50}}},
        FixupCase{"r24_met", {"31401150"}, {}, {},
                  {{0, -500}, {6, -10}, {3, -40}, {7, -10}, {kSkill, 20}, {8, -33}, {kSkill, 40}, {6, -8}}},
        FixupCase{"r25_met", {"11610", "12610", "14610"}, {}, {}, {{20, 4.199999999999999}, {20, 3.5}, {20, 3.5}}},
        FixupCase{"r25_partner_worn", {"11610", "31401150"}, {"1613"}, {}, {}},
        FixupCase{"r26_met", {"32401240"}, {}, {},
                  {{0, -300}, {3, -8}, {2, -25}, {kSkill, 15}, {8, -22}, {6, -28}, {6, -58}}},
        FixupCase{"r27_met", {"32401340"}, {}, {},
                  {{0, -300}, {2, -8}, {3, -22}, {2, -13}, {7, -40}, {6, -20}, {9, -57}, {16, -2},
                   {17, -2}, {18, -2}, {22, -2}, {23, -2}, {24, -2}, {25, -2}, {27, -2}}},
        FixupCase{"r28_met", {"32401440"}, {}, {},
                  {{0, -300}, {6, -8}, {2, -14}, {3, -28}, {6, -21}, {7, -38}}},
        // 35 resistance: 12 - min(2 x 3, 12) = 6 missing
        FixupCase{"r29_met", {"11390850"}, {}, {}, {{28, 35}, {13, -6}, {29, -6}}},
        FixupCase{"r30a_partial", {"11280"}, {}, {{28, 35}}, {{6, -14}}},
        FixupCase{"r30a_reached", {"11281"}, {}, {{28, 50}}, {}},
        FixupCase{"r30a_negative_dr", {"11280"}, {}, {{28, -30}}, {{6, -35}}},
        FixupCase{"r30a_switched_off", {"11280"}, {}, {}, {}, false},
        FixupCase{"r30b_c", {"22280", "31280"}, {}, {{28, 26}}, {{8, -20}, {7, -24}}},
        FixupCase{"r30d_e", {}, {"1282"}, {},
                  {{16, -2}, {17, -2}, {22, -2}, {24, -2}, {23, -1}, {25, -1}, {27, -1}}},
        FixupCase{"r30d_e_reached", {}, {"1282"}, {{28, 61}}, {}},
        FixupCase{"r30f_g_h", {"12240", "21241", "32240"}, {}, {{28, 20}},
                  {{2, -28}, {6, -21}, {9, -30}, {3, -25}, {kSkill, 5}}},
        FixupCase{"r30i_j", {}, {"1242"}, {{28, 75}},
                  {{2, -12}, {kSkill, 10}, {14, -2}, {5, -13}}},
        FixupCase{"r30k", {"15320"}, {}, {{28, 15}},
                  {{9, -0}, {16, -1}, {17, -1}, {18, -1}, {22, -1}, {23, -1}, {24, -1}, {25, -1}, {27, -1}}},
        FixupCase{"r30k_low", {"15320"}, {}, {{28, 3}},
                  {{9, -56}, {16, -1}, {17, -1}, {18, -1}, {22, -1}, {23, -1}, {24, -1}, {25, -1}, {27, -1}}},
        FixupCase{"r30l_m", {"23320", "33320"}, {}, {{28, 8}}, {{3, -20}, {6, -28}}},
        FixupCase{"r30n_o_r31", {}, {"1322"}, {},
                  {{6, -10}, {4, -10}, {kSkill, 16}, {9, -40}, {13, -15}, {29, -15}}},
        FixupCase{"r31_without_r30", {}, {"1322"}, {{28, 9}}, {{13, -10}, {29, -10}}, false},
        FixupCase{"r32_met", {"33200"}, {}, {}, {{8, -10}, {29, -10}}},
        FixupCase{"r33_r34", {"32200", "31200", "33200"}, {"1201"}, {},
                  {{3, -5}, {29, -10}, {13, -5}, {29, -5}, {13, -5}}},
        FixupCase{"r35_slow", {}, {"1202"}, {{29, 50}}, {{13, -10}, {8, -6}}},
        FixupCase{"r35_fast", {}, {"1202"}, {{29, 130}}, {}},
        FixupCase{"r35_edge_100", {}, {"1202"}, {{29, 100}}, {{13, -10}}},
        FixupCase{"r35_speed_check_off", {}, {"1202"}, {{29, 10}}, {{13, -10}}, true, false},
        FixupCase{"r35_sees_r32", {"33200"}, {"1202"}, {{29, 45}}, {{8, -10}, {29, -10}, {13, -10}, {8, -8}}}),
    [](const ::testing::TestParamInfo<FixupCase>& info) { return std::string(info.param.name); });

// The steps of rules 1-28 are written down once per combination: they fit the plan
// with every piece worn and no set bonus (most rules fire), with everything, and
// with random codes.
TEST(FixupPlan, StepsOfEveryRuleFit) {
  FixupConditions worn_only;
  worn_only.worn.set();
  // The lower bound keeps the test meaningful: if few rules fired, a plan that fits would prove
  // little.
  EXPECT_GT(FixupPlan(worn_only).step_count(), 120);
  FixupConditions all = worn_only;
  all.set.set();
  // Building the plan is the whole check; it isn't applied to a vector here.
  EXPECT_NO_THROW(FixupPlan{all});
  std::mt19937_64 rng(3);
  for (int n = 0; n < 2000; ++n) {
    FixupConditions c;
    for (std::size_t bit = 0; bit < c.worn.size(); ++bit) c.worn[bit] = rng() % 2 == 0;
    // Set bits are drawn less often than worn bits. An active set holds several rules back, as in
    // r13_set_on, while others such as r9_1441 need one, so both kinds get their turn.
    for (std::size_t bit = 0; bit < c.set.size(); ++bit) c.set[bit] = rng() % 4 == 0;
    ASSERT_NO_THROW(FixupPlan{c});
  }
}

TEST(FixupRules, Rule25AddsTheDoubleOfTwelveTimesPointThreeFive) {
  // The product isn't the double nearest to 4.2. The case r25_met uses this very value, and 4.2
  // would fail there because entries are compared without tolerance.
  EXPECT_EQ(12 * 0.35, 4.199999999999999);
}

TEST(DarkResistance, UnreachedEffect) {
  // The arguments are the value, the size of a step, the effect per step and the full effect. 35
  // holds three whole steps of 10, which earn 3 x 7 = 21 of 35 and leave 14; 29.99 holds only two
  // and leaves 21. A negative value doesn't raise the loss above the full effect: r30a_negative_dr
  // expects 35 at -30.
  EXPECT_EQ(unreached_dark_resistance_effect(35, 10, 7, 35), 14);
  EXPECT_EQ(unreached_dark_resistance_effect(50, 10, 7, 35), 0);
  EXPECT_EQ(unreached_dark_resistance_effect(0, 3, 14, 70), 70);
  EXPECT_EQ(unreached_dark_resistance_effect(29.99, 10, 7, 35), 21);
}

TEST(DarkResistance, FloorDivideIsTheExactFloor) {
  EXPECT_EQ(floor_divide(7, 2), 3);
  // Floor goes toward minus infinity: -3.5 becomes -4, where integer division in C++ would give
  // -3.
  EXPECT_EQ(floor_divide(-7, 2), -4);
  EXPECT_EQ(floor_divide(1, 0.1), 9);  // 1 / 0.1 rounds to 10; the true quotient is below
  EXPECT_EQ(floor_divide(45, 15), 3);
}

// Needed for the edge cases below, since == can't tell 0.0 from -0.0.
bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Python's float floor division at its edges, worked out by hand: a zero keeps
// the sign of the quotient, NaN and infinities give NaN.
TEST(DarkResistance, FloorDivideAtTheEdgesAsPythonGivesIt) {
  struct Case {
    double a, b, expected;
  };
  const double nan = std::nan("");
  // -29.99 / 10 is -2.999 and floors to -3. 4294967296 / 2 is 2^31, one more than a signed 32-bit
  // integer can hold, so a shortcut through int would break here. 75.999 / 76 lies just below 1
  // and must not round up.
  for (const Case& c : {Case{0.0, 2, 0.0}, Case{-0.0, 2, -0.0}, Case{1e-310, 3, 0.0},
                        Case{-7, 2, -4}, Case{-29.99, 10, -3}, Case{0.5, 1, 0.0}, Case{nan, 7, nan},
                        Case{INFINITY, 10, nan}, Case{-INFINITY, 10, nan}, Case{1, 0.1, 9},
                        Case{4294967296.0, 2, 2147483648.0}, Case{75.999, 76, 0.0}}) {
    const double q = floor_divide(c.a, c.b);
    // NaN is only asked to be NaN, because its sign and payload aren't fixed by the expected
    // value.
    if (std::isnan(c.expected)) {
      EXPECT_TRUE(std::isnan(q)) << c.a << " // " << c.b;
    } else {
      EXPECT_TRUE(same_bits(q, c.expected)) << c.a << " // " << c.b << " = " << q;
    }
  }
}

// q is the floor of the true quotient a / b (b > 0): q b <= a < (q + 1) b, with the
// products compared exactly through fma.
bool is_exact_floor(double q, double a, double b) {
  // fma rounds once, after the subtraction, so the sign of q b - a is right. For 1 and 0.1 a plain
  // 10 x 0.1 rounds to exactly 1, which would accept 10 and reject 9. The double 0.1 is slightly
  // above a tenth, so the true product is above 1, and fma shows that 9 is the floor.
  return q == std::floor(q) && std::fma(q, b, -a) <= 0 && std::fma(q + 1, b, -a) > 0;
}

TEST(DarkResistance, FloorDivideIsTheFloorOfTheTrueQuotient) {
  std::vector<double> divisors = {1,  2,  3,  4,  7,       9,   10,  13, 14, 15,
                                  16, 18, 28, 30, 97, 1 << 20, 0.1, 0.7, 2.5};
  std::vector<double> dividends = {0.0, -0.0, 1e-310, 0.5, 1, 7, 29.99, 45, 60, 61, 75.999,
                                   4294967295.0, 4294967296.0, 1e300, -7, -29.99, std::nan(""),
                                   INFINITY, -INFINITY};
  std::mt19937_64 rng(11);
  // The divisor drawn here only shapes the dividend. The loops below then try each dividend with
  // each divisor, so a value next to a multiple of one divisor is also an ordinary value for
  // others.
  for (int i = 0; i < 20000; ++i) {
    const double b = divisors[rng() % divisors.size()];
    const double k = static_cast<double>(rng() % 5000);
    switch (i % 4) {
      // The neighbouring double toward zero, the closest a value can come to a multiple without
      // reaching it; a quotient that rounds up would give k here and not k - 1. For k = 0 the
      // value stays 0.
      case 0: dividends.push_back(std::nextafter(k * b, 0.0)); break;   // just below a multiple
      case 1: dividends.push_back(std::nextafter(k * b, 1e9)); break;   // just above
      case 2: dividends.push_back(k * b); break;
      default: dividends.push_back(std::uniform_real_distribution<double>(0, 200)(rng)); break;
    }
  }
  for (double b : divisors) {
    for (double a : dividends) {
      // NaN and infinities have no floor to verify. From 2^52 on doubles hold no fraction, and
      // from 2^53 on q + 1 may round back to q, so is_exact_floor could no longer decide.
      if (!std::isfinite(a) || std::fabs(a / b) >= 0x1p52) continue;
      const double q = floor_divide(a, b);
      ASSERT_TRUE(is_exact_floor(q, a, b)) << a << " // " << b << " = " << q;
      // The divisors are positive and a negative dividend floors to -1 or less, so a result of
      // -0.0 may only come from a dividend of -0.0.
      if (q == 0) ASSERT_EQ(std::signbit(q), std::signbit(a)) << a << " // " << b;
    }
  }
}

// Random combinations of the codes the rules name, on random vectors: the plan
// gives the bits of the rules written out one by one.
TEST(FixupRules, MatchTheRulesAsWrittenOnRandomCombinations) {
  std::mt19937_64 rng(17);
  std::uniform_real_distribution<double> value(-60, 160);
  for (int n = 0; n < 4000; ++n) {
    std::vector<std::string> worn;
    std::vector<std::string> set_on;
    const unsigned worn_odds = 2 + n % 6;  // from half of the codes to a sixth
    for (std::string_view code : fixup_worn_codes) {
      if (rng() % worn_odds == 0) worn.emplace_back(code);
    }
    for (std::string_view code : fixup_set_codes) {
      if (rng() % 4 == 0) set_on.emplace_back(code);
    }
    std::vector<double> start(32);
    // About a third of the entries are zero and the rest are multiples of a quarter, so 12.37
    // becomes 12.25. Whole-number thresholds are thereby met exactly now and then, which values
    // from the continuous range would hardly ever do.
    for (double& entry : start) entry = rng() % 3 == 0 ? 0.0 : std::round(value(rng) * 4) / 4;
    // The periods 3 and 5 share no factor, so the four on and off combinations of the two checks
    // occur in each run of 15 cases.
    const bool check_dark = n % 3 != 0;
    const bool check_moving = n % 5 != 0;
    std::vector<double> literal = start;
    testing_fixture::LiteralFixups rules(literal, worn, set_on);
    rules.check_dark_resistance = check_dark;
    rules.check_moving_speed = check_moving;
    rules.apply();
    // A second copy of the start, because both versions of the rules change their vector in place.
    std::vector<double> planned = start;
    apply_requirement_fixups(planned.data(),
                             fixup_conditions_of(worn, set_on, check_dark, check_moving));
    for (int i = 0; i < 32; ++i) {
      ASSERT_TRUE(same_bits(planned[i], literal[i]))
          << "case " << n << " entry " << i << ": " << planned[i] << " vs " << literal[i];
    }
  }
}

// Rules 29-35 read dark resistance (28) and moving speed (29) only: their steps
// on one vector, taken again on another with the same bits there, give the bits
// of running them, NaN and signed zeros included; other bits there don't match.
TEST(ValueRuleTrace, ReplaysOnVectorsWithTheSameInputs) {
  std::mt19937_64 rng(23);
  std::uniform_real_distribution<double> value(-60, 160);
  // Used for both inputs. NaN appears with either sign and zero with either sign, since a trace
  // has to tell them apart by their bits.
  const double inputs[] = {0.0, -0.0, -5.0, 15.0, 20.75, 61.0, 90.0, 119.5, 200.0, std::nan(""), -std::nan("")};
  int changed_entries = 0;
  for (int n = 0; n < 3000; ++n) {
    FixupConditions c;
    for (std::size_t bit = 0; bit < c.worn.size(); ++bit) c.worn[bit] = rng() % 3 == 0;
    for (std::size_t bit = 0; bit < c.set.size(); ++bit) c.set[bit] = rng() % 3 == 0;
    c.check_dayouhun_dark_resistance = n % 3 != 0;
    c.check_junshen_moving_speed = n % 5 != 0;
    const ValueRules rules(c);
    const auto random_vector = [&] {
      Vector v;
      for (double& entry : v) entry = rng() % 4 == 0 ? 0.0 : value(rng);
      return v;
    };
    Vector first = random_vector();
    first[28] = inputs[rng() % std::size(inputs)];
    first[29] = inputs[rng() % std::size(inputs)];
    Vector other = random_vector();
    // Entries 28 and 29 are neighbours, so one copy covers both. The other 30 entries of the two
    // vectors are drawn independently, which shows that the steps don't depend on them.
    std::memcpy(&other[28], &first[28], 2 * sizeof(double));  // the same bits, NaN too
    ValueRuleTrace trace;
    // Records while running on first, not on other. A trace taken from other itself would make the
    // comparison below trivial.
    rules.apply(first.data(), 1, trace);
    ASSERT_TRUE(trace.matches(other.data(), 1)) << "case " << n;
    // The reference: the same rules run directly on an untouched copy of other, to be compared
    // with the replayed steps.
    Vector ran = other;
    rules.apply(ran.data());
    Vector replayed = other;
    trace.replay(replayed.data(), 1);
    for (int e = 0; e < 32; ++e) {
      ASSERT_TRUE(same_bits(replayed[e], ran[e])) << "case " << n << " entry " << e << ": " << replayed[e] << " vs " << ran[e];
      // Counts entries the rules really altered; without it, a trace that recorded nothing could
      // pass if no rule fired.
      changed_entries += same_bits(ran[e], other[e]) ? 0 : 1;
    }

    for (const int input : {28, 29}) {
      Vector apart = other;
      // Negation flips the sign bit even for zero and NaN. Since -0.0 == 0.0 holds, a match by
      // value would wrongly accept it. The inputs are changed one at a time, so a difference in
      // either must be enough to refuse the trace.
      apart[input] = -apart[input];  // -0.0 for 0.0, the NaN of the other sign
      EXPECT_FALSE(trace.matches(apart.data(), 1)) << "case " << n << " input " << input;
    }
  }
  EXPECT_GT(changed_entries, 1000);  // the rules did change entries
}

TEST(FixupConditions, OnlyListedCodesSetBits) {
  std::vector<std::string> worn = {"11311", "99999"};
  std::vector<std::string> set_on = {"1311", "1013"};
  // Each list pairs a code the rules know with one they don't. The unknown code is passed over
  // without an error, so one bit is set on each side.
  FixupConditions c = fixup_conditions_of(worn, set_on, true, false);
  EXPECT_EQ(c.worn.count(), 1u);
  EXPECT_EQ(c.set.count(), 1u);
  EXPECT_TRUE(c.worn.test(*fixup_worn_bit("11311")));
  EXPECT_FALSE(c.check_junshen_moving_speed);
}

}  // namespace
}  // namespace velk
