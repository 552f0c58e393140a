/*
 * Scores buffer outfits and offers them to four ranking heaps. Table rows are summed into a
 * 28-entry vector by BufSum, evaluate_buf turns that vector into increases and scores through
 * job-specific formulas, and the text functions format the result. calc_buf does this for one
 * explicit list of codes. process_buf does it for a whole piece combination across the weapons and
 * bless switches, using BufTables, a set of lookups prepared from the state so that rows are found
 * by index. The sun side is rated from the plain start vector and the bless side from one with
 * fix-ups added.
 */
#include "calc_buf.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "equipment.h"
#include "huanzhuang.h"
#include "interned_tables.h"
#include "min_heap_with_queue.h"
#include "number_format.h"

#include <memory>
#include <mutex>

namespace velk {
namespace {

// The percent entries, read as v / 100 + 1 by the formulas. BufSum combines them with
// multiply_entry instead of plain addition.
constexpr std::array<int, 5> kMultiplyEntries = {2, 3, 4, 5, 7};

// Indexed by BufSkill, so the order must match the enum; a swapped pair would read another skill's
// row without an error.
constexpr std::array<std::string_view, static_cast<int>(BufSkill::count)> kSkillNames = {
    "hol_b_stat", "hol_b_atta", "se_b_stat", "se_b_atta", "c_stat", "pas0", "hol_pas0_1",
    "hol_pas1", "se_pas1", "hol_pas1_out", "hol_act2", "se_pas2", "pas3"};

// 28 entries, all numbers.
bool is_buf_row(std::span<const double> row) {
  return row.size() == static_cast<std::size_t>(buf_entry_count) &&
         std::none_of(row.begin(), row.end(), [](double x) { return std::isnan(x); });
}

double trunc_d(double value) { return static_cast<double>(truncate_to_int(value)); }

std::int64_t as_int(double value) { return truncate_to_int(value); }

// Caps the level, cuts its fraction and raises negatives to 0 before indexing the row. With
// max_level 40, a level_value of 43.7 reads entry 40, 12.9 reads entry 12 and -2 reads entry 0. A
// row too short for the resulting level throws instead of falling back to its last entry.
double skill_value(const std::vector<double>* row, std::string_view name, int max_level,
                   double level_value) {
  if (row == nullptr) throw BufScoreError(fmt::format("opt_buflvl has no row {}", name));
  std::int64_t level = as_int(std::min(static_cast<double>(max_level), level_value));
  if (level < 0) level = 0;
  if (static_cast<std::size_t>(level) >= row->size()) {
    throw BufScoreError(fmt::format("opt_buflvl row {} has no level {}", name, level));
  }
  const double value = (*row)[static_cast<std::size_t>(level)];
  if (std::isnan(value)) {
    throw BufScoreError(fmt::format("opt_buflvl row {} level {} is not a number", name, level));
  }
  return value;
}

// The formulas index a fixed-size array, so the length is checked once here, before the copy.
BufVector to_buf_vector(const BaseArray& values) {
  if (values.size() != static_cast<std::size_t>(buf_entry_count)) {
    throw std::invalid_argument("a buffer vector needs 28 entries");
  }
  BufVector v;
  std::copy(values.begin(), values.end(), v.begin());
  return v;
}

// Vitality buffer "(奶系)神思者".
void evaluate_naiba(const BufFormulaParams& params, const BufSkillRows& rows, const BufVector& v,
                    BufNumbers& n) {
  auto level = [&](BufSkill skill, int index, double base = 0) {
    return get_skill_level_data(rows, skill, v, index, base);
  };
  const double attack = level(BufSkill::hol_b_atta, 8);
  const double badge = level(BufSkill::hol_pas0_1, 12);
  // The two passive lookups differ in their base level alone; the badge value is added to both, so
  // it raises the bless and the sun stat alike.
  const double passive_bless = level(BufSkill::pas0, 11, params.base_job_passive_lv15_bless) + badge;
  const double passive_taiyang = level(BufSkill::pas0, 11, params.base_job_passive_lv15_taiyang) + badge;
  const double pas1 = level(BufSkill::hol_pas1, 13);
  const double act2 = level(BufSkill::hol_act2, 15);
  const double pas3 = level(BufSkill::pas3, 16);
  // The bless stat also takes the custom difference, which the sun stat below leaves out. Each
  // unit of v[10] is worth 19 points on both sides, so v[10] = 12 adds 228.
  const double vb = v[0] + passive_bless + pas1 + act2 + pas3 + 19 * v[10] +
                    params.base_stat_custom_bless_data_minus_taiyang_data;
  const double vt = v[0] + passive_taiyang + pas1 + act2 + pas3 + 19 * v[10];
  const double divisor = params.const_.naiba_physical_and_mental_divisor;

  // The percent step is truncated before the stat factor is applied, and merging the two would
  // change results. With a level value of 1000, v[24] = 50, v[2] = 25 and vb at 1.5 times the
  // divisor: 1050 * 1.25 = 1312.5 becomes 1312, then 1312 * 2.5 = 3280; without the inner cut it
  // would be 3281.
  n.bless_increase =
      trunc_d(trunc_d((level(BufSkill::hol_b_stat, 8) + v[24]) * (v[2] / 100 + 1)) * (vb / divisor + 1));
  auto attack_increase = [&](int flat, int percent) {
    return trunc_d(trunc_d((attack + v[flat]) * (v[percent] / 100 + 1)) * (vb / divisor + 1));
  };
  // Flat entries 25, 26 and 27 pair with percent entries 3, 4 and 5. Each kind is truncated on its
  // own before the three are averaged and truncated again.
  const double physical = attack_increase(25, 3);
  const double magical = attack_increase(26, 4);
  const double independent = attack_increase(27, 5);
  n.bless_attack_increase = trunc_d((physical + magical + independent) / 3);
  // The sun formula divides by a fixed 750, so the configured divisor affects the bless values
  // alone.
  n.taiyang_increase =
      trunc_d(trunc_d((level(BufSkill::c_stat, 9) + v[6]) * (v[7] / 100 + 1)) * (vt / 750 + 1));
  n.first_awaken_increase = trunc_d(level(BufSkill::hol_pas1_out, 13) + 213 + v[17]);
  n.bless_stat = vb;
  n.mianban = vt;
}

// Intelligence buffers "(奶系)炽天使" and "(奶系)冥月女神".
void evaluate_intelligence(const BufFormulaParams& params, const BufSkillRows& rows,
                           const BufVector& v, BufNumbers& n) {
  auto level = [&](BufSkill skill, int index, double base = 0) {
    return get_skill_level_data(rows, skill, v, index, base);
  };
  const ConstConfig& c = params.const_;
  double divisor = 0;
  double rate = 0;
  // Here v[10] raises the song rate instead of the stat. With a base of 1.2, a coefficient of 0.01
  // and v[10] = 10, the naima rate is 1.3; the other branch multiplies such a sum by a further
  // coefficient. That branch stands for nailuo, because evaluate_buf sends naiba to the other
  // formula.
  if (params.job == BufJob::naima) {
    divisor = c.naima_intelligence_divisor;
    rate = c.naima_sing_song_increase_rate_base + c.naima_sing_song_increase_rate_amplification_coef * v[10];
  } else {
    divisor = c.nailuo_intelligence_divisor;
    rate = (c.nailuo_sing_song_increase_rate_base + c.nailuo_sing_song_increase_rate_amplification_coef * v[10]) *
           c.nailuo_sing_song_increase_rate_final_coef;
  }
  const double attack = level(BufSkill::se_b_atta, 8);
  const double passive_bless = level(BufSkill::pas0, 11, params.base_job_passive_lv15_bless);
  const double passive_taiyang = level(BufSkill::pas0, 11, params.base_job_passive_lv15_taiyang);
  // v[18] is added here once, and so reaches the bless stat, the sun stat and the displayed
  // first-awaken increase.
  const double first_awaken = level(BufSkill::se_pas1, 13) + v[18];
  const double pas2 = level(BufSkill::se_pas2, 14);
  const double pas3 = level(BufSkill::pas3, 16);
  const double ib = v[1] + passive_bless + first_awaken + pas2 + pas3 +
                    params.base_stat_custom_bless_data_minus_taiyang_data;
  const double it = v[1] + passive_taiyang + first_awaken + pas2 + pas3;

  // The intelligence factor stays outside the inner truncation for Bs and
  // inside it for the attack values.
  n.bless_increase = trunc_d(trunc_d((level(BufSkill::se_b_stat, 8) + v[24]) * (v[2] / 100 + 1)) *
                             (ib / divisor + 1) * rate);
  // The order of the cuts matters. Starting from 100 with a stat factor of 2.555 and a rate of
  // 1.5, the bless stat line gives 383.25, cut to 383, while this one cuts 255.5 to 255 first and
  // ends at 382.
  auto attack_increase = [&](int flat, int percent) {
    return trunc_d(trunc_d((attack + v[flat]) * (v[percent] / 100 + 1) * (ib / divisor + 1)) * rate);
  };
  const double physical = attack_increase(25, 3);
  const double magical = attack_increase(26, 4);
  const double independent = attack_increase(27, 5);
  n.bless_attack_increase = trunc_d((physical + magical + independent) / 3);
  n.taiyang_increase =
      trunc_d(trunc_d((level(BufSkill::c_stat, 9) + v[6]) * (v[7] / 100 + 1)) * (it / 750 + 1));
  n.first_awaken_increase = trunc_d(first_awaken + 442);
  n.bless_stat = ib;
  // Kept so that the bless overview can divide the rate back out of the increases.
  n.sing_song_rate = rate;
  n.mianban = it;
}

// Reads the third and fourth characters, so "21390340" gives 39. The digit check keeps the result
// within 0 to 99, which the 100-entry tables indexed by it rely on.
int set_number(const std::string& code) {
  if (code.size() < 4 || code[2] < '0' || code[2] > '9' || code[3] < '0' || code[3] > '9') {
    throw std::invalid_argument("a piece code needs a two-digit set code: " + code);
  }
  return (code[2] - '0') * 10 + (code[3] - '0');
}

constexpr int kDivineSet = 41;  // set index "141"

// Both codes carry set number 39, so the set number alone can't identify them and the full code is
// compared.
bool is_divine_partner(const std::string& code) { return code == "21390340" || code == "31390540"; }

// Rows of one rated list in summing order: set-bonus rows (as get_set_on
// lists their codes), then the weapon, then the eleven pieces.
struct OutfitRows {
  // Eleven pieces hold at most five sets of two or more, plus the 1401 row, so no more than six of
  // these places are filled.
  std::array<int, 24> rows{};
  int count = 0;
  void push(int row) {
    // A code without a table row is left out of the sum and raises no error.
    if (row != BufTables::no_row) rows[count++] = row;
  }
};

// `pieces` may hold at most eleven codes. The first loop finishes before any row is pushed,
// because a divine partner may stand after the set 41 piece that needs it.
void push_set_bonus_rows(const BufTables& tables, const CodeList& pieces, OutfitRows& out) {
  std::array<int, 11> sets{};
  bool divine_partner = false;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    sets[i] = set_number(pieces[i]);
    divine_partner = divine_partner || is_divine_partner(pieces[i]);
  }
  std::array<bool, 100> visited{};
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const int set = sets[i];
    // Each set is handled at its first piece, which gives its bonus once and fixes the order in
    // which the rows are summed.
    if (visited[set]) continue;
    visited[set] = true;
    // Counting stops at pieces.size(), since the unused zeros in `sets` would otherwise count as
    // members of set 0.
    const int count = static_cast<int>(std::count(sets.begin(), sets.begin() + pieces.size(), set));
    if (count > 1) out.push(tables.bonus_row(set, count));
    // This stands outside the count test: one set 41 piece with a partner is enough for the 1401
    // row.
    if (set == kDivineSet && divine_partner) out.push(tables.row_1401);
  }
}

