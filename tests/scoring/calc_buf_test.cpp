/*
 * Checks the buffer score formulas against hand-worked numbers, then the leaf step that turns a
 * finished combination into ranking entries. The first half feeds calc_buf small start vectors
 * over a linear skill table, so the expected figures can be recalculated on paper. The second half
 * runs process_buf and a step-by-step twin built on calc_buf over equal states and compares their
 * heaps exactly. For that the tie-breaker generator must be seeded again before each of the two
 * runs, because both draw from it. The last test compares a leaf made by make_process_buf in a
 * similar way.
 */
#include "calc_buf.h"

#include <gtest/gtest.h>

#include "buf_fixture.h"
#include "equipment.h"
#include "huanzhuang.h"

#include <fmt/format.h>

#include <cmath>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace velk {
namespace {

using buf_fixture::linear_row;
using buf_fixture::number_row;

NumberTable linear_skill_table() { return buf_fixture::skill_table(); }

// Entries not named stay 0, so a case lists just the inputs that matter to it. Keys must be below
// buf_entry_count.
BaseArray buf_vector(const std::map<int, double>& entries) {
  BaseArray v(buf_entry_count, 0.0);
  for (const auto& [index, value] : entries) v[index] = value;
  return v;
}

CalcData buf_data(std::string_view job, BaseArray base, double bless_minus_taiyang) {
  CalcData data;
  data.job_kind = JobKind::buf;
  data.buf.job_name = std::string(job);
  data.buf.base_array_with_buf_bonus_attributes = std::move(base);
  data.buf.opt_buflvl = linear_skill_table();
  data.buf.base_job_passive_lv15_bless = 0;
  // This 3 is visible in the expected numbers: pas0 gives 3 x 3 = 9 on the sun side and 0 on the
  // bless side, whose base is 0. In Vt below, 23 is that 9 plus the 14 that Vb also has.
  data.buf.base_job_passive_lv15_taiyang = 3;
  data.buf.base_stat_custom_bless_data_minus_taiyang_data = bless_minus_taiyang;
  return data;
}

// One hand-worked calculation. The map's keys are entry numbers of the start vector, and the
// overviews are complete texts, so a change of spacing or number format fails a case as well.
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
  // Later tests take case 0 by index, so it must stay first. Its bless figure: level 20 gives 200,
  // 10% more is 220, and 220 x (3160.5 / 630 + 1) = 1323.67 drops to 1323. Its sun figure: 500 x
  // (3134 / 750 + 1) = 2589.33 drops to 2589. In the amplified naima case the attack figure is a
  // mean of three, of which entry 3 raises one by 10%: (715 + 650 + 650) / 3 = 671.67 gives 671.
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
    // Exact comparison works because the expected figures are whole after truncation. The
    // overviews add what the figures do not show, such as the uncapped level: the text says 45
    // where the look-up stops at 40 and gives 400 x (3000 / 630 + 1) = 2304.76.
    EXPECT_EQ(r.bless_increase, c.bless_increase);
    EXPECT_EQ(r.bless_attack_increase, c.bless_attack_increase);
    EXPECT_EQ(r.taiyang_increase, c.taiyang_increase);
    EXPECT_EQ(r.first_awaken_increase, c.first_awaken_increase);
    EXPECT_EQ(r.mianban, c.mianban);
    EXPECT_EQ(r.bless_overview, c.bless_overview);
    EXPECT_EQ(r.taiyang_overview, c.taiyang_overview);
    EXPECT_EQ(r.first_awaken_overview, c.first_awaken_overview);
  }
}

