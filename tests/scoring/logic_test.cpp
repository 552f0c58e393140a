/*
 * Runs the step that adds bonus attributes to a base array on small in-memory settings and
 * compares the array, the two fix-up maps and the log text it produces. The main tests turn YAML
 * text into a SettingMap with make_settings, then call run_bonus, which gathers the outputs in a
 * BonusRun. Expected logs are compared whole, so a change of wording, order or number format
 * breaks them. One test goes through the loaded configuration and the published settings instead,
 * and leaves both in place; the others pass settings explicitly. The last test checks the array
 * formatter alone.
 */
#include "logic.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "config.h"

#include "log_capture.h"

namespace velk {
namespace {

// These two codes are the known pieces. The deal settings also hold a fix-up for 99999, which is
// missing here and is therefore skipped with a log line.
const EquipNameMap kNames = {{"11150", "工作服上衣"}, {"21190", "工作服手镯"}};

// A checked settings map built from the three file texts.
SettingMap make_settings(const char* styles, const char* creatures, const char* account) {
  SettingMap settings = {{"styles", YAML::Load(styles)},
                         {"creatures", YAML::Load(creatures)},
                         {"account_other_bonus_attributes", YAML::Load(account)}};
  const CheckResult check = check_settings(settings);
  // EXPECT is needed here because GoogleTest's ASSERT macros do not compile in a function that
  // returns a value. After a failed check the test reports the message and carries on with the
  // same settings.
  EXPECT_TRUE(check.ok) << check.message;
  return settings;
}

// Holds what one call changes or logs, so that a test compares results of the same run.
struct BonusRun {
  BaseArray base_array;
  FixupMap equip_fixup;
  FixupMap slot_fixup;
  std::string log;
};

// The base array is taken by value, so the caller's copy keeps its starting values and can be
// compared with the result. The default names match the deal texts; tests with other settings pass
// their own.
BonusRun run_bonus(JobKind kind, BaseArray base_array, const SettingMap& settings, const BonusOptions& options,
                   std::string_view style = "称号甲", std::string_view creature = "宠物甲",
                   std::string_view save = "召唤") {
  BonusRun run;
  run.base_array = std::move(base_array);
  // The capture must exist before the call, or the lines logged by it would be missed.
  testing::LogCapture log;
  add_bonus_attributes_to_base_array(kind, run.base_array, style, creature, save, run.equip_fixup, kNames,
                                     run.slot_fixup, settings, options);
  run.log = log.text();
  return run;
}

// physical_and_mental_strength has no effect on a damage dealer, and the expected log has no line
// for it. The attack damage of 10 competes with the 25 in the account text.
constexpr const char* kDealStyles = R"(
- names: [称号甲]
  entries:
    - extra_percent_crit_damage: 10
    - physical_and_mental_strength: 100
    - increase_percent_attack_damage: 10
)";
// Two different attributes land in the same entry, 11-N-skiper, which shows that their percentages
// compound: 1.1 * 1.1 = 1.21 gives about 21, not 20.
constexpr const char* kDealCreatures = R"(
- names: [宠物甲]
  entries:
    - extra_percent_crit_damage: 5
    - creature_increase_owner_attack_power: 10
    - other_rate_like_extra_percent_skill_attack_power: 10
)";
// The 999 under the shared item must not reach piece 11150, because equipment fix-ups are taken
// from the item named after the save. That item mixes the accepted forms: piece codes as numbers
// or quoted text, entries by index name or by number, and a value written as an expression, "50 +
// 0.5", which gives 50.5. The index name for crit damage and the number 3 mean the same entry, so
// the two 5s add up to 10.
constexpr const char* kDealAccount = R"(
- names: [所有账号共用]
  entries:
    - increase_percent_attack_damage: 25
    - extra_all_job_all_active_skill_lv_1_30: 1
  deal_equip_fixup:
    11150:
      - 0: 999
- names: [召唤]
  entries:
    - strength_and_intelligence: "50 + 0.5"
  deal_equip_fixup:
    11150:
      - index_deal_extra_percent_crit_damage: 5
      - 3: 5
      - 0: -5
    '21190':
      - index_deal_strength_and_intelligence: 0.5
    99999:
      - 0: 1
  huanzhuang_slot_fixup:
    11:
      - 0: 1
)";