// A bad row throws here, when an outfit uses it, so a faulty table row that no rated outfit
// contains doesn't stop the run.
void add_rows(BufSum& sum, const BufTables& tables, const int* rows, int count) {
  for (int i = 0; i < count; ++i) {
    const int row = rows[i];
    if (tables.row_has_non_number[row]) {
      throw BufScoreError(fmt::format("opt_buf row of {} holds a cell that is not a number", tables.row_codes[row]));
    }
    sum.add_checked_row(tables.rows[row]);
  }
}

// One rated side before the weapon: the start vector with the set-bonus rows
// summed, and the rows of the eleven pieces.
struct PreparedSide {
  BufSum prefix;
  std::array<int, 11> piece_rows{};
};

// Does the part that doesn't depend on the weapon, so set counting happens once per side and not
// once per weapon.
PreparedSide prepare_side(const BufTables& tables, const BufVector& start, const CodeList& pieces,
                          const std::array<int, 11>& piece_rows) {
  OutfitRows bonus;
  push_set_bonus_rows(tables, pieces, bonus);
  PreparedSide side{BufSum(start), piece_rows};
  add_rows(side.prefix, tables, bonus.rows.data(), bonus.count);
  return side;
}

// Works on a copy of the prefix, so one side can be rated with many weapons. The order of bonus
// rows, weapon, then pieces should be kept: floating-point results depend on it, and the
// truncations in the formulas can turn a tiny difference into a whole point.
BufNumbers rate_side(const BufTables& tables, const PreparedSide& side, int weapon_row) {
  BufSum sum = side.prefix;
  if (weapon_row != BufTables::no_row) add_rows(sum, tables, &weapon_row, 1);
  for (int row : side.piece_rows) {
    if (row != BufTables::no_row) add_rows(sum, tables, &row, 1);
  }
  return evaluate_buf(tables.params, tables.skill_rows, sum.finish());
}

