// The conditions the requirement fix-ups read: the fixed lists of worn codes and
// set-bonus codes that the rules name, each with a bit, and the bit sets of one
// combination. The search keeps these bits per interned code; the scorer reads
// them. Constant tables and pure functions; any thread.
#pragma once

#include <array>
#include <bitset>
#include <optional>
#include <span>
#include <string>
#include <string_view>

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

}  // namespace velk