TEST(CalcBuf, ScoresFromTheIncreases) {
  // Bs 1323, Ba 601: (16323 / 250 + 1) x 3251.
  const CalcData data = buf_data(job_naiba, buf_vector(formula_cases()[0].base), 35.5);
  EXPECT_DOUBLE_EQ(calc_buf(data, {}, false).bless_score, 215515.292);
  // The sun score has the same shape with the fixed attack part alone: (17589 / 250 + 1) x 2650 =
  // 71.356 x 2650.
  EXPECT_DOUBLE_EQ(calc_buf(data, {}, false).taiyang_score, 189093.4);
  // (15000 + 223 + 2589 + 1323) / 250 + 1 = 77.54.
  EXPECT_DOUBLE_EQ(overall_buf_score(223, 2589, 1323, 601), 77.54 * 3251);
  // Each score is divided by ten and truncated: 215515.292 becomes 21551 and 12345.6 becomes 1234.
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
  data.buf.opt_buf = {{"11010", number_row(a)}, {"1012", number_row(b)}};
  // The third code has no row and must add nothing rather than fail.
  const std::vector<std::string> codes = {"1012", "11010", "no-row"};
  const BufCalcResult with_rows = calc_buf(data, codes, false);

  // [2] = 10 stacked twice with 10: ((1.1 x 1.1) x 1.1) - 1, not 30.
  CalcData summed = buf_data(job_naiba, buf_vector({{0, 3100},
                                                    {2, multiply_entry(multiply_entry(10, 10), 10)},
                                                    {8, 21},
                                                    {9, 25}}),
                             0);
  // The start vector above holds the totals directly: 3000 + 100, level 20 + 1, and 10 stacked to
  // 21 and then to 33.1. Both sides go through the same formulas, so a difference points to the
  // summing of the rows.
  const BufCalcResult expected = calc_buf(summed, {}, false);
  EXPECT_EQ(with_rows.bless_increase, expected.bless_increase);
  EXPECT_EQ(with_rows.bless_overview, expected.bless_overview);
  EXPECT_EQ(with_rows.mianban, expected.mianban);
}

TEST(CalcBuf, BlessOnlyCorrectionsChangeOnlyTheBlessSide) {
  BaseArray base = buf_vector(formula_cases()[0].base);
  const CalcData plain = buf_data(job_naiba, base, 35.5);
  // 630 is also the divisor in the vitality factor, so this raises the factor by exactly one, from
  // 6.0167 to 7.0167. With level 25 the attack part becomes 125 x 7.0167 = 877.08, shown as 877.
  base[index_buf_fixup_bless_physical_and_mental_strength] = 630;
  base[index_buf_fixup_bless_skill_lv] = 5;
  const CalcData corrected = buf_data(job_naiba, base, 35.5);

  const BufCalcResult sun_plain = calc_buf(plain, {}, false);
  // The same data goes in with both flags: the flag, not the data, decides whether the corrections
  // count.
  const BufCalcResult sun = calc_buf(corrected, {}, false);
  const BufCalcResult bless = calc_buf(corrected, {}, true);
  // The sun side ignores the corrections entirely.
  EXPECT_EQ(sun.taiyang_score, sun_plain.taiyang_score);
  EXPECT_EQ(sun.taiyang_overview, sun_plain.taiyang_overview);
  EXPECT_EQ(sun.mianban, sun_plain.mianban);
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
  // The job decides: vitality has no suffix, the default delta takes 487 off (2663 - 487 = 2176),
  // and a delta of 400 gives 2263.
  BufFormulaParams params;
  params.job = BufJob::naiba;
  EXPECT_EQ(street_panel_suffix(params, 2663.9), "");
  params.job = BufJob::naima;
  EXPECT_EQ(street_panel_suffix(params, 2663.9), " 站街面板 = 2176");
  params.job = BufJob::nailuo;
  params.const_.naima_nailuo_mianban_delta = 400;
  EXPECT_EQ(street_panel_suffix(params, 2663.9), " 站街面板 = 2263");
}