// A bless outfit as the leaf operation rates it.
struct RatedOutfit {
  const BlessHuanZhuang* outfit = nullptr;  // null for the combination itself
  PreparedSide side;
};

// Even without an outfit the result differs from the plain base, because bless_start_vector adds
// the bless fix-up entries. The collected pointers refer to vectors inside `tables`.
BufVector bless_start_of(const BufTables& tables, const BlessHuanZhuang* outfit) {
  std::vector<const BaseArray*> fixups;
  if (outfit != nullptr) {
    for (const std::string& code : outfit->huanzhuang_equips) {
      auto fixup = tables.slot_fixups.find(get_slot_index(code));
      if (fixup != tables.slot_fixups.end()) fixups.push_back(&fixup->second);
    }
  }
  return bless_start_vector(tables.base, fixups);
}

// `equips` holds the weapon first and then the searched combination, even when a bless switch was
// rated; the switched pieces are listed separately in huanzhuang_equips. The upgraded and
// transferred pieces of both the combination and the switch go into not_owned_equips.
ResultRecord make_buf_record(const CalcData& data, const std::string& weapon, const BlessHuanZhuang* outfit,
                             std::vector<std::string> overview_texts, std::vector<double> overview_values) {
  ResultRecord record;
  record.equips.reserve(12);
  record.equips.push_back(weapon);
  record.equips.insert(record.equips.end(), data.selected_combination.begin(), data.selected_combination.end());
  record.overview_texts = std::move(overview_texts);
  record.overview_values = std::move(overview_values);
  // The switch's own baibianguai takes precedence when it is set; otherwise the combination's is
  // recorded.
  record.baibianguai = outfit != nullptr && outfit->baibianguai ? outfit->baibianguai : data.baibianguai;
  record.not_owned_equips = data.upgrade_work_uniforms;
  record.not_owned_equips.insert(record.not_owned_equips.end(), data.transfered_equips.begin(),
                                 data.transfered_equips.end());
  if (outfit != nullptr) {
    record.not_owned_equips.insert(record.not_owned_equips.end(), outfit->upgrade_work_uniforms.begin(),
                                   outfit->upgrade_work_uniforms.end());
    record.not_owned_equips.insert(record.not_owned_equips.end(), outfit->transfered.begin(),
                                   outfit->transfered.end());
    record.huanzhuang_equips = outfit->huanzhuang_equips;
  }
  return record;
}

}  // namespace

