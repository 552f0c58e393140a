/*
 * Builds one table of texts per option box from the core's constants. Each function makes its
 * table on the first call and returns the same object afterwards, so references to it can be kept.
 */
#include "orlimar/model/option_texts.h"

#include "calc_run.h"
#include "candidates.h"

namespace velk {
namespace {
template <class Texts>
OptionTable table(std::string name, const Texts& texts, std::size_t initial) {
  // `initial` isn't checked against the number of texts here; a position past the end shows up as
  // an exception from initial_text(). The texts are copied into strings the table owns.
  OptionTable result{std::move(name), {}, initial};
  for (const auto& text : texts) result.texts.emplace_back(text);
  return result;
}
}  // namespace

const OptionTable& speed_options() {
  // Position 1 makes the second text the initial one; the other tables start with their first.
  static const OptionTable t = table("speed", txt_speeds, 1);
  return t;
}
const OptionTable& fight_time_options() {
  static const OptionTable t =
      table("fight_time", std::array<std::string_view, 2>{txt_fight_time_short, txt_fight_time_long}, 0);
  return t;
}
const OptionTable& cooldown_options() {
  static const OptionTable t = table("cooldown", std::array<std::string_view, 2>{txt_cool_off, txt_cool_on}, 0);
  return t;
}
const OptionTable& baibianguai_options() {
  static const OptionTable t =
      table("baibianguai", std::array<std::string_view, 2>{txt_no_baibianguai, txt_has_baibianguai}, 0);
  return t;
}
const OptionTable& work_uniform_options() {
  // The position in this list is the count itself, so the order of the core's texts must be kept.
  static const OptionTable t = table("work_uniforms", txt_can_upgrade_work_unifrom_nums, 0);
  return t;
}
const OptionTable& transfer_count_options() {
  static const OptionTable t = table("transfer_count", txt_can_transfer_nums, 0);
  return t;
}
const OptionTable& legend_options() {
  static const OptionTable t = table(
      "legend",
      std::array<std::string_view, 2>{txt_not_use_pulei_legend_by_default, txt_use_pulei_legend_by_default}, 0);
  return t;
}

}  // namespace velk
