/*
 * Checks how build_entries turns a form into an ordered list of named values, and how
 * parse_whole_number reads the text fields. MapForm stands in for the form: a test sets only the
 * few indexes and texts it needs, and everything else reads as index 0 or empty text. Index 0
 * means amplified for a piece's type, so most tests first call set_all_reinforced to silence those
 * entries. The lists are compared whole, so an extra entry or a changed order fails too.
 */
#include "quennet/entry_rules.h"

#include <gtest/gtest.h>

#include <map>

#include "quennet/form_layout.h"

namespace velk::quennet {
namespace {

// A form held in maps: combos default to index 0, fields to empty text.
class MapForm : public FormValues {
 public:
  std::map<std::string, int> indexes;
  std::map<std::string, std::string> combo_texts{{"type", "巨剑"}, {"attackBox", "物理"}};
  std::map<std::string, std::string> texts;
  bool contract = false;

  int combo_index(const std::string& name) const override {
    const auto found = indexes.find(name);
    return found == indexes.end() ? 0 : found->second;
  }
  // at() throws for a name that is not in the map, unlike the other lookups, which fall back to a
  // default.
  std::string combo_text(const std::string& name) const override { return combo_texts.at(name); }
  std::string field_text(const std::string& name) const override {
    const auto found = texts.find(name);
    return found == texts.end() ? std::string() : found->second;
  }
  // Answers the same for whatever name is asked.
  bool is_checked(const std::string&) const override { return contract; }