TEST(CalcBuf, SkillLookUps) {
  const NumberTable table = linear_skill_table();
  BufVector v{};
  v[8] = 45;
  EXPECT_EQ(get_skill_level_data(table, "hol_b_stat", v, 8), 400);  // capped at 40
  v[8] = 12.8;
  EXPECT_EQ(get_skill_level_data(table, "hol_b_stat", v, 8), 120);
  v[8] = 0;
  EXPECT_EQ(get_skill_level_data(table, "hol_b_stat", v, 8), 0);
  // The last argument is added to the entry before the look-up: 2 + 3 = 5 reads 5 x 3 = 15, while
  // -3 + 1 = -2 is raised to position 0. Above, 12.8 reads level 12 without interpolation.
  v[11] = 2;
  EXPECT_EQ(get_skill_level_data(table, "pas0", v, 11, 3), 15);
  v[11] = -3;
  EXPECT_EQ(get_skill_level_data(table, "pas0", v, 11, 1), 0);  // position 0, not from the end
}

TEST(CalcBuf, Failures) {
  BufVector v{};
  v[8] = 20;
  // The row is too short for level 20, and the second name is missing from the table. Both must
  // throw instead of giving 0, which is a valid result for level 0.
  NumberTable short_rows = {{"hol_b_stat", number_row(linear_row(10, 10))}};
  EXPECT_THROW(get_skill_level_data(short_rows, "hol_b_stat", v, 8), BufScoreError);
  EXPECT_THROW(get_skill_level_data(short_rows, "se_b_stat", v, 8), BufScoreError);

  CalcData data = buf_data(job_naima, buf_vector({{8, 20}}), 0);
  data.buf.opt_buflvl.erase("se_pas2");
  EXPECT_THROW(calc_buf(data, {}, false), BufScoreError);

  CalcData bad_row = buf_data(job_naima, buf_vector({{8, 20}}), 0);
  BufVector row{};
  // A NaN in a row has to stop the calculation: ordered comparisons with NaN are false, so a
  // ranking could not place such a score.
  row[5] = std::nan("");
  bad_row.buf.opt_buf = {{"11010", number_row(row)}};
  const std::vector<std::string> codes = {"11010"};
  EXPECT_THROW(calc_buf(bad_row, codes, false), BufScoreError);

  // A job outside the three buffers gets a different exception type than missing or bad table
  // data.
  CalcData dealer = buf_data("剑魂", buf_vector({}), 0);
  EXPECT_THROW(calc_buf(dealer, {}, false), std::invalid_argument);
}

// ---- process_buf ---------------------------------------------------------------

