// The texts of the result window, computed without a window: the damage text,
// the damage dealer's stats and skill-level texts, the element-correction line,
// the buffer's displayed score, custom values, bless, sun and passive texts,
// the summary strip and the names box. The window draws these texts and the
// headless document writes them ("display" of every entry), so both show the
// same words for the same run.
//
// Pure apart from the configuration snapshot handed in; any thread. A code
// without a display name throws std::out_of_range, a rate expression that can't
// be evaluated std::runtime_error (both end the run like any other failure).
#pragma once

#include "options.h"

#include <string>
#include <string_view>
#include <vector>

#include "config.h"
#include "const.h"
#include "equipment.h"
#include "min_heap.h"
#include "save_workbook.h"

namespace velk {

// Words joined by `delimiter`; a line break instead of the delimiter before a
// word that would make the line reach `max_line_word_count` characters
// (delimiters don't count; a first word that alone reaches it is preceded by a
// line break).
std::string pretty_words(const std::vector<std::string>& words, int max_line_word_count,
                         std::string_view delimiter);

// A line break, then the fourteen stats lines of a damage dealer's vector.
std::string deal_stats_text(const std::vector<double>& vector);
// The thirteen skill-level lines of a damage dealer's vector.
std::string deal_skill_text(const std::vector<double>& vector);
// "技能属强补正={} / 逆校正%={}%"; empty when `ele_skill` is 0.
std::string element_correction_text(int ele_skill);
// "冷却补正" when the cooldown box reads "O(打开)", else "纯伤害".
std::string cooldown_mode_text(Cooldown cooldown);

// Buffer rankings in window order: bless, sun, overall, panel.
inline constexpr int buf_ranking_bless = 0;
inline constexpr int buf_ranking_panel = 3;
// The displayed score: score / 10 truncated (bless, sun, overall), the score
// truncated (panel).
long long buf_displayed_score(double score, int ranking_index);
// "祝福标准", "一觉标准", "综合标准", "面板标准".
std::string_view buf_ranking_label(int ranking_index);
// "祝福", "一觉", "综合", "适用面板".
std::string_view buf_ranking_type(int ranking_index);
std::string buf_custom_values_text(const CustomBufData& custom);
// "一觉被动={}\n总计: 力智={} 三攻={}", then the bless-switch pieces with their
// "(百变怪)" and "(跨界/升级)" marks.
std::string buf_passive_text(const EquipNameMap& names, const ResultRecord& record);

// The summary strip: the readable names wrapped at 40 with " | " (bless-switch
// pieces only when `with_switch`).
std::string summary_text(const EquipNameMap& names, const ResultRecord& record, bool with_switch);
// The names box: weapon, the eleven pieces in display order, then the
// bless-switch pieces after "(之后为祝福切装)" when `with_switch`; wrapped at 30.
std::string names_box_text(const EquipNameMap& names, const ResultRecord& record, bool with_switch);

// Everything one rank shows.
struct RankDisplay {
  std::string row_score;     // deal: the damage text; buf: the displayed score
  std::string detail_score;  // deal: the score part of the damage text; buf: the displayed score
  std::string stats;         // deal
  std::string skills;        // deal
  std::string bless;         // buf: "祝福=" + overview [0]
  std::string sun;           // buf: "一觉=" + overview [1]
  std::string passive;       // buf
  std::string summary;
  std::string names;
};

struct DisplayContext {
  const Config* config = nullptr;       // required
  std::string save_name;                // for the score-to-damage rate
  const EquipNameMap* names = nullptr;  // required
};

RankDisplay rank_display(JobKind kind, int ranking_index, double score, const ResultRecord& record,
                         const DisplayContext& context);

}  // namespace velk