std::optional<BufJob> buf_job_of(std::string_view job_name) {
  if (job_name == job_naiba) return BufJob::naiba;
  if (job_name == job_naima) return BufJob::naima;
  if (job_name == job_nailuo) return BufJob::nailuo;
  return std::nullopt;
}

std::string_view buf_skill_name(BufSkill skill) { return kSkillNames.at(static_cast<int>(skill)); }

// The result holds pointers into `opt_buflvl`, which must outlive it unchanged. A missing row is
// stored as null and throws later, when a formula reads it, so a job can run without rows it
// doesn't use.
BufSkillRows resolve_skill_rows(const NumberTable& opt_buflvl) {
  BufSkillRows rows;
  const auto& max_levels = max_skill_level_map();
  for (int i = 0; i < static_cast<int>(BufSkill::count); ++i) {
    const std::string name(kSkillNames[i]);
    auto row = opt_buflvl.find(name);
    rows.rows[i] = row == opt_buflvl.end() ? nullptr : &row->second.values;
    rows.max_level[i] = max_levels.at(name);
  }
  return rows;
}

double get_skill_level_data(const BufSkillRows& rows, BufSkill skill, const BufVector& v, int index,
                            double base) {
  const int i = static_cast<int>(skill);
  return skill_value(rows.rows[i], kSkillNames[i], rows.max_level[i], v.at(index) + base);
}

