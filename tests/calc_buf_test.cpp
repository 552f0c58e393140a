/*
 * Checks the buff calculation of three jobs against numbers worked out by hand. A test builds
 * skill rows with a constant step per level, fills a sparse attribute vector, wraps both in a
 * CalcData and calls calc_buf, whose flag chooses between the sun side and the bless side. Steps
 * such as 3, 7, 11 and 13 let a term in a sum be traced back to its row. Several later tests start
 * from the first formula case, so changing it changes their expected values too.
 */
#include "velk_calc/calc_buf.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace velk {
namespace {

// Skill row whose value at level k is step * k (position 0 holds 0).
std::vector<double> linear_row(double step, int max_level) {
  // One element more than the top level, because position 0 is a real entry: linear_row(10, 40)
  // has 41 values and row[20] is 200.
  std::vector<double> row(static_cast<std::size_t>(max_level) + 1);
  for (int k = 0; k <= max_level; ++k) row[k] = step * k;
  return row;
}

BufLevelTable linear_skill_table() {
  // Rows end at different top levels, and a level beyond the end of its row is an error, not a
  // shorter look-up. hol_b_stat has the full 40 levels that the cap allows, while pas3 stops at
  // 12.
  return {{"hol_b_stat", linear_row(10, 40)}, {"hol_b_atta", linear_row(5, 40)},
          {"pas0", linear_row(3, 29)},        {"hol_pas0_1", linear_row(7, 10)},
          {"hol_pas1", linear_row(11, 20)},   {"hol_act2", linear_row(13, 35)},
          {"pas3", linear_row(17, 12)},       {"c_stat", linear_row(20, 40)},
          {"hol_pas1_out", linear_row(2, 20)}, {"se_b_stat", linear_row(10, 40)},
          {"se_b_atta", linear_row(5, 40)},   {"se_pas1", linear_row(11, 20)},
          {"se_pas2", linear_row(13, 35)}};
}

BaseArray buf_vector(const std::map<int, double>& entries) {
  BaseArray v(buf_entry_count, 0.0);
  for (const auto& [index, value] : entries) v[index] = value;
  return v;
}

CalcData buf_data(std::string_view job, BaseArray base, double bless_minus_taiyang) {
  CalcData data;
  data.is_shuchu_job = false;
  data.job_name = std::string(job);
  data.base_array_with_buf_bonus_attributes = std::move(base);
  data.opt_buflvl = linear_skill_table();
  // Passive levels 0 and 3 read pas0 as 0 and 9. Together with the custom amount this is the gap
  // between the two vitalities of a case: 3160.5 - 35.5 + 9 = 3134.
  data.base_job_passive_lv15_bless = 0;
  data.base_job_passive_lv15_taiyang = 3;
  data.base_stat_custom_bless_data_minus_taiyang_data = bless_minus_taiyang;
  return data;
}

// One row of input with its hand-worked output. The overview texts also show the vitality or
// intelligence and the level that went into the increase.
struct FormulaCase {
  const char* name;
  std::string_view job;
  std::map<int, double> base;
  double bless_minus_taiyang;
  double bless_increase, bless_attack_increase, taiyang_increase, first_awaken_increase, mianban;
  const char* bless_overview;
  const char* taiyang_overview;
  const char* first_awaken_overview;
};

// Expected values worked out by hand from the skill rows above
// (hol_b_stat 10/level, hol_b_atta 5, pas0 3, hol_pas0_1 7, hol_pas1 11,
// hol_act2 13, pas3 17, c_stat 20, hol_pas1_out 2, se_* as hol_*, se_pas2 13).
const std::vector<FormulaCase>& formula_cases() {
  // Case 0 in full: hol_b_stat gives 200 at level 20, entry [2] = 10 raises it to 220, and 220 x
  // (3160.5 / 630 + 1) = 1323.67 is cut to 1323. The attack, 100 at that level, does not take
  // entry [2]: 100 x 6.0167 = 601.67 gives 601.
  static const std::vector<FormulaCase> cases = {
      // Vb = 3000 + (0 + 14) + 55 + 39 + 17 + 35.5 = 3160.5; Vt = 3000 + 23 + 111 = 3134.
      {"vitality", job_naiba,
       {{0, 3000}, {2, 10}, {8, 20}, {9, 25}, {12, 2}, {13, 5}, {15, 3}, {16, 1}}, 35.5,
       1323, 601, 2589, 223, 3134, "1323/601   [3160.5(20级)]", "2589 [3134(25级)]", "223  (25级)"},
      // Amplification 1 adds 19 to both vitalities.
      {"vitality_amplified", job_naiba,
       {{0, 3000}, {2, 10}, {8, 20}, {9, 25}, {10, 1}, {12, 2}, {13, 5}, {15, 3}, {16, 1}}, 35.5,
       1330, 604, 2602, 223, 3153, "1330/604   [3179.5(20级)]", "2602 [3153(25级)]", "223  (25级)"},
      // [8] = 45 reads level 40, [9] = 12.8 level 12, [13] = -2 position 0;
      // a whole vitality keeps its ".0".
      {"vitality_capped_fractional_negative", job_naiba,
       {{0, 3000}, {8, 45}, {9, 12.8}, {13, -2}, {17, 4.5}}, 0,
       2304, 1152, 1202, 217, 3009, "2304/1152   [3000.0(45级)]", "1202 [3009(12级)]", "217  (18级)"},
      // R = 1.25 + 0.05 = 1.3; Ib = 2500 + 0 + 85 + 52 + 17 + 46 = 2700, It = 2663.
      {"naima_amplified", job_naima,
       {{1, 2500}, {3, 10}, {8, 20}, {9, 25}, {10, 1}, {13, 5}, {14, 4}, {16, 1}, {18, 30}}, 46,
       1300, 671, 2275, 527, 2663, "1300(1000)/ 671(516)\n图内=2700(20级)", "2275 [2663(25级)]",
       "527  (25级)"},
      {"naima_plain", job_naima,
       {{1, 2500}, {8, 20}, {9, 25}, {13, 5}, {14, 4}, {16, 1}, {18, 30}}, 46,
       1250, 625, 2275, 527, 2663, "1250(1000)/ 625(500)\n图内=2700(20级)", "2275 [2663(25级)]",
       "527  (25级)"},
      // R = (1.2 + 0.05) x 1.2 = 1.5. Bs = int(207 x 5.06.. x 1.5) = 1571 (1570 with the
      // attack's truncation point); physical = int(int(103 x 1.1 x 5.06..) x 1.5) = 859.
      {"nailuo_truncation_points", job_nailuo,
       {{1, 2500}, {3, 10}, {6, 15}, {7, 10}, {8, 20}, {9, 25}, {10, 1}, {13, 5}, {14, 4}, {16, 1},
        {18, 30}, {24, 7}, {25, 3}},
       46, 1571, 792, 2575, 527, 2663, "1571(1047)/ 792(528)\n图内=2700(20级)", "2575 [2663(25级)]",
       "527  (25级)"},
  };
  return cases;
}

TEST(CalcBuf, FormulasOfAllThreeJobs) {
  for (const FormulaCase& c : formula_cases()) {
    SCOPED_TRACE(c.name);
    const CalcData data = buf_data(c.job, buf_vector(c.base), c.bless_minus_taiyang);
    const BufCalcResult r = calc_buf(data, {}, false);
    // Exact comparison of doubles works because these results end as whole numbers.
    EXPECT_EQ(r.bless_increase, c.bless_increase);
    EXPECT_EQ(r.bless_attack_increase, c.bless_attack_increase);
    EXPECT_EQ(r.taiyang_increase, c.taiyang_increase);
    EXPECT_EQ(r.first_awaken_increase, c.first_awaken_increase);
    EXPECT_EQ(r.mianban, c.mianban);
    // Where increases are followed by a number in round brackets, it matches the increase divided
    // by R and cut down: 671 / 1.3 = 516.15 gives 516, and 1571 / 1.5 = 1047.33 gives 1047.
    EXPECT_EQ(r.bless_overview, c.bless_overview);
    EXPECT_EQ(r.taiyang_overview, c.taiyang_overview);
    EXPECT_EQ(r.first_awaken_overview, c.first_awaken_overview);
  }
}

TEST(CalcBuf, ScoresFromTheIncreases) {
  // Bs 1323, Ba 601: (16323 / 250 + 1) x 3251.
  const CalcData data = buf_data(job_naiba, buf_vector(formula_cases()[0].base), 35.5);
  EXPECT_DOUBLE_EQ(calc_buf(data, {}, false).bless_score, 215515.292);
  // The same formula without an attack increase: (15000 + 2589) / 250 + 1 = 71.356, times 3251 -
  // 601 = 2650, is 189093.4.
  EXPECT_DOUBLE_EQ(calc_buf(data, {}, false).taiyang_score, 189093.4);
  // (15000 + 223 + 2589 + 1323) / 250 + 1 = 77.54.
  EXPECT_DOUBLE_EQ(overall_buf_score(223, 2589, 1323, 601), 77.54 * 3251);
  // Each score is divided by ten and cut, not rounded: 12345.6 becomes 1234.
  EXPECT_EQ(buf_score_text(215515.292, 189093.4, 12345.6), "21551/18909/1234");
}

TEST(CalcBuf, RowsAreSummedWithMultiplicativePercentages) {
  CalcData data = buf_data(job_naiba, buf_vector({{0, 3000}, {2, 10}, {8, 20}, {9, 25}}), 0);
  BufVector a{};
  a[0] = 100;  // vitality
  a[2] = 10;   // bless stat %
  a[8] = 1;    // bless level
  BufVector b{};
  b[2] = 10;
  data.opt_buf = {{"11010", a}, {"1012", b}};
  // The code without a row adds nothing and raises no error.
  const std::vector<std::string> codes = {"1012", "11010", "no-row"};
  const BufCalcResult with_rows = calc_buf(data, codes, false);

  // [2] = 10 stacked twice with 10: ((1.1 x 1.1) x 1.1) - 1, not 30.
  CalcData summed = buf_data(job_naiba, buf_vector({{0, 3100},
                                                    {2, multiply_entry(multiply_entry(10, 10), 10)},
                                                    {8, 21},
                                                    {9, 25}}),
                             0);
  // The same totals entered directly in the base vector, with no rows: 3000 + 100 vitality and
  // level 20 + 1 add up, while the percentage comes to 33.1.
  const BufCalcResult expected = calc_buf(summed, {}, false);
  EXPECT_EQ(with_rows.bless_increase, expected.bless_increase);
  EXPECT_EQ(with_rows.bless_overview, expected.bless_overview);
  EXPECT_EQ(with_rows.mianban, expected.mianban);
}

TEST(CalcBuf, BlessOnlyCorrectionsChangeOnlyTheBlessSide) {
  BaseArray base = buf_vector(formula_cases()[0].base);
  const CalcData plain = buf_data(job_naiba, base, 35.5);
  // 630 is also the divisor of the vitality term, so this raises the factor by exactly 1, from
  // 6.0167 to 7.0167.
  base[index_buf_fixup_bless_physical_and_mental_strength] = 630;
  base[index_buf_fixup_bless_skill_lv] = 5;
  const CalcData corrected = buf_data(job_naiba, base, 35.5);

  const BufCalcResult sun_plain = calc_buf(plain, {}, false);
  const BufCalcResult sun = calc_buf(corrected, {}, false);
  const BufCalcResult bless = calc_buf(corrected, {}, true);
  // The sun side ignores the corrections entirely.
  EXPECT_EQ(sun.taiyang_score, sun_plain.taiyang_score);
  EXPECT_EQ(sun.taiyang_overview, sun_plain.taiyang_overview);
  EXPECT_EQ(sun.mianban, sun_plain.mianban);
  // Even the bless text of a sun-side call is computed without the corrections.
  EXPECT_EQ(sun.bless_overview, sun_plain.bless_overview);
  // Bless: vitality 3160.5 + 630, level 25: int(int(250 x 1.1) x (3790.5/630 + 1)) = 1929.
  EXPECT_EQ(bless.bless_overview, "1929/877   [3790.5(25级)]");
}

TEST(CalcBuf, SlotFixupsReachTheBlessSideButNotThroughEntries21To23) {
  const CalcData data = buf_data(job_naiba, buf_vector(formula_cases()[0].base), 35.5);
  BaseArray fixup(buf_entry_count, 0.0);
  fixup[index_buf_bless_lv30] = 2;
  fixup[index_buf_fixup_bless_physical_and_mental_strength] = 1000;  // no effect on [0]
  const BaseArray* fixups[] = {&fixup};
  const BufCalcResult bless = calc_buf(data, {}, true, fixups);
  // Level 22 instead of 20, same vitality: int(int(220 x 1.1) x 6.0166..) = 1456.
  EXPECT_EQ(bless.bless_overview, "1456/661   [3160.5(22级)]");
}

TEST(CalcBuf, StreetPanelSuffix) {
  BufFormulaParams params;
  params.job = BufJob::naiba;
  // This job gets no suffix. For the other two a delta is taken off and the fraction dropped:
  // 2663.9 - 400 = 2263.9 gives 2263. The middle case uses the default delta.
  EXPECT_EQ(street_panel_suffix(params, 2663.9), "");
  params.job = BufJob::naima;
  EXPECT_EQ(street_panel_suffix(params, 2663.9), " 站街面板 = 2176");
  params.job = BufJob::nailuo;
  params.const_.naima_nailuo_mianban_delta = 400;
  EXPECT_EQ(street_panel_suffix(params, 2663.9), " 站街面板 = 2263");
}

TEST(CalcBuf, SkillLookUps) {
  const BufLevelTable table = linear_skill_table();
  BufVector v{};
  v[8] = 45;
  EXPECT_EQ(get_skill_level_data(table, "hol_b_stat", v, 8), 400);  // capped at 40
  v[8] = 12.8;
  EXPECT_EQ(get_skill_level_data(table, "hol_b_stat", v, 8), 120);
  v[8] = 0;
  EXPECT_EQ(get_skill_level_data(table, "hol_b_stat", v, 8), 0);
  v[11] = 2;
  // The last argument is added to the entry before the look-up: level 2 + 3 = 5, times step 3, is
  // 15.
  EXPECT_EQ(get_skill_level_data(table, "pas0", v, 11, 3), 15);
  v[11] = -3;
  EXPECT_EQ(get_skill_level_data(table, "pas0", v, 11, 1), 0);  // position 0, not from the end
}

TEST(CalcBuf, Failures) {
  BufVector v{};
  v[8] = 20;
  BufLevelTable short_rows = {{"hol_b_stat", linear_row(10, 10)}};
  // Level 20 in a row that ends at 10 throws: the cap at 40 does not shorten a level to the end of
  // its row.
  EXPECT_THROW(get_skill_level_data(short_rows, "hol_b_stat", v, 8), BufScoreError);
  EXPECT_THROW(get_skill_level_data(short_rows, "se_b_stat", v, 8), BufScoreError);

  CalcData data = buf_data(job_naima, buf_vector({{8, 20}}), 0);
  // The row is required even though its level entry, [14], is 0 in this vector.
  data.opt_buflvl.erase("se_pas2");
  EXPECT_THROW(calc_buf(data, {}, false), BufScoreError);

  CalcData bad_row = buf_data(job_naima, buf_vector({{8, 20}}), 0);
  BufVector row{};
  // A NaN in a chosen row is refused rather than carried into the result.
  row[5] = std::nan("");
  bad_row.opt_buf = {{"11010", row}};
  const std::vector<std::string> codes = {"11010"};
  EXPECT_THROW(calc_buf(bad_row, codes, false), BufScoreError);

  // A job outside the three buff jobs has another exception type than faults in the tables.
  CalcData dealer = buf_data("剑魂", buf_vector({}), 0);
  EXPECT_THROW(calc_buf(dealer, {}, false), std::invalid_argument);
}

}  // namespace
}  // namespace velk
