/*
 * Turns worn codes and active set-bonus codes into the bit sets that the fix-up rules test. Both
 * lookups share one linear search, and fixup_conditions_of uses them to set a bit per listed code.
 */
#include "fixup_conditions.h"

#include <algorithm>

namespace velk {
namespace {

// The bit is the position in the list: "11311" gives 0 and "12080" gives 1, so reordering a list
// renumbers its bits.
template <std::size_t N>
std::optional<int> find_bit(const std::array<std::string_view, N>& codes, std::string_view code) {
  auto it = std::find(codes.begin(), codes.end(), code);
  if (it == codes.end()) return std::nullopt;
  return static_cast<int>(it - codes.begin());
}

}  // namespace

std::optional<int> fixup_worn_bit(std::string_view code) { return find_bit(fixup_worn_codes, code); }
std::optional<int> fixup_set_bit(std::string_view code) { return find_bit(fixup_set_codes, code); }

FixupConditions fixup_conditions_of(std::span<const std::string> equips,
                                    std::span<const std::string> set_on,
                                    bool check_dayouhun_dark_resistance,
                                    bool check_junshen_moving_speed) {
  FixupConditions conditions;
  for (const std::string& code : equips) {
    // Unlisted codes are skipped; a repeated code sets the same bit again.
    if (auto bit = fixup_worn_bit(code)) conditions.worn.set(*bit);
  }
  for (const std::string& code : set_on) {
    if (auto bit = fixup_set_bit(code)) conditions.set.set(*bit);
  }
  conditions.check_dayouhun_dark_resistance = check_dayouhun_dark_resistance;
  conditions.check_junshen_moving_speed = check_junshen_moving_speed;
  return conditions;
}

}  // namespace velk