// Looks the row up by name on each call. An unknown name and a known name without a row both end
// in BufScoreError.
double get_skill_level_data(const NumberTable& opt_buflvl, std::string_view row_name,
                            const BufVector& v, int index, double base) {
  const auto& max_levels = max_skill_level_map();
  auto max_level = max_levels.find(row_name);
  if (max_level == max_levels.end()) {
    throw BufScoreError(fmt::format("{} is not a buffer skill row", row_name));
  }
  auto row = opt_buflvl.find(std::string(row_name));
  return skill_value(row == opt_buflvl.end() ? nullptr : &row->second.values, row_name, max_level->second,
                     v.at(index) + base);
}

BufFormulaParams buf_formula_params(const CalcData& data) {
  const auto job = buf_job_of(data.job_name);
  if (!job) throw std::invalid_argument(fmt::format("{} is not a buffer job", data.job_name));
  BufFormulaParams params;
  params.job = *job;
  params.const_ = data.const_;
  params.base_job_passive_lv15_bless = data.base_job_passive_lv15_bless;
  params.base_job_passive_lv15_taiyang = data.base_job_passive_lv15_taiyang;
  params.base_stat_custom_bless_data_minus_taiyang_data = data.base_stat_custom_bless_data_minus_taiyang_data;
  return params;
}

// The job branch fills the increases and stats; the levels and the two scores are common to all
// jobs and must follow it, because the scores read those increases.
BufNumbers evaluate_buf(const BufFormulaParams& params, const BufSkillRows& rows, const BufVector& v) {
  BufNumbers n;
  if (params.job == BufJob::naiba) {
    evaluate_naiba(params, rows, v, n);
  } else {
    evaluate_intelligence(params, rows, v, n);
  }
  n.bless_level = v[8];
  n.taiyang_level = v[9];
  n.first_awaken_level = v[13];
  // For example, a bless_increase of 5000 and an attack increase of 1350 give (20000 / 250 + 1) *
  // 4000 = 324000. The sun score uses the same shape with no attack increase, so its second factor
  // stays 2650.
  n.bless_score = ((15000 + n.bless_increase) / 250 + 1) * (2650 + n.bless_attack_increase);
  n.taiyang_score = ((15000 + n.taiyang_increase) / 250 + 1) * 2650;
  return n;
}

// The intelligence text shows each increase twice, as computed and divided by the song rate. The
// naiba branch returns earlier and doesn't touch the rate.
std::string bless_overview_text(BufJob job, const BufNumbers& n) {
  if (job == BufJob::naiba) {
    return fmt::format("{}/{}   [{}({}级)]", whole_number_text(n.bless_increase), whole_number_text(n.bless_attack_increase),
                       format_double(n.bless_stat), whole_number_text(n.bless_level));
  }
  return fmt::format("{}({})/ {}({})\n图内={}({}级)", whole_number_text(n.bless_increase),
                     whole_number_text(n.bless_increase / n.sing_song_rate), whole_number_text(n.bless_attack_increase),
                     whole_number_text(n.bless_attack_increase / n.sing_song_rate), whole_number_text(n.bless_stat),
                     whole_number_text(n.bless_level));
}

std::string taiyang_overview_text(const BufNumbers& n) {
  return fmt::format("{} [{}({}级)]", whole_number_text(n.taiyang_increase), whole_number_text(n.mianban),
                     whole_number_text(n.taiyang_level));
}

std::string first_awaken_overview_text(const BufNumbers& n) {
  return fmt::format("{}  ({}级)", whole_number_text(n.first_awaken_increase), whole_number_text(20 + n.first_awaken_level));
}

