/*
 * Builds the texts that show one ranked result. rank_display is the entry point: it picks the
 * damage or the buffer branch by job kind and fills a RankDisplay from the other functions. Those
 * read the record through helpers that replace a missing value by zero or an empty text, so a
 * short record still gives a full layout, whereas a code without a display name makes names.at
 * throw. Apart from the word wrapping, numbers are mostly cut to whole ones for display.
 */
#include "result_texts.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <span>

#include "damage_text.h"
#include "utf8.h"

namespace velk {
namespace {

// Drops the fraction toward zero: 12.9 gives 12 and -0.5 gives 0. The value must be finite and fit
// into long long, as the cast is undefined otherwise.
long long whole(double value) { return static_cast<long long>(std::trunc(value)); }

// An index outside the vector reads as 0.0, so an empty base_array yields a text full of zeros
// rather than an invalid read.
double at(const std::vector<double>& vector, int index) {
  return index >= 0 && static_cast<std::size_t>(index) < vector.size() ? vector[static_cast<std::size_t>(index)]
                                                                        : 0.0;
}

// Rounded to one decimal, ties to even, always printed with one decimal.
std::string one_decimal(double value) { return fmt::format("{:.1f}", value); }

std::span<const std::string> pieces_of(const ResultRecord& record) {
  // subspan(1) needs at least one element. The returned view points into the record and must not
  // outlive it.
  if (record.equips.empty()) return {};
  return std::span<const std::string>(record.equips).subspan(1);
}

const std::string& weapon_of(const ResultRecord& record) {
  // Static because the function returns a reference, which a local string would leave dangling.
  static const std::string none;
  return record.equips.empty() ? none : record.equips.front();
}

}  // namespace

std::string pretty_words(const std::vector<std::string>& words, int max_line_word_count,
                         std::string_view delimiter) {
  std::string text;
  std::size_t line = 0;
  // A negative limit becomes 0 before the conversion to an unsigned type, where it would turn
  // huge. With limit 0 each word starts a new line.
  const auto limit = static_cast<std::size_t>(std::max(max_line_word_count, 0));
  for (const std::string& word : words) {
    const std::size_t length = utf8_length(word);
    // Breaks before a word that would bring the line to the limit; delimiters aren't counted. With
    // limit 10 and lengths 4, 5 and 3, the first two share a line (9), and the third would make
    // 12, so it moves down and the count restarts at 3. A word that reaches the limit alone gets a
    // break even at the start of the text.
    if (line + length >= limit) {
      line = 0;
      text += '\n';
    } else if (line != 0) {
      text += delimiter;
    }
    text += word;
    line += length;
  }
  return text;
}

std::string deal_stats_text(const std::vector<double>& v) {
  // Cut to whole numbers first, so that the hints at the end judge the number shown: 80.9 prints
  // as 80 and is marked as below 81.
  const long long dark = whole(at(v, index_deal_extra_dark_resistance));
  const long long moving = whole(at(v, index_deal_extra_percent_moving_speed));
  std::string text = "\n";
  // The two parts are added before the fraction is dropped: 10.6 and 5.6 give 16, while cutting
  // each one first would give 15.
  text += fmt::format("增伤={}%\n", whole(at(v, index_deal_extra_percent_attack_damage) +
                                          at(v, index_deal_increase_percent_attack_damage)));
  text += fmt::format("爆伤={}%\n", whole(at(v, index_deal_extra_percent_crit_damage) +
                                          at(v, index_deal_increase_percent_crit_damage)));
  text += fmt::format("白字={}%\n", whole(at(v, index_deal_extra_percent_addtional_damage)));
  text += fmt::format("所攻={}%\n", whole(at(v, index_deal_extra_percent_final_damage)));
  text += fmt::format("三攻={}%\n", whole(at(v, index_deal_extra_percent_physical_magical_independent_attack_power)));
  text += fmt::format("力智={}%\n", whole(at(v, index_deal_extra_percent_strength_and_intelligence)));
  text += fmt::format("属强={}\n", whole(at(v, index_deal_extra_all_element_strength)));
  text += fmt::format("持续={}%\n", whole(at(v, index_deal_extra_percent_continued_damage)));
  text += fmt::format("技攻={}%\n", whole(at(v, index_deal_extra_percent_skill_attack_power)));
  text += fmt::format("特殊={}%\n", whole(at(v, index_deal_extra_percent_special_effect)));
  text += fmt::format("攻速={}%\n", whole(at(v, index_deal_extra_percent_attack_speed)));
  text += fmt::format("暴击率={}%\n", whole(at(v, index_deal_extra_percent_magic_physical_crit_rate)));
  text += fmt::format("暗抗={}{}\n", dark, dark < 81 ? "(低于81)" : "");
  text += fmt::format("移速={}{}%", moving, moving < 100 ? "(低于100)" : "");
  return text;
}

std::string deal_skill_text(const std::vector<double>& v) {
  std::string text = "   <主动>\n";
  // The level ranges and the transfer passive keep one decimal, so that fractional levels stay
  // visible; the other levels are cut to whole ones.
  text += "  1~45技能= " + one_decimal(at(v, index_deal_extra_active_skill_lv_1_45)) + "级\n";
  text += fmt::format("    50技能= {}级\n", whole(at(v, index_deal_extra_active_skill_lv_50)));
  text += " 60~80技能= " + one_decimal(at(v, index_deal_extra_active_skill_lv_60_80)) + "级\n";
  text += fmt::format("    85技能= {}级\n", whole(at(v, index_deal_extra_active_skill_lv_85)));
  text += fmt::format("    95技能= {}级\n", whole(at(v, index_deal_extra_active_skill_lv_95)));
  text += fmt::format("   100技能= {}级\n", whole(at(v, index_deal_extra_active_skill_lv_100)));
  text += "\n   <被动>\n";
  text += "  转职被动= " + one_decimal(at(v, index_deal_extra_passive_transfer_skill)) + "级\n";
  text += fmt::format("  一觉被动= {}级\n", whole(at(v, index_deal_extra_passive_first_awaken_skill)));
  text += fmt::format("  二觉被动= {}级\n", whole(at(v, index_deal_extra_passive_second_awaken_skill)));
  text += fmt::format("  三觉被动= {}级", whole(at(v, index_deal_extra_passive_third_awaken_skill)));
  return text;
}

std::string element_correction_text(int ele_skill) {
  // Without a correction the text is empty, so nothing is shown instead of a zero percentage.
  if (ele_skill == 0) return {};
  // The same formula as in the export row: 100 gives 1.05 / 1.5 - 1 = -0.3, shown as -30.0%.
  const double correction = 100.0 * (1.05 / (1.05 + 0.0045 * ele_skill) - 1.0);
  return fmt::format("技能属强补正={} / 逆校正%={}%", ele_skill, one_decimal(correction));
}

std::string cooldown_mode_text(Cooldown cooldown) { return cooldown == Cooldown::on ? "冷却补正" : "纯伤害"; }

// The panel ranking keeps its scale, the others show a tenth: 98765 is displayed as 9876, or as
// 98765 for the panel.
long long buf_displayed_score(double score, int ranking_index) {
  return ranking_index == buf_ranking_panel ? whole(score) : whole(score / 10.0);
}

std::string_view buf_ranking_label(int ranking_index) {
  static constexpr std::array<std::string_view, 4> labels = {"祝福标准", "一觉标准", "综合标准", "面板标准"};
  // at() rejects an index above 3, and a negative one as well, since the cast makes it very large;
  // both throw std::out_of_range.
  return labels.at(static_cast<std::size_t>(ranking_index));
}

std::string_view buf_ranking_type(int ranking_index) {
  static constexpr std::array<std::string_view, 4> types = {"祝福", "一觉", "综合", "适用面板"};
  return types.at(static_cast<std::size_t>(ranking_index));
}

std::string buf_custom_values_text(const CustomBufData& custom) {
  return fmt::format("自定义 祝福+{}级 / 自定义 一觉+{}级\n祝福数据+{} / 一觉数据+{}", custom.bless_level,
                     custom.taiyang_level, custom.bless_data, custom.taiyang_data);
}

std::string buf_passive_text(const EquipNameMap& names, const ResultRecord& record) {
  auto overview_text = [&](std::size_t i) { return i < record.overview_texts.size() ? record.overview_texts[i] : ""; };
  auto overview_value = [&](std::size_t i) {
    return i < record.overview_values.size() ? whole(record.overview_values[i]) : 0LL;
  };
  std::string text = fmt::format("一觉被动={}\n总计: 力智={} 三攻={}", overview_text(2), overview_value(0),
                                 overview_value(1));
  const std::vector<std::string>& switches = record.huanzhuang_equips;
  // Without switch pieces the text ends here, so the heading below never stands alone.
  if (switches.empty()) return text;
  text += "\n祝福切装=";
  bool shapeshifter = false;
  bool not_owned = false;
  for (std::size_t i = 0; i < switches.size(); ++i) {
    if (i != 0) text += "/";
    text += names.at(switches[i]);
    // The flags are collected over all pieces so that each hint appears once, after the last name.
    // A piece that is the shapeshifter isn't tested against the not-owned list, so it alone
    // doesn't raise the second hint.
    if (record.baibianguai && switches[i] == *record.baibianguai) {
      shapeshifter = true;
    } else if (std::find(record.not_owned_equips.begin(), record.not_owned_equips.end(), switches[i]) !=
               record.not_owned_equips.end()) {
      not_owned = true;
    }
  }
  if (shapeshifter) text += "(百变怪)";
  if (not_owned) text += "(跨界/升级)";
  return text;
}

std::string summary_text(const EquipNameMap& names, const ResultRecord& record, bool with_switch) {
  std::span<const std::string> switches;
  // Otherwise the span stays empty, and switch pieces in the record don't reach the summary.
  if (with_switch) switches = record.huanzhuang_equips;
  return pretty_words(get_readable_names(names, weapon_of(record), pieces_of(record), switches), 40, " | ");
}

std::string names_box_text(const EquipNameMap& names, const ResultRecord& record, bool with_switch) {
  std::vector<std::string> list{names.at(weapon_of(record))};
  for (std::string& name : get_slot_names(names, pieces_of(record))) list.push_back(std::move(name));
  if (with_switch && !record.huanzhuang_equips.empty()) {
    // This marker is an ordinary word to pretty_words: it counts toward the line length and gets
    // delimiters like the names around it.
    list.emplace_back("(之后为祝福切装)");
    for (const std::string& code : record.huanzhuang_equips) list.push_back(names.at(code));
  }
  return pretty_words(list, 30, " | ");
}

RankDisplay rank_display(JobKind kind, int ranking_index, double score, const ResultRecord& record,
                         const DisplayContext& context) {
  // The context must hold valid names here and, for the damage branch, a valid config; both
  // pointers are used without a test.
  const EquipNameMap& names = *context.names;
  RankDisplay display;
  if (kind == JobKind::deal) {
    display.row_score = format_damage(*context.config, context.save_name, score);
    // Derived from the finished row text, so it has to follow it, and both use the same
    // configuration. The buffer-specific fields keep their defaults in this branch.
    display.detail_score = extract_score_from_score_damage(*context.config, display.row_score);
    display.stats = deal_stats_text(record.base_array);
    display.skills = deal_skill_text(record.base_array);
    display.summary = summary_text(names, record, false);
    display.names = names_box_text(names, record, false);
    return display;
  }
  display.row_score = std::to_string(buf_displayed_score(score, ranking_index));
  display.detail_score = display.row_score;
  // With no text in the record the label remains with nothing behind it.
  display.bless = "祝福=" + (record.overview_texts.empty() ? std::string() : record.overview_texts[0]);
  display.sun = "一觉=" + (record.overview_texts.size() < 2 ? std::string() : record.overview_texts[1]);
  display.passive = buf_passive_text(names, record);
  display.summary = summary_text(names, record, true);
  display.names = names_box_text(names, record, true);
  return display;
}

}  // namespace velk