TEST(BonusAttributes, DealExampleAppliesTheFourSourcesAndLogsEveryStep) {
  const SettingMap settings = make_settings(kDealStyles, kDealCreatures, kDealAccount);
  BaseArray base = make_base_array(JobKind::deal);
  // Non-zero start values separate the array from the log: the summary lists the bonus alone, 10 +
  // 5 = 15, while the array ends at 10 + 15 = 25. The level 50 entry receives no bonus and must
  // stay at 2.
  base[index_deal_extra_percent_crit_damage] = 10;
  base[index_deal_extra_active_skill_lv_50] = 2;
  const BonusRun run = run_bonus(JobKind::deal, base, settings, BonusOptions{});

  // Some summary values are not the sum of their step lines. Skill attack of 10 and 10 compounds
  // to about 21, attack damage of 10 and 25 keeps the larger, and the skill level is logged as 1.0
  // in its step but counts as 0.8, the default rate for a damage dealer.
  EXPECT_EQ(run.log,
            "应用国服特色：称号甲(称号)\n"
            "\t词条：暴击时，额外增加X%的伤害增加量。（决斗场中，适用一般效果） 10.0\n"
            "\t\t3-F-criper-暴击时，额外增加X%的伤害增加量 => 10.0\n"
            "\t词条：攻击时，增加X%的伤害（黄字） 10.0\n"
            "\t\t30-AX-attack_damage-攻击时，增加X%的伤害（黄字） => 10.0\n"
            "应用国服特色：宠物甲(宠物)\n"
            "\t词条：暴击时，额外增加X%的伤害增加量。（决斗场中，适用一般效果） 5.0\n"
            "\t\t3-F-criper-暴击时，额外增加X%的伤害增加量 => 5.0\n"
            "\t词条：宠物技能：使主人增加X%的攻击力，是乘算，且加到最终伤害中，所以可以视为输出职业的技能攻击力词条来处理 10.0\n"
            "\t\t11-N-skiper-技能攻击力 +X% => 10.0\n"
            "\t词条：其他额外最终加成,采用与技能攻击力一样的算法 10.0\n"
            "\t\t11-N-skiper-技能攻击力 +X% => 10.0\n"
            "应用国服特色：所有账号共用(其余特色)\n"
            "\t词条：攻击时，增加X%的伤害（黄字） 25.0\n"
            "\t\t30-AX-attack_damage-攻击时，增加X%的伤害（黄字） => 25.0\n"
            "\t词条：所有职业Lv1~30全部主动技能Lv+X（特性技能除外） 1.0\n"
            "\t\t22-AO-pas0-1_45主动技能 => 1.0\n"
            "应用国服特色：召唤(其余特色)\n"
            "\t词条：力量/智力 +X 50.5\n"
            "\t\t0-C-stat-力智 => 50.5\n"
            "最终特色加成属性如下:\n"
            "0-C-stat-力智 => 50.5\n"
            "3-F-criper-暴击时，额外增加X%的伤害增加量 => 15.0\n"
            "11-N-skiper-技能攻击力 +X% => 21.000000000000014\n"
            "22-AO-pas0-1_45主动技能 => 0.8\n"
            "30-AX-attack_damage-攻击时，增加X%的伤害（黄字） => 25.0\n"
            "尝试查找装备补正信息\n"
            "99999: no such piece, its fix-up is skipped\n"
            "最终装备补正数据为:\n\n"
            "11150-工作服上衣\n"
            "3-F-criper-暴击时，额外增加X%的伤害增加量 => 10.0\n"
            "21190-工作服手镯\n"
            "0-C-stat-力智 => 0.5\n");

  EXPECT_EQ(run.base_array[index_deal_extra_percent_crit_damage], 25.0);
  // The trailing digits come from compounding in doubles and are compared exactly, so even a
  // reordering of the arithmetic can fail this line.
  EXPECT_EQ(run.base_array[index_deal_extra_percent_skill_attack_power], 21.000000000000014);
  EXPECT_EQ(run.base_array[index_deal_increase_percent_attack_damage], 25.0);  // maximum, not 35
  EXPECT_DOUBLE_EQ(run.base_array[index_deal_extra_active_skill_lv_1_45], 0.8);
  EXPECT_EQ(run.base_array[index_deal_extra_active_skill_lv_50], 2.0);
  // ASSERT stops the test before the indexed reads below can run past the end. A piece gets a full
  // array of 32 entries even if the settings name just one.
  ASSERT_EQ(run.equip_fixup.size(), 2u);
  EXPECT_EQ(run.equip_fixup[0].first, "11150");
  EXPECT_EQ(run.equip_fixup[0].second.size(), 32u);
  EXPECT_EQ(run.equip_fixup[0].second[index_deal_strength_and_intelligence], 0.0);  // -5 skipped, 999 unread
  EXPECT_EQ(find_fixup(run.equip_fixup, "21190")->at(index_deal_strength_and_intelligence), 0.5);
  // An unknown code leaves no entry behind. The slot map stays empty although the settings hold a
  // slot fix-up, since that switch is off by default.
  EXPECT_EQ(find_fixup(run.equip_fixup, "99999"), nullptr);
  EXPECT_TRUE(run.slot_fixup.empty());
}

