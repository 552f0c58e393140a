// The editor's equipment formulas (`装备函数`): attribute and attack values that
// amplified, reinforced and forged pieces gain, plus the armour-mastery formulas.
//
// All functions are pure and thread-safe. A quality, level, weapon type or armour
// part outside its table is a caller error and throws std::invalid_argument.
#pragma once

#include <string_view>

namespace velk::quennet::装备函数 {

// Attribute gained by amplification (level 55 counts as 57).
int 增幅计算(int 装备等级, std::string_view 品质, int 强化等级);
// Attribute of a reinforced earring.
int 耳环计算(int 装备等级, std::string_view 品质, int 强化等级);
// Attribute of a reinforced support piece or magic stone.
int 左右计算(int 装备等级, std::string_view 品质, int 强化等级);
// Attack of a reinforced weapon; 伤害类型 "物理" picks the physical coefficient,
// any other text the magical one.
int 武器计算(int 装备等级, std::string_view 品质, int 强化等级, std::string_view 武器类型,
             std::string_view 伤害类型);
// Attack of a forged weapon, rounded half to even.
int 锻造计算(int 装备等级, std::string_view 品质, int 锻造等级);

// Armour mastery values, rounded to two decimals (half to even).
double 精通计算(int 装备等级, std::string_view 品质, int 强化等级, std::string_view 部位);
double 精通体力(int 装备等级, std::string_view 品质, int 强化等级, std::string_view 部位);
double 精通精神(int 装备等级, std::string_view 品质, int 强化等级, std::string_view 部位);
double 精通智力(int 装备等级, std::string_view 品质, int 强化等级, std::string_view 部位);

}  // namespace velk::quennet::装备函数
