// The options of the main window as values: search speed, fight length,
// cooldown, shapeshifter, work uniforms to upgrade, pieces taken from other
// accounts, legend defaults and the job's kind.
//
// An option is parsed once from its label where it enters (a loaded save, the
// headless inputs, the window's boxes) and travels as a value. The labels are
// what the save files store and the messages show; each option has one table of
// them, indexed by the value. Tables are constant; functions are pure (any
// thread).
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

#include "const.h"
#include "equipment.h"

namespace velk {

enum class Speed { fast, middle, middle_no_god, slow, very_slow };
inline constexpr std::array<std::string_view, 5> speed_labels = {
    "快速", "中速", "中速(不偏好神话)", "慢速", "超慢速"};

// Which job skill levels count: those of a 20-second or a 60-second fight.
enum class FightTime { seconds_20, seconds_60 };
inline constexpr std::array<std::string_view, 2> fight_time_labels = {"20秒(觉醒占比↑)",
                                                                      "60秒(觉醒占比↓)"};

// Whether cooldown reduction counts in the damage.
enum class Cooldown { off, on };
inline constexpr std::array<std::string_view, 2> cooldown_labels = {"X(纯伤害)", "O(打开)"};

// Whether the account owns the shapeshifter piece (百变怪).
enum class Shapeshifter { not_owned, owned };
inline constexpr std::array<std::string_view, 2> shapeshifter_labels = {"No(没有百变怪)",
                                                                        "Yes(拥有百变怪)"};

// Whether the legend and "普雷" default pieces join the candidate lists always or
// only where lists are (nearly) empty.
enum class LegendDefaults { when_needed, always };
inline constexpr std::array<std::string_view, 2> legend_defaults_labels = {"不加入备选池",
                                                                           "加入备选池"};

// Counts 0 to 11: label i stands for the count i.
// Work uniforms the materials can upgrade.
inline constexpr std::array<std::string_view, slot_count + 1> work_uniform_upgrade_labels = {
    "材料够升级零件", "材料够升级一件", "材料够升级两件", "材料够升级三件",
    "材料够升级四件", "材料够升级五件", "材料够升级六件", "材料够升级七件",
    "材料够升级八件", "材料够升级九件", "材料够升级十件", "材料够升级十一件"};
// Pieces that may be taken over from other accounts.
inline constexpr std::array<std::string_view, slot_count + 1> transfer_count_labels = {
    "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11"};

// The buffer jobs; every other job deals damage.
inline constexpr std::array<std::string_view, 3> buf_jobs = {"(奶系)神思者", "(奶系)炽天使",
                                                            "(奶系)冥月女神"};

namespace detail {
template <class Value, std::size_t N>
std::optional<Value> parse_label(const std::array<std::string_view, N>& labels,
                                 std::string_view text) {
  for (std::size_t i = 0; i < N; ++i) {
    if (labels[i] == text) return static_cast<Value>(i);
  }
  return std::nullopt;
}
}  // namespace detail

// The label of a value.
inline std::string_view label(Speed v) { return speed_labels[static_cast<std::size_t>(v)]; }
inline std::string_view label(FightTime v) { return fight_time_labels[static_cast<std::size_t>(v)]; }
inline std::string_view label(Cooldown v) { return cooldown_labels[static_cast<std::size_t>(v)]; }
inline std::string_view label(Shapeshifter v) {
  return shapeshifter_labels[static_cast<std::size_t>(v)];
}
inline std::string_view label(LegendDefaults v) {
  return legend_defaults_labels[static_cast<std::size_t>(v)];
}

// The value of a label; nullopt for any other text.
inline std::optional<Speed> parse_speed(std::string_view text) {
  return detail::parse_label<Speed>(speed_labels, text);
}
inline std::optional<FightTime> parse_fight_time(std::string_view text) {
  return detail::parse_label<FightTime>(fight_time_labels, text);
}
inline std::optional<Cooldown> parse_cooldown(std::string_view text) {
  return detail::parse_label<Cooldown>(cooldown_labels, text);
}
inline std::optional<Shapeshifter> parse_shapeshifter(std::string_view text) {
  return detail::parse_label<Shapeshifter>(shapeshifter_labels, text);
}
inline std::optional<LegendDefaults> parse_legend_defaults(std::string_view text) {
  return detail::parse_label<LegendDefaults>(legend_defaults_labels, text);
}
// The counts of their labels, 0 to 11; any other text gives 0.
inline int get_can_upgrade_work_unifrom_nums(std::string_view text) {
  return detail::parse_label<int>(work_uniform_upgrade_labels, text).value_or(0);
}
inline int get_can_transfer_nums(std::string_view text) {
  return detail::parse_label<int>(transfer_count_labels, text).value_or(0);
}

// buf for the jobs of buf_jobs, deal for any other text.
JobKind job_kind_of(std::string_view job);

// True unless the speed is middle_no_god.
inline bool prefer_god(Speed speed) { return speed != Speed::middle_no_god; }

}  // namespace velk