// For a buffer the one skill level attribute feeds two entries, 8-K and 12-O, each with the full
// 1.0. The crit damage is dropped without a log line.
constexpr const char* kBufStyles = R"(
- names: [称号乙]
  entries:
    - extra_all_job_all_active_skill_lv_1_30: 1
    - extra_percent_crit_damage: 10
)";
// Together with the account text this covers both ways of combining: the flat values add up, 100 +
// 50 = 150, while the percentages compound, 10 and 10 giving about 21.
constexpr const char* kBufCreatures = R"(
- names: [宠物乙]
  entries:
    - extra_taiyang_strength_and_intelligence: 100
    - extra_taiyang_percent_strength_and_intelligence: 10
)";
// index_buf_bless_lv30 and 8 are the same entry; the -5 is skipped and 1 remains. The -5 under
// slot 11 is kept, because the switch for negative values governs equipment fix-ups and not slot
// fix-ups. Slot 41 does not exist and is skipped with a log line.
constexpr const char* kBufAccount = R"(
- names: [召唤]
  entries:
    - extra_taiyang_strength_and_intelligence: 50
    - extra_taiyang_percent_strength_and_intelligence: 10
  buf_equip_fixup:
    11150:
      - index_buf_bless_lv30: 1
      - 8: -5
  huanzhuang_slot_fixup:
    11:
      - index_buf_fixup_bless_skill_lv: -5
    '21':
      - 0: 2.5
    41:
      - 0: 1
)";

