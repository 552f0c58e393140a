// Requirement fix-ups of the damage-dealer vector: effects of pieces and set
// bonuses that only hold when another piece, a set bonus, a dark-resistance level
// or a moving-speed level is reached.
//
// The rules read their conditions from FixupConditions, a pair of bit sets over
// the fixed list of codes that the rules name. The search fills it from interned
// codes; fix_base_array_for_equip_or_set_requirement fills it from code texts.
// Pure functions; any thread.
#pragma once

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

// Pieces whose presence a rule tests ("worn X").
inline constexpr std::array<std::string_view, 68> fixup_worn_codes = {
    "11311", "12080", "15080", "11301", "22300", "31300", "11300", "33230", "33231",
    "31230", "32230", "15340", "23340", "33340", "33341", "11111", "11011", "12010",
    "15010", "14010", "21261", "11440", "21450", "33460", "11410100", "11410110", "11410120",
    "11410130", "11410140", "11410150", "22400150", "22400250", "22400350", "22400450", "22400550",
    "21400640", "31400750", "31400850", "11580", "12580", "13580", "14580", "15580",
    "31400950", "31401050", "31401150", "11610", "12610", "14610", "32401240", "32401340",
    "32401440", "11390850", "11280", "11281", "22280", "31280", "12240", "21240",
    "21241", "32240", "15320", "23320", "33320", "33321", "33200", "31200", "32200"};

// Set-bonus codes whose presence a rule tests ("set X").
inline constexpr std::array<std::string_view, 39> fixup_set_codes = {
    "1311", "1312", "1082", "1083", "1301", "1302", "1341", "1342", "1112", "1113",
    "1261", "1262", "1441", "1442", "1451", "1461", "1412", "1513", "1523", "1533",
    "1543", "1553", "1562", "1573", "1583", "1593", "1603", "1613", "1622", "1632",
    "1642", "1281", "1282", "1241", "1242", "1321", "1322", "1201", "1202"};

// Bit of a code in the lists above, or nothing.
std::optional<int> fixup_worn_bit(std::string_view code);
std::optional<int> fixup_set_bit(std::string_view code);

struct FixupConditions {
  using WornBits = std::bitset<fixup_worn_codes.size()>;
  WornBits worn;
  std::bitset<fixup_set_codes.size()> set;
  bool check_dayouhun_dark_resistance = true;  // rule 30
  bool check_junshen_moving_speed = true;      // rule 35, moving-speed part
};

// Conditions of eleven worn codes and the active set-bonus codes.
FixupConditions fixup_conditions_of(std::span<const std::string> equips,
                                    std::span<const std::string> set_on,
                                    bool check_dayouhun_dark_resistance,
                                    bool check_junshen_moving_speed);

// One step of rules 1-28: v[index] += amount, or for kWithdrawSkillAttack the
// multiplicative withdrawal of `amount` from skill attack (entry 11).
struct FixupStep {
  static constexpr int kWithdrawSkillAttack = -1;
  int index;
  double amount;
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

 private:
  FixupConditions conditions_;
  bool value_rules_ = false;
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
