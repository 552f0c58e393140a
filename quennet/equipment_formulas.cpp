/*
 * Computes equipment values from an equipment level, a quality name and an upgrade level. The
 * attribute and attack formulas share one pattern: add a quality bonus to the equipment level,
 * scale it by a quality factor and by a coefficient for the upgrade level, then bring the product
 * to a whole number. The mastery formulas are linear instead and end with an armour-part factor.
 * Table accesses are checked, and a miss throws std::invalid_argument with a label and the value.
 * The tables are constant, so calls share no changing state.
 */
#include "quennet/equipment_formulas.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <stdexcept>
#include <string>

namespace velk::quennet::装备函数 {
namespace {

using QualityTable = std::map<std::string_view, double>;

// Indexed by upgrade level: 21 values cover levels 0 to 20. Element 0 is 0, so the product
// vanishes for a piece that was not upgraded.
const std::array<double, 21> 增幅系数{0,  1,  2,  3,   4,   6,   8,   10,  12,  13, 17,
                                      33, 50, 67, 108, 150, 192, 267, 342, 417, 500};
const std::array<double, 21> 耳环强化系数{0,   18,  27,  36,  45,   54,   68,
                                          80,  92,  104, 135, 210,  315,  420,
                                          631, 877, 1123, 1542, 1962, 2383, 2838};
const std::array<double, 21> 左右强化系数{0,  8,   12,  16,  20,  24,  28,  33,  38,  43,  48,
                                          90, 135, 180, 270, 375, 480, 660, 840, 1020, 1215};
const std::array<double, 21> 武器强化系数{0,   20,  26,  36,  47,  58,  69,
                                          82,  110, 146, 187, 269, 367, 430,
                                          492, 554, 617, 680, 743, 806, 869};
// Forging ends at level 8, the last of nine elements; level 9 throws.
const std::array<double, 9> 锻造强化系数{0, 2, 3, 4, 6, 8, 13, 18, 25};

// The keys view string literals, which live as long as the program. Tables differ in the qualities
// they hold: the three for amplification lack "普通" and "高级", the two for earrings lack "勇者", and a
// missing quality throws.
const QualityTable 增幅成长系数{{"稀有", 1.0}, {"神器", 1.3}, {"勇者", 1.1},
                                {"传说", 1.4}, {"史诗", 1.5}, {"神话", 1.6}};
const QualityTable 增幅品级加分{{"稀有", 45}, {"神器", 45}, {"勇者", 45},
                                {"传说", 46}, {"史诗", 46}, {"神话", 46}};
const QualityTable 增幅品级底数{{"稀有", 5}, {"神器", 6}, {"勇者", 5},
                                {"传说", 6}, {"史诗", 7}, {"神话", 8}};
const QualityTable 耳环成长系数{{"普通", 0.4},  {"高级", 0.7}, {"稀有", 1.0},
                                {"神器", 1.25}, {"传说", 1.35}, {"史诗", 1.45},
                                {"神话", 1.55}};
const QualityTable 耳环品级加分{{"普通", 24}, {"高级", 30}, {"稀有", 26}, {"神器", 28},
                                {"传说", 29}, {"史诗", 30}, {"神话", 31}};
const QualityTable 左右成长系数{{"普通", 0.4}, {"高级", 0.7},  {"稀有", 1.0},
                                {"神器", 1.25}, {"勇者", 1.1}, {"传说", 1.35},
                                {"史诗", 1.45}, {"神话", 1.55}};
const QualityTable 左右品级加分{{"普通", 24}, {"高级", 24}, {"稀有", 26}, {"神器", 28},
                                {"勇者", 27}, {"传说", 29}, {"史诗", 30}, {"神话", 31}};
// A reference, not a copy: changing a factor in 左右成长系数 also changes weapon reinforcement and,
// through the second reference below, forging.
const QualityTable& 武器成长系数 = 左右成长系数;
const QualityTable 武器品级加分{{"普通", 8},  {"高级", 8},  {"稀有", 10}, {"神器", 12},
                                {"勇者", 11}, {"传说", 13}, {"史诗", 14}, {"神话", 15}};
const QualityTable& 锻造成长系数 = 左右成长系数;
const QualityTable 锻造品级加分{{"普通", 8},  {"高级", 8},  {"稀有", 10}, {"神器", 12},
                                {"勇者", 10}, {"传说", 13}, {"史诗", 14}, {"神话", 15}};
const QualityTable 品级加分{{"稀有", 5},  {"神器", 8},  {"勇者", 11},
                            {"传说", 14}, {"史诗", 17}, {"神话", 18}};

const QualityTable 部位系数{{"上衣", 0.3}, {"头肩", 0.2}, {"下装", 0.25}, {"腰带", 0.1},
                            {"鞋", 0.15}};

struct WeaponCoefficients {
  double physical;
  double magical;
};

// Has a row for each weapon type that weapon_types_of lists. A type added there without a row here
// makes 武器计算 throw.
const std::map<std::string_view, WeaponCoefficients> 武器系数{
    {"左轮枪", {0.9783, 0.9693}}, {"手炮", {0.9954, 0.9576}},   {"步枪", {0.99, 0.9765}},
    {"手弩", {0.9684, 0.9765}},   {"自动手枪", {0.9576, 0.9846}}, {"短剑", {0.9855, 1.0035}},
    {"光剑", {0.9837, 0.981}},    {"巨剑", {1.008, 0.981}},     {"太刀", {0.9855, 0.9945}},
    {"钝器", {0.999, 0.9855}},    {"法杖", {0.9855, 1.008}},    {"魔杖", {0.981, 0.999}},
    {"棍棒", {0.9972, 0.981}},    {"矛", {1.008, 0.9765}},      {"扫把", {0.99, 0.999}},
    {"手套", {0.9855, 1.0035}},   {"臂铠", {1.008, 0.981}},     {"爪", {0.99, 0.99}},
    {"拳套", {0.9945, 0.9855}},   {"东方棍", {0.9855, 0.99}},   {"十字架", {0.99, 0.9855}},
    {"念珠", {0.981, 1.0035}},    {"图腾", {0.9945, 0.981}},    {"镰刀", {0.9945, 0.9945}},
    {"战斧", {1.008, 0.9765}},    {"匕首", {0.9811, 0.981}},    {"双剑", {0.9918, 0.972}},
    {"手杖", {0.9729, 1.0035}},   {"苦无", {0.981, 0.999}},     {"战戟", {1.008, 0.9765}},
    {"长枪", {0.9945, 0.981}},    {"光枪", {0.9855, 1.0035}},   {"暗矛", {0.9855, 0.9945}},
    {"长刀", {0.9972, 0.981}},    {"小太刀", {0.99, 0.99}},     {"重剑", {1.008, 0.981}},
    {"源力剑", {0.9855, 1.0035}}};

// build_entries passes this text on as its failure, so the label should tell a user which kind of
// value was refused.
[[noreturn]] void reject(std::string_view what, std::string_view value) {
  throw std::invalid_argument(std::string(what) + " not in table: " + std::string(value));
}

double lookup(const QualityTable& table, std::string_view key, std::string_view what) {
  const auto found = table.find(key);
  if (found == table.end()) reject(what, key);
  return found->second;
}

template <std::size_t N>
double level_value(const std::array<double, N>& table, int level) {
  // The sign is tested before the cast, which would turn a negative level into a huge index. N
  // follows the array, so a longer table raises the limit by itself.
  if (level < 0 || static_cast<std::size_t>(level) >= N) reject("level", std::to_string(level));
  return table[static_cast<std::size_t>(level)];
}

int truncate(double value) { return static_cast<int>(std::trunc(value)); }

// Nearest value with two decimals of the exact binary value, ties to even.
double round_two_decimals(double value) {
  char text[64];
  // Printing and parsing both use the decimal separator of the current C locale, so the pair must
  // stay together; replacing one with a locale-free call could cut off the decimals.
  std::snprintf(text, sizeof text, "%.2f", value);
  return std::strtod(text, nullptr);
}

double mastery_level(int 装备等级, std::string_view 品质, int 强化等级) {
  // The upgrade level is divided as an integer, so it counts in steps of three: levels 9 to 11
  // each add 3. Level 100, "史诗" and upgrade 10 give 100 + 17 + 3 = 120.
  return 装备等级 + lookup(品级加分, 品质, "quality") + 强化等级 / 3;
}

}  // namespace

int 增幅计算(int 装备等级, std::string_view 品质, int 强化等级) {
  const double level = 装备等级 == 55 ? 57 : 装备等级;
  // The growth is truncated before the base is added, so upgrade level 0 yields the base alone: 7
  // for "史诗", 8 for "神话".
  return truncate((level + lookup(增幅品级加分, 品质, "quality")) *
                  lookup(增幅成长系数, 品质, "quality") * level_value(增幅系数, 强化等级) /
                  100) +
         static_cast<int>(lookup(增幅品级底数, 品质, "quality"));
}

int 耳环计算(int 装备等级, std::string_view 品质, int 强化等级) {
  // The bonus is a double, so dividing by 520 keeps the fraction. Level 100, "史诗" and upgrade 10
  // give 130 / 520 * 1.45 * 135 = 48.9375, truncated to 48.
  return truncate((装备等级 + lookup(耳环品级加分, 品质, "quality")) / 520 *
                  lookup(耳环成长系数, 品质, "quality") * level_value(耳环强化系数, 强化等级));
}

int 左右计算(int 装备等级, std::string_view 品质, int 强化等级) {
  // For the same input as an earring the result is smaller: 130 / 320 * 1.45 * 48 = 28.275,
  // truncated to 28.
  return truncate((装备等级 + lookup(左右品级加分, 品质, "quality")) / 320 *
                  lookup(左右成长系数, 品质, "quality") * level_value(左右强化系数, 强化等级));
}

int 武器计算(int 装备等级, std::string_view 品质, int 强化等级, std::string_view 武器类型,
             std::string_view 伤害类型) {
  // Levels 50 to 55 all count two higher here, unlike in 增幅计算, where only 55 is shifted.
  const double level = (装备等级 >= 50 && 装备等级 <= 55) ? 装备等级 + 2 : 装备等级;
  const auto weapon = 武器系数.find(武器类型);
  if (weapon == 武器系数.end()) reject("weapon type", 武器类型);
  const double coefficient = 伤害类型 == "物理" ? weapon->second.physical : weapon->second.magical;
  return truncate((level + lookup(武器品级加分, 品质, "quality")) / 72 *
                  lookup(武器成长系数, 品质, "quality") * level_value(武器强化系数, 强化等级) *
                  coefficient);
}

// Level 100, "史诗" and forging 8 give 114 / 8 * 1.45 * 25 = 516.5625, which rounds to 517;
// truncation, as in the other attack formula, would give 516.
int 锻造计算(int 装备等级, std::string_view 品质, int 锻造等级) {
  // nearbyint rounds ties to even in the default rounding mode.
  return static_cast<int>(std::nearbyint((装备等级 + lookup(锻造品级加分, 品质, "quality")) / 8 *
                                         lookup(锻造成长系数, 品质, "quality") *
                                         level_value(锻造强化系数, 锻造等级)));
}

// With a mastery level of 120 and "上衣" this is (20 + 2.5 * 120) * 0.3 = 96.
double 精通计算(int 装备等级, std::string_view 品质, int 强化等级, std::string_view 部位) {
  return round_two_decimals((20 + 2.5 * mastery_level(装备等级, 品质, 强化等级)) *
                            lookup(部位系数, 部位, "armour part"));
}

// With a mastery level of 120 and "上衣" this is (4 + 120) * 0.3 = 37.2.
double 精通体力(int 装备等级, std::string_view 品质, int 强化等级, std::string_view 部位) {
  return round_two_decimals((4 + mastery_level(装备等级, 品质, 强化等级)) *
                            lookup(部位系数, 部位, "armour part"));
}

// Doubles the value after rounding, so the result can differ by a hundredth from rounding the
// doubled product.
double 精通精神(int 装备等级, std::string_view 品质, int 强化等级, std::string_view 部位) {
  return 2 * 精通体力(装备等级, 品质, 强化等级, 部位);
}

double 精通智力(int 装备等级, std::string_view 品质, int 强化等级, std::string_view 部位) {
  return 2 * 精通体力(装备等级, 品质, 强化等级, 部位);
}

}  // namespace velk::quennet::装备函数