TEST(BonusAttributes, BufExampleWithSlotFixups) {
  const SettingMap settings = make_settings(kBufStyles, kBufCreatures, kBufAccount);
  BonusOptions options;
  options.use_huanzhuang_slot_fixup = true;
  const BonusRun run = run_bonus(JobKind::buf, make_base_array(JobKind::buf), settings, options, "称号乙", "宠物乙");

  // Buffer step lines put "=>" between the attribute and its value, where the damage dealer's
  // lines have just a space. The two formats must not be merged.
  EXPECT_EQ(run.log,
            "应用国服特色：称号乙(称号)\n"
            "\t词条：所有职业Lv1~30全部主动技能Lv+X（特性技能除外） => 1.0\n"
            "\t\t8-K-30级技能或直接指定祝福技能祝福等级+X => 1.0\n"
            "\t\t12-O-奶爸25级守护徽章等级+X => 1.0\n"
            "应用国服特色：宠物乙(宠物)\n"
            "\t词条：[天启之珠]、[圣光天启]、[开幕！人偶剧场]力量/智力 +X => 100.0\n"
            "\t\t6-I-[天启之珠]、[圣光天启]、[开幕！人偶剧场]力量/智力 +X => 100.0\n"
            "\t词条：[天启之珠]、[圣光天启]、[开幕！人偶剧场]力量、智力增加量 +X% => 10.0\n"
            "\t\t7-J-[天启之珠]、[圣光天启]、[开幕！人偶剧场]力量、智力增加量 +X% => 10.0\n"
            "应用国服特色：召唤(其余特色)\n"
            "\t词条：[天启之珠]、[圣光天启]、[开幕！人偶剧场]力量/智力 +X => 50.0\n"
            "\t\t6-I-[天启之珠]、[圣光天启]、[开幕！人偶剧场]力量/智力 +X => 50.0\n"
            "\t词条：[天启之珠]、[圣光天启]、[开幕！人偶剧场]力量、智力增加量 +X% => 10.0\n"
            "\t\t7-J-[天启之珠]、[圣光天启]、[开幕！人偶剧场]力量、智力增加量 +X% => 10.0\n"
            "最终特色加成属性如下:\n"
            "6-I-[天启之珠]、[圣光天启]、[开幕！人偶剧场]力量/智力 +X => 150.0\n"
            "7-J-[天启之珠]、[圣光天启]、[开幕！人偶剧场]力量、智力增加量 +X% => 21.000000000000014\n"
            "8-K-30级技能或直接指定祝福技能祝福等级+X => 1.0\n"
            "12-O-奶爸25级守护徽章等级+X => 1.0\n"
            "尝试查找装备补正信息\n"
            "最终装备补正数据为:\n\n"
            "11150-工作服上衣\n"
            "8-K-30级技能或直接指定祝福技能祝福等级+X => 1.0\n"
            "尝试查找buff换装槽位补正信息\n"
            "41: no such slot, its fix-up is skipped\n"
            "最终换装槽位补正数据为:\n\n"
            "11-上衣\n"
            "23-Z-仅用于自定义特色:祝福补正的等级，用于修正勇气换装与太阳装的差异 => -5.0\n"
            "21-手镯\n"
            "0-C-[守护恩赐]体力、精神 +X => 2.5\n");

  ASSERT_EQ(run.slot_fixup.size(), 2u);
  EXPECT_EQ(run.slot_fixup[0].second.size(), 28u);
  EXPECT_EQ(find_fixup(run.slot_fixup, "41"), nullptr);
}

TEST(BonusAttributes, SwitchesForNegativeAndSlotFixups) {
  const SettingMap settings = make_settings(kDealStyles, kDealCreatures, kDealAccount);
  BonusOptions options;
  options.use_negative_equip_fixup_setting = true;
  options.extra_all_job_all_active_skill_lv_1_30_deal_1_45_rate = 0.5;
  const BonusRun deal = run_bonus(JobKind::deal, make_base_array(JobKind::deal), settings, options);
  // With the switch on, the -5 that the first deal test sees skipped is stored. It is exactly -5,
  // so the 999 of the shared item is still left out.
  EXPECT_EQ(find_fixup(deal.equip_fixup, "11150")->at(index_deal_strength_and_intelligence), -5.0);
  // One skill level times the rate of 0.5 set above.
  EXPECT_EQ(deal.base_array[index_deal_extra_active_skill_lv_1_45], 0.5);
  // With slot fix-ups off, even the heading of their section is missing from the log.
  EXPECT_EQ(deal.log.find("尝试查找buff换装槽位补正信息"), std::string::npos);

  // Slot fix-ups are collected in the buffer layout for a damage dealer too.
  options.use_huanzhuang_slot_fixup = true;
  const BonusRun with_slots = run_bonus(JobKind::deal, make_base_array(JobKind::deal), settings, options);
  ASSERT_NE(find_fixup(with_slots.slot_fixup, "11"), nullptr);
  EXPECT_EQ(find_fixup(with_slots.slot_fixup, "11")->size(), 28u);
  // Entry 0 carries the buffer label here; in the damage dealer's layout the same index is
  // labelled 0-C-stat-力智.
  EXPECT_NE(with_slots.log.find("最终换装槽位补正数据为:\n\n11-上衣\n0-C-[守护恩赐]体力、精神 +X => 1.0\n"),
            std::string::npos);
}

