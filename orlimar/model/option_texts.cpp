#include "orlimar/model/option_texts.h"

#include "options.h"

namespace velk {
namespace {
template <class Texts>
OptionTable table(std::string name, const Texts& texts, std::size_t initial) {
  OptionTable result{std::move(name), {}, initial};
  for (const auto& text : texts) result.texts.emplace_back(text);
  return result;
}
}  // namespace

const OptionTable& speed_options() {
  static const OptionTable t = table("speed", speed_labels, static_cast<std::size_t>(Speed::middle));
  return t;
}
const OptionTable& fight_time_options() {
  static const OptionTable t = table("fight_time", fight_time_labels, 0);
  return t;
}
const OptionTable& cooldown_options() {
  static const OptionTable t = table("cooldown", cooldown_labels, 0);
  return t;
}
const OptionTable& baibianguai_options() {
  static const OptionTable t = table("baibianguai", shapeshifter_labels, 0);
  return t;
}
const OptionTable& work_uniform_options() {
  static const OptionTable t = table("work_uniforms", work_uniform_upgrade_labels, 0);
  return t;
}
const OptionTable& transfer_count_options() {
  static const OptionTable t = table("transfer_count", transfer_count_labels, 0);
  return t;
}
const OptionTable& legend_options() {
  static const OptionTable t = table("legend", legend_defaults_labels, 0);
  return t;
}

}  // namespace velk
