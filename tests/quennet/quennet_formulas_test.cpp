/*
 * Pins the equipment formulas at fixed points: truncation, half-to-even rounding, the levels
 * counted as higher, and the values refused with std::invalid_argument. The tests share no state
 * and run in any order. Expected numbers come straight from coefficients and rounding, so a small
 * change to either shows up here.
 */
#include "quennet/equipment_formulas.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace velk::quennet::装备函数 {
namespace {

TEST(EquipmentFormulas, AttributeFormulasTruncate) {
  // Holds formulas that share one signature; 武器计算 takes two more arguments and has its own test.
  struct Case {
    int (*formula)(int, std::string_view, int);
    int level;
    std::string_view quality;
    int reinforcement;
    int expected;
  };
  const Case cases[] = {
      {增幅计算, 100, "史诗", 0, 7},     {增幅计算, 100, "史诗", 10, 44},
      {增幅计算, 100, "神话", 10, 47},   {增幅计算, 100, "史诗", 12, 116},
      {增幅计算, 100, "史诗", 20, 1102}, {增幅计算, 100, "神话", 0, 8},
      {耳环计算, 100, "史诗", 12, 114},  {耳环计算, 100, "神话", 12, 123},
      {耳环计算, 100, "史诗", 0, 0},     {左右计算, 100, "史诗", 12, 79},
      {左右计算, 100, "史诗", 10, 28},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.formula(c.level, c.quality, c.reinforcement), c.expected)
        << c.quality << " +" << c.reinforcement;
  }
}

TEST(EquipmentFormulas, AmplificationTreatsLevel55As57) {
  EXPECT_EQ(增幅计算(55, "史诗", 20), 增幅计算(57, "史诗", 20));
  // Level 56 is not raised, so it stays below 57. At +20 the results are large enough for one
  // level to survive truncation; at +0 a value near 7 could hide it.
  EXPECT_NE(增幅计算(55, "史诗", 20), 增幅计算(56, "史诗", 20));
}

TEST(EquipmentFormulas, WeaponUsesPhysicalCoefficientOnlyForExactText) {
  EXPECT_EQ(武器计算(100, "史诗", 12, "巨剑", "物理"), 849);
  // A near match is no error: it silently takes the other coefficient, 826 instead of 849.
  EXPECT_EQ(武器计算(100, "史诗", 12, "巨剑", "物攻"), 826);
  EXPECT_EQ(武器计算(100, "史诗", 0, "巨剑", "物理"), 0);
  // Levels 50 to 55 count two higher.
  EXPECT_EQ(武器计算(55, "史诗", 20, "短剑", "魔法"), 武器计算(57, "史诗", 20, "短剑", "魔法"));
  EXPECT_EQ(武器计算(50, "史诗", 20, "短剑", "魔法"), 1159);  // (52 + 14) / 72 * 1.45 * 869 * 1.0035
  // Just below the raised range: (49 + 14) / 72 * 1.45 * 869 * 1.0035 = 1106.4.
  EXPECT_EQ(武器计算(49, "史诗", 20, "短剑", "魔法"), 1106);
}

TEST(EquipmentFormulas, ForgingRoundsHalfToEven) {
  const int expected[] = {0, 41, 62, 83, 124, 165, 269, 372, 517};
  // Covers the whole forging range; the last test shows level 9 refused.
  for (int level = 0; level <= 8; ++level) {
    EXPECT_EQ(锻造计算(100, "史诗", level), expected[level]) << level;
  }
  // Exact ties go to the even neighbour: (2 + 10) / 8 * 3 = 4.5, * 13 = 19.5.
  EXPECT_EQ(锻造计算(2, "稀有", 2), 4);
  EXPECT_EQ(锻造计算(2, "稀有", 6), 20);
}

TEST(EquipmentFormulas, MasteryRoundsToTwoDecimals) {
  EXPECT_DOUBLE_EQ(精通计算(100, "史诗", 12, "上衣"), 96.75);
  EXPECT_DOUBLE_EQ(精通体力(100, "史诗", 12, "上衣"), 37.5);
  EXPECT_DOUBLE_EQ(精通精神(100, "史诗", 12, "上衣"), 75.0);
  EXPECT_DOUBLE_EQ(精通智力(100, "史诗", 12, "上衣"), 75.0);
  // (4 + 100 + 17 + 0) * 0.15 = 18.15; the level's third is truncated (2 / 3 = 0).
  EXPECT_DOUBLE_EQ(精通体力(100, "史诗", 2, "鞋"), 18.15);
  // (20 + 2.5 * 105) * 0.25 = 70.625 exactly: the tie goes to the even 70.62.
  EXPECT_DOUBLE_EQ(精通计算(100, "稀有", 0, "下装"), 70.62);
}

TEST(EquipmentFormulas, ValuesOutsideTheTablesAreRejected) {
  EXPECT_THROW(增幅计算(100, "普通", 10), std::invalid_argument);
  EXPECT_THROW(耳环计算(100, "勇者", 10), std::invalid_argument);
  EXPECT_THROW(左右计算(100, "史诗", 21), std::invalid_argument);
  EXPECT_THROW(锻造计算(100, "史诗", 9), std::invalid_argument);
  EXPECT_THROW(武器计算(100, "史诗", 10, "木棒", "物理"), std::invalid_argument);
  EXPECT_THROW(精通计算(100, "史诗", 10, "手套"), std::invalid_argument);
}

}  // namespace
}  // namespace velk::quennet::装备函数