TEST(BonusAttributes, PublishedSettingsAndConfigurationAreRead) {
  const auto config_path = std::filesystem::path(VELK_BINARY_DIR) / "logic_test_config.toml";
  // The stream is a temporary, destroyed at the end of this statement. That flushes and closes the
  // file before try_load_config opens it.
  std::ofstream(config_path) << "[misc]\nuse_negative_equip_fixup_setting = true\nuse_huanzhuang_slot_fixup = true\n"
                                "[data_fixup]\nextra_all_job_all_active_skill_lv_1_30_deal_1_45_rate = 0.25\n";
  ASSERT_TRUE(try_load_config(config_path.string(), false).ok);
  publish_settings(std::make_shared<const SettingMap>(make_settings(kDealStyles, kDealCreatures, kDealAccount)));

  BaseArray base = make_base_array(JobKind::deal);
  FixupMap equip_fixup, slot_fixup;
  // Without the last two arguments the call uses the published settings and the loaded
  // configuration. Each check below covers one configured value: the rate 0.25, the negative
  // switch and the slot switch.
  add_bonus_attributes_to_base_array(JobKind::deal, base, "称号甲", "宠物甲", "召唤", equip_fixup, kNames, slot_fixup);
  EXPECT_EQ(base[index_deal_extra_active_skill_lv_1_45], 0.25);
  EXPECT_EQ(find_fixup(equip_fixup, "11150")->at(index_deal_strength_and_intelligence), -5.0);
  EXPECT_NE(find_fixup(slot_fixup, "11"), nullptr);
}

TEST(BonusAttributes, MissingItemsLogNothingForTheirSource) {
  // Three kinds of emptiness: a title with no entries key, a creature whose entries are null, and
  // a shared item with an empty list. The save name passed below matches no item at all.
  const SettingMap settings = make_settings("- names: [无词条称号]\n", "- names: [空词条宠物]\n  entries:\n",
                                            "- names: [所有账号共用]\n  entries: []\n");
  BonusOptions options;
  options.use_huanzhuang_slot_fixup = true;
  BaseArray base = make_base_array(JobKind::buf);
  // The 7 is a starting value, not a bonus, so it must survive in the array and stay out of the
  // summary.
  base[index_buf_intelligence] = 7;
  const BonusRun run = run_bonus(JobKind::buf, base, settings, options, "无词条称号", "空词条宠物", "另一个存档");
  // An empty entries list still names its source; absent items and null entries do not.
  EXPECT_EQ(run.log, "应用国服特色：所有账号共用(其余特色)\n最终特色加成属性如下:\n\n");
  EXPECT_EQ(run.base_array, base);
  // No item matches the save, so neither fix-up section is logged, although the slot switch is on.
  EXPECT_TRUE(run.equip_fixup.empty());
  EXPECT_TRUE(run.slot_fixup.empty());
}

TEST(BonusAttributes, UncheckedBadValueThrows) {
  // The map is built by hand because make_settings would run check_settings on it first. The value
  // 1/0 has no result, and evaluating it must end in std::invalid_argument.
  const SettingMap settings = {{"styles", YAML::Load("- names: [称号甲]\n  entries:\n    - strength_and_intelligence: 1/0\n")}};
  BaseArray base = make_base_array(JobKind::deal);
  FixupMap equip_fixup, slot_fixup;
  EXPECT_THROW(add_bonus_attributes_to_base_array(JobKind::deal, base, "称号甲", "", "", equip_fixup, kNames,
                                                  slot_fixup, settings, BonusOptions{}),
               std::invalid_argument);
}

TEST(FormatBaseArray, ListsNonZeroEntriesInShortestForm) {
  BaseArray deal = make_base_array(JobKind::deal);
  // An array of zeros gives an empty text. Lines are joined by a newline with none after the last
  // one, and whole numbers keep one decimal, so 10 prints as 10.0.
  EXPECT_EQ(format_base_array(JobKind::deal, deal), "");
  deal[index_deal_strength_and_intelligence] = 10;
  deal[index_deal_increase_percent_crit_damage] = 0.5;
  EXPECT_EQ(format_base_array(JobKind::deal, deal),
            "0-C-stat-力智 => 10.0\n31-AY-crit_damage-暴击时，增加X%的伤害（爆伤） => 0.5");
  BaseArray buf = make_base_array(JobKind::buf);
  // A negative value is listed too: the filter is on being non-zero, not on being positive.
  buf[index_buf_amplification] = -1;
  EXPECT_EQ(format_base_array(JobKind::buf, buf),
            "[守护徽章]体力、精神增加量 +15%[勇气圣歌]BUFF效果增幅量 +5%[死命召唤]BUFF效果增幅量 "
            "+5%是否buff效果增幅 => -1.0");
}

}  // namespace
}  // namespace velk