// The leaf operation written out step by step with calc_buf, for comparison.
void literal_process_buf(CalcStepData& state) {
  CalcData& d = state.calc_data;
  // Outfit 0 is the combination as worn, so b == 0 below means no switch, and it is scored even
  // when switching is off.
  std::vector<BlessHuanZhuang> outfits(1);
  outfits[0].equips = d.selected_combination;
  if (d.buf.huan_zhuang.enable) {
    for (BlessHuanZhuang& o : get_bless_huanzhuang_equips_list(state)) outfits.push_back(std::move(o));
  }
  // Set codes come first, then the weapon, then the pieces. The order counts: the comparison with
  // process_buf is exact, and floating-point results depend on the order of the operations.
  auto codes_of = [](const CodeList& pieces, const std::string& weapon) {
    CodeList codes = get_set_on(pieces);
    codes.push_back(weapon);
    codes.insert(codes.end(), pieces.begin(), pieces.end());
    return codes;
  };
  for (const std::string& weapon : d.weapon_indexs) {
    // The sun side uses the worn pieces whatever the outfit, so one calculation per weapon is
    // enough; the bless side is calculated again for each outfit.
    const BufCalcResult sun = calc_buf(d, codes_of(d.selected_combination, weapon), false);
    for (std::size_t b = 0; b < outfits.size(); ++b) {
      const BlessHuanZhuang& o = outfits[b];
      std::vector<const BaseArray*> fixups;
      for (const std::string& code : o.huanzhuang_equips) {
        // The first two characters of a code are its slot: "11240" looks up "11", and a slot
        // without a fix-up adds nothing. The pointers refer into the map, which must not change
        // while they are used.
        auto fixup = d.buf.huanzhuang_slot_fixup.find(code.substr(0, 2));
        if (fixup != d.buf.huanzhuang_slot_fixup.end()) fixups.push_back(&fixup->second);
      }
      const BufCalcResult bless = calc_buf(d, codes_of(o.equips, weapon), true, fixups);
      std::string overview = bless.bless_overview;
      if (d.buf.job_name != job_naiba) {
        overview += " 站街面板 = " + std::to_string(static_cast<long long>(sun.mianban) - 487);
      }
      // Combines the two calculations: the sun and first-awakening increases come from the worn
      // outfit, the bless increases from the switched one.
      const double overall = ((15000 + sun.first_awaken_increase + sun.taiyang_increase + bless.bless_increase) / 250 + 1) *
                             (2650 + bless.bless_attack_increase);
      ResultRecord record;
      record.equips = {weapon};
      record.equips.insert(record.equips.end(), d.selected_combination.begin(), d.selected_combination.end());
      record.overview_texts = {overview, sun.taiyang_overview, sun.first_awaken_overview,
                               fmt::format("{}/{}/{}", static_cast<long long>(bless.bless_score / 10),
                                           static_cast<long long>(sun.taiyang_score / 10),
                                           static_cast<long long>(overall / 10))};
      record.overview_values = {sun.taiyang_increase + bless.bless_increase, bless.bless_attack_increase};
      // For a real switch the outfit's own value wins if it has one; otherwise the combination's
      // is kept.
      record.baibianguai = b > 0 && o.baibianguai ? o.baibianguai : d.baibianguai;
      // The order of this list is compared too: the combination's upgrades and transfers come
      // first, then the outfit's.
      record.not_owned_equips = d.upgrade_work_uniforms;
      for (const CodeList* list : std::initializer_list<const CodeList*>{&d.transfered_equips, &o.upgrade_work_uniforms, &o.transfered}) {
        record.not_owned_equips.insert(record.not_owned_equips.end(), list->begin(), list->end());
      }
      record.huanzhuang_equips = o.huanzhuang_equips;
      // One draw per result, shared by its four entries. process_buf must draw in the same weapon
      // and outfit order, or the tie-breakers would differ.
      const double u = draw_tie_breaker();
      // The positions match the heaps: bless, sun, overall, panel.
      const double scores[] = {bless.bless_score, sun.taiyang_score, overall, sun.mianban};
      for (int i = 0; i < 4; ++i) {
        d.minheaps[i].add({scores[i], u, record});
        d.minheaps[i].add_processed(1);
      }
    }
  }
}

BufVector random_row(std::mt19937_64& rng) {
  std::uniform_real_distribution<double> value(-2.0, 40.0);
  BufVector row{};
  // Rounds down to quarters from -2 to 39.75. Binary floating point holds these exactly, and they
  // bring in negative and fractional levels.
  for (double& x : row) x = std::floor(value(rng) * 4) / 4;
  return row;
}

// A naima or naiba calculation with rows for every code, set bonuses (also
// "1401"), two weapons, bless corrections and slot fix-ups, and switch candidates.
CalcStepData rich_state(std::string_view job, const CodeList& combination, int max_replaced_count) {
  CalcStepData state = buf_fixture::make_state(job, combination);
  state.candidates.items[0] = {combination[0], "11240", "11241", "11150"};
  state.candidates.items[3] = {combination[3], "12240", "12310"};
  state.candidates.items[7] = {combination[7], "22240"};
  state.candidates.not_select_items[4] = {"13240"};
  state.candidates.has_baibianguai = true;
  state.candidates.transfer_max_count = 1;
  state.candidates.transfer_slots_equips[8] = {"23240", "23310"};
  state.candidates.can_upgrade_work_unifrom_nums = 1;
  state.candidates.has_uniforms[5] = false;
  buf_fixture::own_candidates(state);
  CalcData& d = state.calc_data;
  d.weapon_indexs = {"111001", "111002"};
  d.buf.huan_zhuang.max_replaced_count = max_replaced_count;
  d.transfered_equips = {"31060"};
  d.buf.base_array_with_buf_bonus_attributes[index_buf_amplification] = 1;
  d.buf.base_array_with_buf_bonus_attributes[index_buf_fixup_bless_intelligence] = 40;
  d.buf.base_array_with_buf_bonus_attributes[index_buf_fixup_bless_physical_and_mental_strength] =
      30;
  d.buf.base_array_with_buf_bonus_attributes[index_buf_fixup_bless_skill_lv] = 1;
  d.buf.base_stat_custom_bless_data_minus_taiyang_data = 25;
  BaseArray fixup(buf_entry_count, 0.0);
  fixup[index_buf_bless_lv30] = 1;
  fixup[index_buf_bless_extra_percent_physical_attack_power] = 4;
  d.buf.huanzhuang_slot_fixup = {{"11", fixup}, {"22", fixup}};

  // The fixed seed and the fixed order of codes give two calls with equal arguments the same rows,
  // which the comparisons between two states depend on.
  std::mt19937_64 rng(7);
  CodeList coded = {"111001", "1241", "1242", "1243", "1311", "1312", "1313", "1401", "1412",
                    "11240", "11241", "11150", "12240", "12310", "22240", "13240", "23240", "23310"};
  coded.insert(coded.end(), combination.begin(), combination.end());
  for (const std::string& code : coded) d.buf.opt_buf[code] = number_row(random_row(rng));
  return state;
}

