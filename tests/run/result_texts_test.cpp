// The result window's texts, computed without a window.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "config.h"
#include "const.h"
#include "damage_text.h"
#include "result_texts.h"

namespace velk {
namespace {

// Entries a test does not set read as zero. An index used on this vector must be below 32, since
// operator[] does not check it.
std::vector<double> deal_vector() { return std::vector<double>(32, 0.0); }

TEST(PrettyWordsTest, WrapsAtTheLimitWithoutCountingDelimiters) {
  struct Case {
    std::vector<std::string> words;
    int limit;
    std::string expected;
  };
  // Only the words' characters are counted, and a word that brings the count up to the limit
  // starts a new line. With limit 4, "ab" and "cd" reach 4 and wrap. With limit 7, 武器名 (3) and
  // 套装-3 (4) wrap, then 4 + 2 = 6 keeps "ab" on the line; in bytes, the 9 of 武器名 would already
  // wrap alone.
  const Case cases[] = {
      {{"ab", "cd"}, 40, "ab | cd"},
      {{"ab", "cd"}, 4, "ab\ncd"},
      {{"abcd", "e"}, 4, "\nabcd\ne"},  // a first word alone reaching the limit
      {{"武器名", "套装-3", "ab"}, 7, "武器名\n套装-3 | ab"},  // characters, not bytes
      {{}, 40, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(pretty_words(c.words, c.limit, " | "), c.expected) << c.limit;
}

TEST(DealTextsTest, StatsLinesTruncateAndMarkLowResistanceAndSpeed) {
  std::vector<double> v = deal_vector();
  // The two percentages are added before the fraction is dropped; truncating each first would give
  // 15.
  v[index_deal_extra_percent_attack_damage] = 10.7;
  v[index_deal_increase_percent_attack_damage] = 5.6;  // 16.3 -> 16
  v[index_deal_extra_all_element_strength] = 250.9;
  v[index_deal_extra_dark_resistance] = 80.6;
  v[index_deal_extra_percent_moving_speed] = 99.9;
  const std::string text = deal_stats_text(v);
  EXPECT_TRUE(text.starts_with("\n增伤=16%\n")) << text;
  EXPECT_NE(text.find("\n属强=250\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\n暗抗=80(低于81)\n"), std::string::npos) << text;
  EXPECT_TRUE(text.ends_with("\n移速=99(低于100)%")) << text;

  // Exactly at the limit there is no mark, so the test behind it is strictly "less than".
  v[index_deal_extra_dark_resistance] = 81;
  v[index_deal_extra_percent_moving_speed] = 100;
  const std::string enough = deal_stats_text(v);
  EXPECT_NE(enough.find("\n暗抗=81\n"), std::string::npos) << enough;
  EXPECT_TRUE(enough.ends_with("\n移速=100%")) << enough;
  // The substring checks would miss an added or dropped line; the count pins the layout.
  EXPECT_EQ(std::count(enough.begin(), enough.end(), '\n'), 14);
}

TEST(DealTextsTest, SkillLevelsRoundOneDecimalTiesToEvenOrTruncate) {
  std::vector<double> v = deal_vector();
  // 2.25 has an exact binary form, so the tie is real and prints 2.2. The 1.9 below prints as 1,
  // since that line truncates to a whole level, while the whole 3 still shows a decimal.
  v[index_deal_extra_active_skill_lv_1_45] = 2.25;  // exact tie: to even
  v[index_deal_extra_active_skill_lv_50] = 1.9;
  v[index_deal_extra_active_skill_lv_60_80] = 3;
  v[index_deal_extra_passive_transfer_skill] = 0.35;
  const std::string text = deal_skill_text(v);
  EXPECT_NE(text.find("  1~45技能= 2.2级\n"), std::string::npos) << text;
  EXPECT_NE(text.find("    50技能= 1级\n"), std::string::npos) << text;
  EXPECT_NE(text.find(" 60~80技能= 3.0级\n"), std::string::npos) << text;
  EXPECT_TRUE(text.starts_with("   <主动>\n")) << text;
  EXPECT_NE(text.find("\n\n   <被动>\n"), std::string::npos) << text;
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 12);
}

TEST(DealTextsTest, ElementCorrectionAndCooldownMode) {
  EXPECT_EQ(element_correction_text(0), "");
  EXPECT_EQ(element_correction_text(30), "技能属强补正=30 / 逆校正%=-11.4%");
  EXPECT_EQ(cooldown_mode_text(Cooldown::on), "冷却补正");
  EXPECT_EQ(cooldown_mode_text(Cooldown::off), "纯伤害");
}

// The row and detail scores of rank_display() (the whole record's texts are
// checked against the window on the demo in tests/gui/calc_window_test).
TEST(DealTextsTest, HalfAScoreWithAndWithoutDamage) {
  Config config;
  EXPECT_EQ(format_damage(config, "存档", 0.5), "50% 1亿");
  // The score is the part before the damage. With the damage switched off below, the text is
  // already the bare score and must come back unchanged.
  EXPECT_EQ(extract_score_from_score_damage(config, format_damage(config, "存档", 0.5)), "50%");
  config.twenty_seconds_damage.enable = false;
  EXPECT_EQ(format_damage(config, "存档", 0.5), "50%");
  EXPECT_EQ(extract_score_from_score_damage(config, format_damage(config, "存档", 0.5)), "50%");
}

TEST(BufTextsTest, DisplayedScoresLabelsAndCustomValues) {
  // The panel score is just truncated; the other two rankings are also divided by ten: 12345.6 /
  // 10 = 1234.56 gives 1234.
  EXPECT_EQ(buf_displayed_score(1234.9, buf_ranking_panel), 1234);
  EXPECT_EQ(buf_displayed_score(12345.6, 2), 1234);
  EXPECT_EQ(buf_displayed_score(12345.6, buf_ranking_bless), 1234);
  EXPECT_EQ(buf_ranking_label(3), "面板标准");
  EXPECT_EQ(buf_ranking_type(3), "适用面板");
  CustomBufData custom{1, 2, 3, 4};
  EXPECT_EQ(buf_custom_values_text(custom), "自定义 祝福+1级 / 自定义 一觉+2级\n祝福数据+3 / 一觉数据+4");
}

TEST(BufTextsTest, PassiveTextMarksShapeshifterAndNotOwnedSwitchPieces) {
  const EquipNameMap names = {{"s1", "甲"}, {"s2", "乙"}, {"s3", "丙"}};
  ResultRecord record;
  record.overview_texts = {"bless", "sun", "12级", "scores"};
  // Both totals are truncated. Without switch pieces no switch line follows, which makes this text
  // the common head of the cases below.
  record.overview_values = {345.7, 67.2};
  EXPECT_EQ(buf_passive_text(names, record), "一觉被动=12级\n总计: 力智=345 三攻=67");

  struct Case {
    std::vector<std::string> switches;
    std::optional<std::string> shapeshifter;
    std::vector<std::string> not_owned;
    std::string tail;
  };
  const Case cases[] = {
      {{"s1"}, std::nullopt, {}, "\n祝福切装=甲"},
      {{"s1", "s2"}, "s1", {}, "\n祝福切装=甲/乙(百变怪)"},
      {{"s1", "s2"}, std::nullopt, {"s2"}, "\n祝福切装=甲/乙(跨界/升级)"},
      {{"s1", "s2"}, "s1", {"s2"}, "\n祝福切装=甲/乙(百变怪)(跨界/升级)"},
      // the shapeshifter piece that is also not owned adds only the first mark
      {{"s3"}, "s3", {"s3"}, "\n祝福切装=丙(百变怪)"},
  };
  for (const Case& c : cases) {
    // The record is reused, so all three fields are set in each round; otherwise marks would carry
    // over from the previous case.
    record.huanzhuang_equips = c.switches;
    record.baibianguai = c.shapeshifter;
    record.not_owned_equips = c.not_owned;
    EXPECT_EQ(buf_passive_text(names, record), "一觉被动=12级\n总计: 力智=345 三攻=67" + c.tail);
  }
}

}  // namespace
}  // namespace velk