std::string street_panel_suffix(const BufFormulaParams& params, double mianban) {
  if (params.job == BufJob::naiba) return {};
  // The panel value is truncated before the delta is taken off: 5000.7 with a delta of 300 gives
  // 4700, and with 300.5 gives 4699.5.
  const double street = static_cast<double>(as_int(mianban)) - params.const_.naima_nailuo_mianban_delta;
  // A whole delta gives a whole number; a fractional one keeps its digits.
  const std::string text = street == std::trunc(street) && std::fabs(street) < 1e15
                               ? whole_number_text(street)
                               : format_double(street);
  return " 站街面板 = " + text;
}

// Adds the stat increases of both sides before the division, so they share one base of 15000.
// Increases of 1000, 4000 and 5000 with an attack increase of 350 give 101 * 3000 = 303000.
double overall_buf_score(double first_awaken_increase, double taiyang_increase, double bless_increase,
                         double bless_attack_increase) {
  return ((15000 + first_awaken_increase + taiyang_increase + bless_increase) / 250 + 1) *
         (2650 + bless_attack_increase);
}

// Scores are divided by 10 before the cut, so 324009 shows as 32400.
std::string buf_score_text(double bless_score, double taiyang_score, double overall_score) {
  return fmt::format("{}/{}/{}", as_int(bless_score / 10), as_int(taiyang_score / 10),
                     as_int(overall_score / 10));
}

// The percent entries are tracked twice: `v_` adds them like the rest, while `p_` holds the
// combined values that finish() puts in their place.
BufSum::BufSum(const BufVector& start) : v_(start) {
  for (std::size_t k = 0; k < kMultiplyEntries.size(); ++k) p_[k] = start[kMultiplyEntries[k]];
}

// Checks the length and content of a raw row first, so a bad row throws before it has changed the
// sum. Callers with rows already checked use add_checked_row directly.
void BufSum::add_row(std::span<const double> row, std::string_view code) {
  if (!is_buf_row(row)) {
    throw BufScoreError(fmt::format("opt_buf row of {} holds a cell that is not a number", code));
  }
  BufVector checked;
  std::copy(row.begin(), row.end(), checked.begin());
  add_checked_row(checked);
}

void BufSum::add_checked_row(const BufVector& row) {
  for (int i = 0; i < buf_entry_count; ++i) v_[i] += row[i];
  for (std::size_t k = 0; k < kMultiplyEntries.size(); ++k) {
    p_[k] = multiply_entry(p_[k], row[kMultiplyEntries[k]]);
  }
}

// Returns a corrected copy and leaves the running sum alone, so more rows can be added afterwards.
BufVector BufSum::finish() const {
  BufVector v = v_;
  for (std::size_t k = 0; k < kMultiplyEntries.size(); ++k) v[kMultiplyEntries[k]] = p_[k];
  return v;
}

// The three bless fix-up entries are read before the slot fix-ups are added, so a slot fix-up that
// changes those entries doesn't feed back into the stats or the level. Slot fix-ups are plainly
// added in every entry, the percent ones included.
BufVector bless_start_vector(const BufVector& base, std::span<const BaseArray* const> slot_fixups) {
  BufVector v = base;
  v[index_buf_physical_and_mental_strength] += v[index_buf_fixup_bless_physical_and_mental_strength];
  v[index_buf_intelligence] += v[index_buf_fixup_bless_intelligence];
  v[index_buf_bless_lv30] += v[index_buf_fixup_bless_skill_lv];
  for (const BaseArray* fixup : slot_fixups) {
    if (fixup->size() != static_cast<std::size_t>(buf_entry_count)) {
      throw std::invalid_argument("a slot fix-up needs 28 entries");
    }
    for (int i = 0; i < buf_entry_count; ++i) v[i] += (*fixup)[i];
  }
  return v;
}

// Rates the codes exactly as listed: set-bonus codes must already be among them, since none are
// derived here, and codes without a row are skipped. `slot_fixups` has no effect unless `is_bless`
// is true.
BufCalcResult calc_buf(const CalcData& data, std::span<const std::string> codes, bool is_bless,
                       std::span<const BaseArray* const> slot_fixups) {
  const BufFormulaParams params = buf_formula_params(data);
  const BufVector base = to_buf_vector(data.base_array_with_buf_bonus_attributes);
  BufSum sum(is_bless ? bless_start_vector(base, slot_fixups) : base);
  for (const std::string& code : codes) {
    auto row = data.opt_buf.find(code);
    if (row != data.opt_buf.end()) sum.add_row(row->second.values, code);
  }
  const BufVector v = sum.finish();
  const BufNumbers n = evaluate_buf(params, resolve_skill_rows(data.opt_buflvl), v);

  BufCalcResult result;
  result.bless_score = n.bless_score;
  result.taiyang_score = n.taiyang_score;
  result.mianban = n.mianban;
  result.bless_overview = bless_overview_text(params.job, n);
  result.taiyang_overview = taiyang_overview_text(n);
  result.first_awaken_overview = first_awaken_overview_text(n);
  result.first_awaken_increase = n.first_awaken_increase;
  result.taiyang_increase = n.taiyang_increase;
  result.bless_increase = n.bless_increase;
  result.bless_attack_increase = n.bless_attack_increase;
  return result;
}