  // No piece amplified.
  void set_all_reinforced() {
    // Type index 1 takes a piece out of amplification; the default 0 would add an entry for it
    // even at level 0.
    for (const auto prefix : slot_prefixes) indexes[std::string(prefix) + "Type"] = 1;
  }
};

constexpr const char* SI = "strength_and_intelligence";
constexpr const char* PM = "physical_and_mental_strength";
constexpr const char* K = "physical_magical_independent_attack_power";
constexpr const char* E = "extra_all_element_strength";

std::vector<Entry> entries_of(const MapForm& form) {
  const auto result = build_entries(form);
  // EXPECT does not stop the test, so after a failed build the entries are still returned and
  // compared.
  EXPECT_TRUE(result.ok) << result.failure;
  return result.entries;
}

TEST(EntryRules, EmptyFormAmplifiesEveryPieceAtLevelZero) {
  // Twelve pieces, each amplified at level 0, and even that level is worth 7.
  const std::vector<Entry> expected(12, Entry{SI, 7});
  EXPECT_EQ(entries_of(MapForm{}), expected);
}

TEST(EntryRules, MythicCoatAmplification) {
  MapForm form;
  form.set_all_reinforced();
  form.indexes["coatType"] = 0;
  form.indexes["coatBox"] = 10;
  // Index 1 names the coat as the mythic piece, which lifts its level 10 value from 44 to 47. Any
  // other index tried below leaves it at 44.
  form.indexes["mythBox"] = 1;
  EXPECT_EQ(entries_of(form), (std::vector<Entry>{{SI, 47}}));
  form.indexes["mythBox"] = 0;
  EXPECT_EQ(entries_of(form), (std::vector<Entry>{{SI, 44}}));
  form.indexes["mythBox"] = 2;  // the mythic piece is the bracelet
  EXPECT_EQ(entries_of(form), (std::vector<Entry>{{SI, 44}}));
}

TEST(EntryRules, WeaponAttack) {
  MapForm form;
  form.set_all_reinforced();
  // An attack kind is given as index and as text, and both are set for each case. Kind 3 depends
  // on the forge level alone (517 at 8), while kinds 1 and 2 depend on the reinforcement level and
  // add nothing at 0.
  struct Case {
    int attack_kind;
    std::string attack_text;
    int level;
    int forge;
    std::vector<Entry> expected;
  };
  const Case cases[] = {
      {3, "独立", 5, 8, {{K, 517}}},  // forging, whatever the reinforcement
      {3, "独立", 0, 8, {{K, 517}}},
      {3, "独立", 0, 0, {{K, 0}}},
      {1, "物理", 12, 8, {{K, 849}}},
      {2, "魔法", 12, 8, {{K, 826}}},
      {1, "物理", 0, 8, {}},  // level 0: no reinforcement entry
      {0, "无", 12, 8, {}},
  };
  for (const auto& c : cases) {
    form.indexes["attackBox"] = c.attack_kind;
    form.combo_texts["attackBox"] = c.attack_text;
    form.indexes["weaponBox"] = c.level;
    form.indexes["weaponForge"] = c.forge;
    EXPECT_EQ(entries_of(form), c.expected) << c.attack_text << " +" << c.level;
  }
}

TEST(EntryRules, EarringSupportAndMagicStoneReinforcement) {
  MapForm form;
  form.set_all_reinforced();
  form.indexes["mythBox"] = 3;
  // Keys have to match the form's names letter by letter, with three r's here. A key nobody asks
  // for is ignored, and the piece would quietly be tested at level 0.
  form.indexes["earrringBox"] = 12;
  form.indexes["earrringType"] = 0;
  form.indexes["supportBox"] = 12;
  form.indexes["magicstoneBox"] = 10;
  EXPECT_EQ(entries_of(form), (std::vector<Entry>{{SI, 79}, {SI, 28}, {SI, 123}, {SI, 124}}));
}

TEST(EntryRules, FilledFormInSaveOrder) {
  MapForm form;
  form.set_all_reinforced();
  // Index 2 switches the main attribute name, so the amplified weapon at level 10 gives {PM, 44}
  // where the coat test had {SI, 44}.
  form.indexes["attributesBox"] = 2;
  form.indexes["weaponType"] = 0;
  form.indexes["weaponBox"] = 10;
  // Blanks around a number, a plus sign and negative values are all accepted: " 20 " gives 20,
  // "+5" gives 5, and "-2" stays as an entry.
  form.texts = {{"weaponAttributes", "10"}, {"weaponAttack", " 20 "}, {"weaponEnh", "+5"},
                {"ringAttributes", "1"},    {"ringBadge", "8"},       {"ringBadgeAttack", "-2"},
                {"dressAttributes", "50"},  {"dressBadgeAttack", "3"}, {"titleEnh", "7"},
                {"groupAttributes", "11"},  {"trainerAttack", "12"},  {"petEnh", "13"},
                {"petSkill", "14"},         {"perAttributes", "15"},  {"addtional", "16"},
                {"finall", "17"},           {"crit", "18"},           {"skill", "19"},
                {"darkResistance", "20"},   {"movingSpeed", "21"}};
  form.indexes["ringSkill"] = 2;
  form.indexes["dressSkill1"] = 3;
  form.indexes["dressSkill2"] = 1;
  form.indexes["titleSkill"] = 6;
  form.indexes["titleBox"] = 5;
  // Gives the {K, 40} near the end of the list, between the skill and dark resistance values; no
  // text field holds 40.
  form.contract = true;
  const std::vector<Entry> expected{
      {PM, 44}, {PM, 10}, {K, 20}, {E, 5},
      {PM, 1}, {"extra_all_job_all_active_skill_lv_1_30", 1}, {PM, 8}, {K, -2},
      {PM, 50}, {"extra_taiyang_skill", 1}, {"extra_all_job_all_skill_lv_1_50", 1}, {K, 3},
      {E, 7}, {"extra_taiyang_skill", 2},
      {"extra_all_job_all_skill_lv_30_35_in_buff_dress_up", 1}, {"extra_bless_skill", 1},
      {PM, 11}, {K, 12}, {E, 13},
      {"creature_increase_owner_attack_power", 14},
      {"extra_percent_strength_and_intelligence", 15},
      {"extra_percent_addtional_damage", 16}, {"extra_percent_final_damage", 17},
      {"extra_percent_crit_damage", 18},
      {"other_rate_like_extra_percent_skill_attack_power", 19},
      {K, 40}, {"extra_dark_resistance", 20}, {"extra_percent_moving_speed", 21}};
  EXPECT_EQ(entries_of(form), expected);
}

// titleBox 1 to 3 give the 25_30 entry and 4 to 6 the 30_35 entry. Within each group the first
// adds no bless skill, the second adds 1 and the third adds 2. Skill 6 and box 5 are covered by
// FilledFormInSaveOrder, and 7 gives nothing for either.
TEST(EntryRules, TitleSkillAndSwitchOutfitLevels) {
  struct Case {
    int skill;
    int box;
    std::vector<Entry> expected;
  };
  const std::string up25 = "extra_all_job_all_skill_lv_25_30_in_buff_dress_up";
  const std::string up30 = "extra_all_job_all_skill_lv_30_35_in_buff_dress_up";
  const Case cases[] = {
      {1, 1, {{"extra_all_job_all_active_skill_lv_1_50", 1}, {up25, 1}}},
      {2, 2, {{"extra_all_job_all_skill_lv_15_20", 1}, {up25, 1}, {"extra_bless_skill", 1}}},
      {3, 3, {{"extra_all_job_all_skill_lv_20_25", 1}, {up25, 1}, {"extra_bless_skill", 2}}},
      {4, 4, {{"extra_all_job_all_skill_lv_25_30", 1}, {up30, 1}}},
      {5, 6, {{"extra_all_job_all_skill_lv_30_35", 1}, {up30, 1}, {"extra_bless_skill", 2}}},
      {7, 7, {}},
  };
  for (const auto& c : cases) {
    MapForm form;
    form.set_all_reinforced();
    form.indexes["titleSkill"] = c.skill;
    form.indexes["titleBox"] = c.box;
    EXPECT_EQ(entries_of(form), c.expected) << c.skill << "/" << c.box;
  }
}

// Only 0 and 1 select SI. The values outside 0 to 3, here -1 and 4, are not rejected but fall to
// PM like 2 and 3.
TEST(EntryRules, MainAttributeEntryFollowsAttributeIndex) {
  for (const auto& [index, name] : std::vector<std::pair<int, const char*>>{
           {0, SI}, {1, SI}, {2, PM}, {3, PM}, {-1, PM}, {4, PM}}) {
    MapForm form;
    form.set_all_reinforced();
    form.indexes["attributesBox"] = index;
    form.texts = {{"coatBadge", "3"}, {"petAttributes", "4"}};
    EXPECT_EQ(entries_of(form), (std::vector<Entry>{{name, 3}, {name, 4}})) << index;
  }
}

TEST(EntryRules, FieldThatIsNoWholeNumberStopsTheBuild) {
  MapForm form;
  form.texts = {{"coatAttack", "12"}, {"medalEnh", "1.5"}};
  // Calls build_entries directly, because entries_of expects success. The failure text is the name
  // of the bad field, and the valid coatAttack does not save the build.
  const auto result = build_entries(form);
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.failure, "medalEnh");
}

TEST(EntryRules, WholeNumberParsing) {
  // An empty {} means no number. One sign at most is allowed, leading zeros stay decimal ("007" is
  // 7), and the last text is refused because it does not fit into 64 bits.
  const std::pair<const char*, std::optional<std::int64_t>> cases[] = {
      {"12", 12},        {" 12\t", 12},    {"+5", 5},          {"-3", -3},
      {"007", 7},        {"1.5", {}},      {"abc", {}},        {"12a", {}},
      {"+-1", {}},       {"--1", {}},      {"+", {}},          {"   ", {}},
      {"1 2", {}},       {"99999999999999999999", {}}};
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(parse_whole_number(text), expected) << '"' << text << '"';
  }
}

}  // namespace
}  // namespace velk::quennet
