/*
 * Pins the tables and merge rules behind the two per-job arrays: 32 entries for deal, 28 for buf.
 * The tests build on one another's facts: first the sizes and labels, then the index constants
 * that expressions may name, then how a new value combines with a stored entry, and last the
 * vocabulary that turns one entry name into indexes of either array. Many expectations are raw
 * numbers, so renumbering an index or changing a formula shows up here even if the code still
 * agrees with itself.
 */
#include "const.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

namespace velk {
namespace {

TEST(JobKindText, RoundTrip) {
  // The round trip alone would pass with any consistent pair of spellings, so the literal names
  // are pinned separately after the loop.
  for (JobKind kind : {JobKind::deal, JobKind::buf}) {
    EXPECT_EQ(parse_job_kind(job_kind_name(kind)), kind);
  }
  EXPECT_EQ(job_kind_name(JobKind::deal), "deal");
  EXPECT_EQ(job_kind_name(JobKind::buf), "buf");
  // Parsing is case-sensitive, and unknown or empty text gives an empty optional instead of a
  // default kind.
  EXPECT_FALSE(parse_job_kind("Deal").has_value());
  EXPECT_FALSE(parse_job_kind("").has_value());
}

TEST(Layouts, LabelTablesSizesAndDirectory) {
  // The key and the kind name the same layout by two routes, the string dictionary and the enum;
  // both must lead to the same table.
  struct Case {
    JobKind kind;
    std::string key;
    int size;
  };
  for (const Case& c : {Case{JobKind::deal, "deal", 32}, Case{JobKind::buf, "buf", 28}}) {
    SCOPED_TRACE(c.key);
    const BaseArrayLayout& layout = job_to_base_array_index_range_and_index_to_name_dict().at(c.key);
    EXPECT_EQ(layout.index_begin, 0);
    // The end index is inclusive: 31 for the 32 deal entries.
    EXPECT_EQ(layout.index_end, c.size - 1);
    // Asserted, not just expected, because the loop below reads labels up to c.size.
    ASSERT_EQ(static_cast<int>(layout.index_to_name_dict.size()), c.size);
    EXPECT_EQ(base_array_size(c.kind), c.size);
    EXPECT_EQ(make_base_array(c.kind), BaseArray(c.size, 0.0));
    // Comparing the data pointers demands shared label storage; an equal copy would fail.
    EXPECT_EQ(base_array_layout(c.kind).index_to_name_dict.data(), layout.index_to_name_dict.data());
    for (int i = 0; i < c.size; ++i) {
      const std::string_view label = layout.index_to_name_dict[i];
      // Every label carries its index, except buffer entry 10.
      if (c.kind == JobKind::buf && i == index_buf_amplification) continue;
      // The dash matters: without it, label 1 would also accept a text that starts with "10".
      EXPECT_TRUE(label.starts_with(std::to_string(i) + "-")) << label;
    }
  }
  EXPECT_EQ(deal_entry_index_to_name[index_deal_strength_and_intelligence], "0-C-stat-力智");
  // The loop skipped this label, so its full text is checked here.
  EXPECT_EQ(buf_entry_index_to_name[index_buf_amplification], "[守护徽章]体力、精神增加量 +15%[勇气圣歌]BUFF效果增幅量 +5%[死命召唤]BUFF效果增幅量 +5%是否buff效果增幅");
  EXPECT_EQ(buf_entry_index_to_name[index_buf_bless_extra_independent_attack_power],
            "27-AD-仅用于辟邪玉:[荣誉祝福]、[勇气祝福]、[禁忌诅咒]独立攻击力增加量 +X");
}

TEST(Layouts, IndexConstantTable) {
  const ExpressionNames& values = index_constant_values();
  // 60 is 32 deal constants plus 28 buf constants.
  ASSERT_EQ(values.size(), 60u);
  // A set drops duplicates, so 32 distinct deal values mean that no two constants share an index.
  // With whole values from 0 up, a largest value of 31 then leaves no gap.
  std::set<double> deal_values, buf_values;
  for (const auto& [name, value] : values) {
    if (name.starts_with("index_deal_")) {
      deal_values.insert(value);
    } else {
      // A name with neither prefix stops the test instead of being counted as a buf index.
      ASSERT_TRUE(name.starts_with("index_buf_")) << name;
      buf_values.insert(value);
    }
  }
  // Each layout's constants are exactly 0 .. size-1.
  EXPECT_EQ(deal_values.size(), 32u);
  EXPECT_EQ(*deal_values.rbegin(), 31.0);
  EXPECT_EQ(buf_values.size(), 28u);
  EXPECT_EQ(*buf_values.rbegin(), 27.0);
  EXPECT_EQ(values.at("index_deal_extra_percent_skill_attack_power"), 11.0);
  EXPECT_EQ(values.at("index_deal_increase_percent_crit_damage"), 31.0);
  EXPECT_EQ(values.at("index_buf_taiyang_extra_percent_strength_and_intelligence"), 7.0);

  // The constants double as the name table of the expression evaluator. The name stands for 30
  // here, so the text evaluates to 29.
  const ExpressionResult fixup =
      evaluate_expression("index_deal_increase_percent_attack_damage - 1", &values);
  ASSERT_TRUE(fixup.ok) << fixup.error;
  EXPECT_EQ(fixup.value, 29.0);
}

TEST(Combination, MultiplyEntryIsBitExact) {
  // Percentages compound: 10 on top of 10 is 1.1 * 1.1 - 1, or 21 percent plus a rounding residue.
  // A negative add takes an earlier bonus out again by division, so 20 and -20 give 0, where 1.2 *
  // 0.8 would give -4. The comparison is exact, so even reordering the arithmetic can break it.
  struct Case {
    double old_value, add, expected;
  };
  for (const Case& c : {Case{10, 10, 21.000000000000014}, Case{20, -20, 0.0},
                        Case{0, 15, 14.999999999999986}, Case{50, 0, 50}}) {
    EXPECT_EQ(multiply_entry(c.old_value, c.add), c.expected) << c.old_value << " " << c.add;
  }
  // Equality treats -0.0 and 0.0 as the same, so the sign needs its own check.
  EXPECT_FALSE(std::signbit(multiply_entry(20, -20)));
  EXPECT_EQ(use_max_entry(30, 20), 30);
  EXPECT_EQ(use_max_entry(-5, 0), 0);
}

TEST(Combination, ClassesPerLayout) {
  // Index 11 is the skill attack power percentage, the one deal entry that compounds; 30 and 31
  // keep the largest value, and the others add up.
  for (int i = 0; i < deal_entry_count; ++i) {
    const EntryCombination expected = i == 11 ? EntryCombination::multiply
                                      : (i == 30 || i == 31) ? EntryCombination::maximum
                                                             : EntryCombination::add;
    EXPECT_EQ(entry_combination(JobKind::deal, i), expected) << i;
  }
  // Buf has no entry that keeps the maximum; indexes outside this set add up.
  const std::set<int> buf_multiply = {2, 3, 4, 5, 7};
  for (int i = 0; i < buf_entry_count; ++i) {
    EXPECT_EQ(entry_combination(JobKind::buf, i),
              buf_multiply.contains(i) ? EntryCombination::multiply : EntryCombination::add)
        << i;
  }
}

TEST(Combination, MergeEntryStacksByClass) {
  BaseArray deal = make_base_array(JobKind::deal);
  // The order 10, 25, 20 shows that a later, smaller value does not replace the maximum.
  merge_entry(JobKind::deal, deal, index_deal_increase_percent_attack_damage, 10);
  merge_entry(JobKind::deal, deal, index_deal_increase_percent_attack_damage, 25);
  merge_entry(JobKind::deal, deal, index_deal_increase_percent_attack_damage, 20);
  EXPECT_EQ(deal[index_deal_increase_percent_attack_damage], 25);
  merge_entry(JobKind::deal, deal, index_deal_extra_percent_skill_attack_power, 10);
  merge_entry(JobKind::deal, deal, index_deal_extra_percent_skill_attack_power, 10);
  EXPECT_EQ(deal[index_deal_extra_percent_skill_attack_power], 21.000000000000014);
  // Taking both bonuses out again may leave a rounding residue, hence the tolerance instead of an
  // exact zero.
  merge_entry(JobKind::deal, deal, index_deal_extra_percent_skill_attack_power, -10);
  merge_entry(JobKind::deal, deal, index_deal_extra_percent_skill_attack_power, -10);
  EXPECT_NEAR(deal[index_deal_extra_percent_skill_attack_power], 0.0, 1e-12);
  merge_entry(JobKind::deal, deal, index_deal_extra_percent_final_damage, 10);
  merge_entry(JobKind::deal, deal, index_deal_extra_percent_final_damage, 10);
  EXPECT_EQ(deal[index_deal_extra_percent_final_damage], 20);

  BaseArray buf = make_base_array(JobKind::buf);
  merge_entry(JobKind::buf, buf, index_buf_taiyang_extra_strength_and_intelligence, 100);
  merge_entry(JobKind::buf, buf, index_buf_taiyang_extra_strength_and_intelligence, 50);
  EXPECT_EQ(buf[index_buf_taiyang_extra_strength_and_intelligence], 150);
  // The percentage entry compounds, while the flat entry above simply sums 100 and 50.
  merge_entry(JobKind::buf, buf, index_buf_taiyang_extra_percent_strength_and_intelligence, 10);
  merge_entry(JobKind::buf, buf, index_buf_taiyang_extra_percent_strength_and_intelligence, 10);
  EXPECT_EQ(buf[index_buf_taiyang_extra_percent_strength_and_intelligence], 21.000000000000014);
  // Index 11 multiplies for damage dealers only.
  merge_entry(JobKind::buf, buf, index_buf_job_passive_lv15, 10);
  merge_entry(JobKind::buf, buf, index_buf_job_passive_lv15, 10);
  EXPECT_EQ(buf[index_buf_job_passive_lv15], 20);

  // The bound depends on the kind: 28 is one past the end for buf, though it is a valid deal
  // index.
  EXPECT_THROW(merge_entry(JobKind::buf, buf, 28, 1), std::out_of_range);
  EXPECT_THROW(merge_entry(JobKind::deal, deal, -1, 1), std::out_of_range);
}

TEST(Vocabulary, NamesIndexesAndLabels) {
  const auto& vocabulary = entry_name_to_indexes();
  ASSERT_EQ(vocabulary.size(), 50u);
  EXPECT_EQ(vocabulary.front().name, "physical_magical_independent_attack_power");
  EXPECT_EQ(vocabulary.back().name, "increase_percent_crit_damage");
  std::set<std::string_view> names;
  for (const EntryNameIndexes& entry : vocabulary) {
    SCOPED_TRACE(std::string(entry.name));
    // insert reports false for a name already in the set, which catches duplicate vocabulary
    // names.
    EXPECT_TRUE(names.insert(entry.name).second);
    // A name with no index for either kind would have no effect at all, so one list may be empty
    // but not both.
    EXPECT_FALSE(entry.deal.empty() && entry.buf.empty());
    for (JobKind kind : {JobKind::deal, JobKind::buf}) {
      for (int index : entry.for_kind(kind)) {
        EXPECT_GE(index, 0);
        EXPECT_LT(index, base_array_size(kind));
      }
    }
    EXPECT_FALSE(entry_name_to_name().at(entry.name).empty());
    // The lookup must return the address of the table's own element, not of a copy.
    EXPECT_EQ(find_entry_name_indexes(entry.name), &entry);
  }
  // Each vocabulary name was found in this map above, so equal sizes rule out leftover names.
  EXPECT_EQ(entry_name_to_name().size(), 50u);
  EXPECT_EQ(find_entry_name_indexes("no_such_entry"), nullptr);

  // Two spellings of one entry must keep equal index lists, or the same bonus would count
  // differently depending on the name used.
  const EntryNameIndexes* current = find_entry_name_indexes("extra_all_job_all_skill_lv_1_50");
  const EntryNameIndexes* legacy = find_entry_name_indexes("extra_all_job_all_level_1_50_skill");
  ASSERT_TRUE(current && legacy);
  EXPECT_EQ(current->deal, legacy->deal);
  EXPECT_EQ(current->buf, legacy->buf);
  // One name can spread over several entries: four for deal and five for buf.
  EXPECT_EQ(current->deal, (std::vector<int>{16, 17, 22, 23}));
  EXPECT_EQ(current->buf, (std::vector<int>{8, 9, 11, 12, 13}));

  const EntryNameIndexes* buf_only = find_entry_name_indexes("physical_and_mental_strength");
  ASSERT_TRUE(buf_only);
  // An empty list is how an entry says that it does not apply to a job kind.
  EXPECT_TRUE(buf_only->for_kind(JobKind::deal).empty());
  EXPECT_EQ(buf_only->for_kind(JobKind::buf), std::vector<int>{index_buf_physical_and_mental_strength});
  const EntryNameIndexes* deal_only = find_entry_name_indexes("increase_percent_attack_damage");
  ASSERT_TRUE(deal_only);
  EXPECT_TRUE(deal_only->for_kind(JobKind::buf).empty());
  EXPECT_EQ(deal_only->deal, std::vector<int>{index_deal_increase_percent_attack_damage});

  EXPECT_EQ(entry_name_to_name().at("extra_dark_resistance"), "暗属性抗性 +X");
}

TEST(MaxSkillLevels, Table) {
  const auto& levels = max_skill_level_map();
  EXPECT_EQ(levels.size(), 13u);
  // at() throws on a missing key, so a renamed skill fails here instead of reading as level 0.
  EXPECT_EQ(levels.at("hol_b_stat"), 40);
  EXPECT_EQ(levels.at("hol_pas0_1"), 10);
  EXPECT_EQ(levels.at("pas3"), 12);
  EXPECT_EQ(levels.at("pas0"), 29);
  EXPECT_EQ(levels.at("hol_pas1_out"), 20);
}

}  // namespace
}  // namespace velk