// In heap order: the same index selects a name here, a score in process_buf, a heap and its queue.
const std::array<std::string, buf_ranking_count>& buf_ranking_names() {
  static const std::array<std::string, buf_ranking_count> names = {"祝福排行", "太阳排行", "综合排行",
                                                                   "面板排行"};
  return names;
}

BufTables::BufTables(const CalcStepData& state) {
  const CalcData& data = state.calc_data;
  params = buf_formula_params(data);
  base = to_buf_vector(data.base_array_with_buf_bonus_attributes);
  skill_table = data.opt_buflvl;
  // Resolved from the member copy, not from `data`, so the row pointers stay valid after the state
  // changes or goes away.
  skill_rows = resolve_skill_rows(skill_table);
  batch_policy = batch_policy_of(state.config.data_transfer);
  for (const auto& [slot, fixup] : data.huanzhuang_slot_fixup) {
    if (fixup.size() != static_cast<std::size_t>(buf_entry_count)) {
      throw std::invalid_argument("a slot fix-up needs 28 entries");
    }
    slot_fixups.emplace(slot, fixup);
  }

  rows.reserve(data.opt_buf.size());
  for (const auto& [code, row] : data.opt_buf) {
    row_index_.emplace(code, static_cast<int>(rows.size()));
    // An unusable row still takes its place, as zeros with a flag, which keeps the row numbers in
    // step across the three lists and lets add_rows report the code by name.
    const bool usable = is_buf_row(row.values);
    BufVector values{};
    if (usable) std::copy(row.values.begin(), row.values.end(), values.begin());
    rows.push_back(values);
    row_codes.push_back(code);
    row_has_non_number.push_back(!usable);
  }
  // Counts 0 and 1 stay at no_row, as do sets and counts without a table row.
  for (auto& per_count : bonus_rows_) per_count.fill(no_row);
  for (int set = 0; set < 100; ++set) {
    for (int count = 2; count <= slot_count; ++count) {
      // Set 8 with a step of 2 gives the code "1082"; the zero padding keeps the set number two
      // digits wide.
      bonus_rows_[set][count] = row_of(fmt::format("1{:02d}{}", set, set_step(count)));
    }
  }
  row_1401 = row_of("1401");
  for (const std::string& weapon : data.weapon_indexs) {
    weapons.push_back(weapon);
    weapon_rows.push_back(row_of(weapon));
  }
}

int BufTables::row_of(const std::string& code) const {
  auto it = row_index_.find(code);
  return it == row_index_.end() ? no_row : it->second;
}

