/*
 * Checks the arithmetic evaluator through its result object: ok tells whether value is usable, and
 * error holds the message if it is not. Valid texts, names from a caller's table, malformed texts
 * and very large inputs all go through the same call. Nesting depth is limited, but plain length
 * is not.
 */
#include "expression.h"

#include <gtest/gtest.h>

#include <string>

namespace velk {
namespace {

TEST(Expression, EvaluatesArithmetic) {
  // In "1e+2*2" the plus belongs to the exponent, giving 100 * 2. A number too small for a double
  // becomes 0, whereas the error table rejects one that is too large.
  const struct {
    const char* text;
    double value;
  } cases[] = {
      {"42", 42},
      {"  7 ", 7},
      {"1+2*3", 7},
      {"(1+2)*3", 9},
      {"10-4-3", 3},        // left grouping
      {"64/4/2", 8},        // left grouping
      {"2*3/4", 1.5},
      {"7/2", 3.5},         // true division
      {"-3", -3},
      {"--3", 3},
      {"-2*3", -6},
      {"2*-3", -6},
      {"-(2+3)*2", -10},
      {"1 - -1", 2},
      {"1.5", 1.5},
      {".5+5.", 5.5},
      {"1e3", 1000},
      {"2.5E-2", 0.025},
      {"1e+2*2", 200},
      {"1e-400", 0},
      {"((((1))))", 1},
      {"\t1\n+\n2", 3},
  };
  for (const auto& c : cases) {
    const auto result = evaluate_expression(c.text);
    EXPECT_TRUE(result.ok) << c.text << ": " << result.error;
    EXPECT_DOUBLE_EQ(result.value, c.value) << c.text;
  }
}

TEST(Expression, LooksUpNames) {
  const ExpressionNames names{{"index_deal_strength_and_intelligence", 3},
                              {"index_deal_extra_percent_attack_damage", 5}};
  // The table's values decide the result: 3 * 10 + -5 is 25.
  const auto result = evaluate_expression(
      "index_deal_strength_and_intelligence*10 + -index_deal_extra_percent_attack_damage", &names);
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_EQ(result.value, 25);

  EXPECT_FALSE(evaluate_expression("index_deal_strength_and_intelligence").ok);  // no table
  const auto unknown = evaluate_expression("index_deal_nothing + 1", &names);
  EXPECT_FALSE(unknown.ok);
  EXPECT_NE(unknown.error.find("index_deal_nothing"), std::string::npos);
}

TEST(Expression, ReportsErrors) {
  // A minus may stand before an operand but a plus may not, so "-3" is valid and "+3" is an error.
  // Dividing by -0 fails like dividing by 0.
  const char* cases[] = {
      "",      "   ",   "1/0",  "1/(2-2)", "1/-0", "1 2",  "1+",   "(1+2",  "1+2)",
      "()",    "*3",    "+3",   "1..2",    "1e",   "1e+",  ".",    "2^3",   "1,5",
      "3 abc", "1e999", "abc",  "(-)",     "4//2", "1+*2", "%",    "1 = 1",
  };
  for (const char* text : cases) {
    const auto result = evaluate_expression(text);
    EXPECT_FALSE(result.ok) << "'" << text << "' gave " << result.value;
    EXPECT_FALSE(result.error.empty()) << text;
  }
  EXPECT_NE(evaluate_expression("1/0").error.find("division by zero"), std::string::npos);
}

TEST(Expression, SurvivesHostileInput) {
  // Recursing once per bracket without a limit could exhaust the call stack, so such depth must
  // come back as an ordinary error.
  const std::string deep_open(100000, '(');
  const auto nested = evaluate_expression(deep_open + "1" + std::string(100000, ')'));
  EXPECT_FALSE(nested.ok);
  EXPECT_NE(nested.error.find("nested"), std::string::npos);

  EXPECT_FALSE(evaluate_expression(deep_open).ok);
  // A chain of signs nests just as brackets do and must be stopped too.
  EXPECT_FALSE(evaluate_expression(std::string(100000, '-') + "1").ok);

  // The limit must leave room for 150 levels.
  const std::string allowed(150, '(');
  EXPECT_TRUE(evaluate_expression(allowed + "1" + std::string(150, ')')).ok);

  // Ten million nines exceed the range of a double.
  const auto digits = evaluate_expression(std::string(10 * 1024 * 1024, '9'));
  EXPECT_FALSE(digits.ok);

  // A million additions on one level must not count as nesting.
  std::string long_sum = "1";
  for (int i = 0; i < 1000000; ++i) long_sum += "+1";
  const auto sum = evaluate_expression(long_sum);
  ASSERT_TRUE(sum.ok) << sum.error;
  EXPECT_EQ(sum.value, 1000001);
}

}  // namespace
}  // namespace velk