std::vector<ResultEntry> top(const CalcStepData& state, int heap) { return state.calc_data.minheaps[heap].getTop(); }

void use_large_heaps(CalcStepData& state) {
  // Replaces the heaps with much larger ones, so that results are not pushed out before they are
  // compared.
  for (MinHeap& heap : state.calc_data.minheaps) heap = MinHeap(1000, 1000000);
}

TEST(ProcessBuf, BitIdenticalToTheLiteralSteps) {
  CodeList with_1401 = buf_fixture::kCombination;
  with_1401[1] = "21390340";
  with_1401[4] = "13410";
  with_1401[6] = "15410";
  for (std::string_view job : {job_naiba, job_naima, job_nailuo}) {
    for (const CodeList& combination : {buf_fixture::kCombination, with_1401}) {
      for (int mode : {1, 2}) {
        SCOPED_TRACE(fmt::format("{} {} mode {}", job, combination[1], mode));
        CalcStepData fast = rich_state(job, combination, mode);
        CalcStepData literal = rich_state(job, combination, mode);
        use_large_heaps(fast);
        use_large_heaps(literal);
        seed_tie_breaker(11);
        process_buf(fast);
        // Seeded again for the second run, so that both draw the same sequence.
        seed_tie_breaker(11);
        literal_process_buf(literal);
        for (int heap = 0; heap < 4; ++heap) {
          const auto expected = top(literal, heap);
          const auto actual = top(fast, heap);
          ASSERT_EQ(actual.size(), expected.size());
          // Two weapons give two results without switching, so more than two shows that switched
          // outfits were scored as well.
          ASSERT_GT(actual.size(), 2u);
          for (std::size_t i = 0; i < actual.size(); ++i) {
            EXPECT_EQ(actual[i].score, expected[i].score);
            EXPECT_EQ(actual[i].tie_breaker, expected[i].tie_breaker);
            EXPECT_EQ(actual[i].record, expected[i].record);
          }
          EXPECT_EQ(fast.calc_data.minheaps[heap].processed_result_count(),
                    literal.calc_data.minheaps[heap].processed_result_count());
        }
      }
    }
  }
}