// Rates the selected combination with every weapon, once as it stands and once per bless switch.
// Three weapons and two switches make nine candidates, each offered to all four heaps. The tables
// must come from a state with the same data, because weapons, rows and parameters are read from
// them and not from `state`.
void process_buf(CalcStepData& state, const BufTables& tables) {
  CalcData& data = state.calc_data;
  const CodeList& combination = data.selected_combination;
  if (combination.size() != static_cast<std::size_t>(slot_count)) {
    throw std::invalid_argument("process_buf needs eleven pieces");
  }
  if (data.minheaps.size() < buf_ranking_count || data.minheap_queues.size() < buf_ranking_count) {
    throw std::invalid_argument("process_buf needs four heaps and their queues");
  }

  // `outfits` below keeps pointers to these elements, so this list must not be resized or
  // destroyed before the weapon loop ends.
  std::vector<BlessHuanZhuang> switches;
  if (data.huan_zhuang.enable) switches = get_bless_huanzhuang_equips_list(state);

  std::array<int, 11> combination_rows{};
  for (int i = 0; i < slot_count; ++i) combination_rows[i] = tables.row_of(combination[i]);
  const PreparedSide sun_side = prepare_side(tables, tables.base, combination, combination_rows);

  std::vector<RatedOutfit> outfits;
  outfits.reserve(1 + switches.size());
  outfits.push_back({nullptr, prepare_side(tables, bless_start_of(tables, nullptr), combination, combination_rows)});
  for (const BlessHuanZhuang& outfit : switches) {
    std::array<int, 11> rows = combination_rows;
    for (int i = 0; i < slot_count; ++i) {
      // Row lookups are repeated just for the pieces the switch replaces; the others keep the
      // combination's row.
      if (outfit.equips[i] != combination[i]) rows[i] = tables.row_of(outfit.equips[i]);
    }
    outfits.push_back({&outfit, prepare_side(tables, bless_start_of(tables, &outfit), outfit.equips, rows)});
  }

  for (std::size_t w = 0; w < tables.weapons.size(); ++w) {
    // The sun side doesn't depend on the bless switch, so it is rated once per weapon and reused
    // for each outfit.
    const BufNumbers sun = rate_side(tables, sun_side, tables.weapon_rows[w]);
    std::optional<std::array<std::string, 2>> sun_texts;  // built with the first record
    for (const RatedOutfit& outfit : outfits) {
      const BufNumbers bless = rate_side(tables, outfit.side, tables.weapon_rows[w]);
      // The overall score joins the sun side of the combination with the bless side of the switch,
      // so a switch can improve it without lowering the sun values.
      const double overall = overall_buf_score(sun.first_awaken_increase, sun.taiyang_increase,
                                               bless.bless_increase, bless.bless_attack_increase);
      const std::array<double, buf_ranking_count> scores = {bless.bless_score, sun.taiyang_score, overall,
                                                            sun.mianban};
      // Drawn once per candidate, so it has the same tie-breaker in all four rankings.
      const double tie_breaker = draw_tie_breaker();
      std::optional<ResultRecord> record;
      for (int i = 0; i < buf_ranking_count; ++i) {
        MinHeap& heap = data.minheaps[i];
        // Tested before the record is built, because the texts and piece lists cost far more than
        // the scores and are wasted on a candidate that no heap keeps. The first heap that accepts
        // it builds the record, and later ones reuse it.
        if (heap.would_keep(scores[i], tie_breaker)) {
          if (!record) {
            if (!sun_texts) sun_texts = {{taiyang_overview_text(sun), first_awaken_overview_text(sun)}};
            record = make_buf_record(
                data, tables.weapons[w], outfit.outfit,
                {bless_overview_text(tables.params.job, bless) + street_panel_suffix(tables.params, sun.mianban),
                 (*sun_texts)[0], (*sun_texts)[1],
                 buf_score_text(bless.bless_score, sun.taiyang_score, overall)},
                {sun.taiyang_increase + bless.bless_increase, bless.bless_attack_increase});
          }
          // The record is copied into the heap, since the next ranking may need it too.
          heap.add({scores[i], tie_breaker, *record});
        }
        // Counted for rejected candidates as well, so the progress figure covers everything rated.
        heap.add_processed(1);
        hand_over_if_full(heap, *data.minheap_queues[i], tables.batch_policy);
      }
    }
  }
}

// Builds the tables anew on each call; repeated calls on the same data are cheaper through
// make_process_buf.
void process_buf(CalcStepData& state) {
  const BufTables tables(state);
  process_buf(state, tables);
}

// The returned function builds its tables on the first call and reuses them for every later state,
// so it must not be carried over to a run with other data. Copies of the function share one cache.
ProcessFunc make_process_buf() {
  struct Cache {
    std::mutex mutex;
    std::shared_ptr<const BufTables> tables;
  };
  return [cache = std::make_shared<Cache>()](CalcStepData& state) {
    std::shared_ptr<const BufTables> tables;
    {
      // The lock covers building and fetching the tables, while rating runs outside it, so threads
      // wait for each other just briefly after the first call. If the build throws, the pointer
      // stays null and the next call tries again.
      std::lock_guard lock(cache->mutex);
      if (!cache->tables) cache->tables = std::make_shared<const BufTables>(state);
      tables = cache->tables;
    }
    process_buf(state, *tables);
  };
}

}  // namespace velk