TEST(ProcessBuf, WithoutSwitchingOneResultPerWeaponAndRanking) {
  CalcStepData state = rich_state(job_naima, buf_fixture::kCombination, 1);
  state.calc_data.buf.huan_zhuang.enable = false;
  state.calc_data.baibianguai = "14030";
  process_buf(state);
  const auto bless_top = top(state, 0);
  ASSERT_EQ(bless_top.size(), 2u);
  for (int heap = 1; heap < 4; ++heap) ASSERT_EQ(top(state, heap).size(), 2u);

  // The four entries of one result share the tie-breaker and the record.
  for (const ResultEntry& entry : bless_top) {
    for (int heap = 1; heap < 4; ++heap) {
      const auto entries = top(state, heap);
      const bool found = std::any_of(entries.begin(), entries.end(), [&](const ResultEntry& other) {
        return other.tie_breaker == entry.tie_breaker && other.record == entry.record;
      });
      EXPECT_TRUE(found);
    }
    const ResultRecord& record = entry.record;
    // The weapon and eleven pieces.
    EXPECT_EQ(record.equips.size(), 12u);
    EXPECT_TRUE(record.huanzhuang_equips.empty());
    EXPECT_EQ(record.baibianguai, std::optional<std::string>("14030"));
    EXPECT_EQ(record.not_owned_equips, CodeList{"31060"});
    ASSERT_EQ(record.overview_texts.size(), 4u);
    ASSERT_EQ(record.overview_values.size(), 2u);
    EXPECT_NE(record.overview_texts[0].find(" 站街面板 = "), std::string::npos);
  }
  // The panel ranking holds the panel value itself.
  const auto panel = top(state, 3);
  const std::string& sun_overview = panel[0].record.overview_texts[1];
  // The score in this ranking is the sun side's panel, which its overview prints in brackets: a
  // panel of 2663 must appear there as "[2663(".
  EXPECT_NE(sun_overview.find(fmt::format("[{}(", static_cast<long long>(panel[0].score))), std::string::npos);
}

TEST(ProcessBuf, SwitchedOutfitRecord) {
  CalcStepData state = buf_fixture::make_state(job_naiba);
  state.calc_data.buf.opt_buf = {{"11240", buf_fixture::row_with({{0, 50}})}};
  state.calc_data.upgrade_work_uniforms = {"23190"};
  state.calc_data.transfered_equips = {"31060"};
  state.calc_data.baibianguai = "14030";
  state.candidates.transfer_max_count = 2;
  // The switch piece comes in as a transfer, which is why it ends the list of pieces not owned
  // below.
  state.candidates.transfer_slots_equips[0] = {"11240"};
  process_buf(state);
  const auto entries = top(state, 0);
  // One result as worn and one switched; the switched one has the higher bless score and therefore
  // comes first.
  ASSERT_EQ(entries.size(), 2u);
  // The switch adds 50 vitality to the bless side only.
  const ResultRecord& switched = entries[0].record;
  EXPECT_EQ(switched.huanzhuang_equips, CodeList{"11240"});
  EXPECT_EQ(switched.not_owned_equips, (CodeList{"23190", "31060", "11240"}));
  EXPECT_EQ(switched.baibianguai, std::optional<std::string>("14030"));
  EXPECT_EQ(switched.equips[1], "11310");  // the record keeps the sun outfit
  EXPECT_EQ(switched.overview_texts[1], entries[1].record.overview_texts[1]);
  EXPECT_TRUE(entries[1].record.huanzhuang_equips.empty());
  EXPECT_EQ(entries[1].record.not_owned_equips, (CodeList{"23190", "31060"}));
  // Vitality buffers show no street panel.
  EXPECT_EQ(switched.overview_texts[0].find("站街面板"), std::string::npos);
}

TEST(ProcessBuf, CachedTablesGiveTheSameResults) {
  CalcStepData plain = rich_state(job_naima, buf_fixture::kCombination, 1);
  CalcStepData cached = rich_state(job_naima, buf_fixture::kCombination, 1);
  // One leaf object serves both calls below, so the second runs with what the first has cached.
  // The plain side also runs twice, to draw as many tie-breakers and offer as many results.
  const ProcessFunc leaf = make_process_buf();
  seed_tie_breaker(3);
  process_buf(plain);
  process_buf(plain);
  seed_tie_breaker(3);
  leaf(cached);
  leaf(cached);
  for (int heap = 0; heap < 4; ++heap) {
    const auto a = top(plain, heap);
    const auto b = top(cached, heap);
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) EXPECT_EQ(a[i].record, b[i].record);
  }
}

}  // namespace
}  // namespace velk
