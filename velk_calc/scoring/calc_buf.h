// Buffer scoring: the bless and sun formulas of the three support jobs, the
// overview texts, and the leaf operation of the buffer search (process_buf),
// which rates every combination, weapon and bless outfit into four rankings.
//
// All arithmetic follows the written order in doubles; int() truncates toward
// zero. The fast path of process_buf gives results bit-identical to calc_buf.
//
// Errors: a buffer row with a cell that is not a number (or without 28 entries),
// a skill row that opt_buflvl lacks, or one too short for the level looked up (or
// not a number there) throws BufScoreError when the row is used.
// Threads: everything here works on its arguments only; one search state per thread.
#pragma once

#include <array>
#include <map>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "config.h"
#include "const.h"
#include "data_struct.h"
#include "game_data.h"
#include "min_heap.h"
#include "options.h"

namespace velk {

// A buffer-scoring row of the game data that can't be used.
class BufScoreError : public DataFileError {
 public:
  using DataFileError::DataFileError;
};

// The three buffer jobs, in the order of buf_jobs.
enum class BufJob { naiba, naima, nailuo };

inline constexpr std::string_view job_naiba = buf_jobs[static_cast<int>(BufJob::naiba)];
inline constexpr std::string_view job_naima = buf_jobs[static_cast<int>(BufJob::naima)];
inline constexpr std::string_view job_nailuo = buf_jobs[static_cast<int>(BufJob::nailuo)];

// The buffer job of a job name; nothing for a damage dealer.
std::optional<BufJob> buf_job_of(std::string_view job_name);

using BufVector = std::array<double, buf_entry_count>;

// The skill rows the formulas read, with the vector entry giving their level.
enum class BufSkill {
  hol_b_stat, hol_b_atta, se_b_stat, se_b_atta, c_stat, pas0, hol_pas0_1,
  hol_pas1, se_pas1, hol_pas1_out, hol_act2, se_pas2, pas3, count
};
std::string_view buf_skill_name(BufSkill skill);

// Skill rows looked up once by name; a row that the table lacks stays null and
// fails only when a formula reads it.
struct BufSkillRows {
  std::array<const std::vector<double>*, static_cast<int>(BufSkill::count)> rows{};
  std::array<int, static_cast<int>(BufSkill::count)> max_level{};
};
BufSkillRows resolve_skill_rows(const NumberTable& opt_buflvl);

// Value of the skill at level int(min(max level, v[index] + base)); a level
// below 0 reads position 0.
double get_skill_level_data(const BufSkillRows& rows, BufSkill skill, const BufVector& v,
                            int index, double base = 0);
double get_skill_level_data(const NumberTable& opt_buflvl, std::string_view row_name,
                            const BufVector& v, int index, double base = 0);

// The job and constants a formula needs besides the vector.
struct BufFormulaParams {
  BufJob job = BufJob::naiba;
  ConstConfig const_;
  double base_job_passive_lv15_bless = 0;
  double base_job_passive_lv15_taiyang = 0;
  double base_stat_custom_bless_data_minus_taiyang_data = 0;
};
// Throws std::invalid_argument when the job is not a buffer job.
BufFormulaParams buf_formula_params(const CalcData& data);

// The numbers of one rated outfit, and what its overview texts show.
struct BufNumbers {
  double bless_score = 0;
  double taiyang_score = 0;
  double mianban = 0;                 // sun-outfit panel value
  double first_awaken_increase = 0;   // F
  double taiyang_increase = 0;        // T
  double bless_increase = 0;          // Bs
  double bless_attack_increase = 0;   // Ba
  double bless_stat = 0;              // Vb or Ib
  double sing_song_rate = 1;          // R (intelligence buffers)
  double bless_level = 0;             // v[8]
  double taiyang_level = 0;           // v[9]
  double first_awaken_level = 0;      // v[13]
};

// Steps 4 to 8 of the rating on a summed vector.
BufNumbers evaluate_buf(const BufFormulaParams& params, const BufSkillRows& rows, const BufVector& v);

std::string bless_overview_text(BufJob job, const BufNumbers& n);
std::string taiyang_overview_text(const BufNumbers& n);
std::string first_awaken_overview_text(const BufNumbers& n);
// " 站街面板 = {}" for the intelligence buffers, empty for "(奶系)神思者".
std::string street_panel_suffix(const BufFormulaParams& params, double mianban);

// Overall score: ((15000 + F + T + Bs) / 250 + 1) x (2650 + Ba).
double overall_buf_score(double first_awaken_increase, double taiyang_increase,
                         double bless_increase, double bless_attack_increase);
// "{}/{}/{}": bless, sun and overall score over 10, truncated.
std::string buf_score_text(double bless_score, double taiyang_score, double overall_score);

// Running sum of rows onto a start vector: entries 2, 3, 4, 5 and 7 stack with
// multiply_entry, the others add.
class BufSum {
 public:
  explicit BufSum(const BufVector& start);
  // Throws BufScoreError naming `code` when the row holds a NaN or does not
  // have 28 entries.
  void add_row(std::span<const double> row, std::string_view code);
  // The same for a row known to hold numbers only.
  void add_checked_row(const BufVector& row);
  // The summed vector with the multiplicative entries in place.
  BufVector finish() const;

 private:
  BufVector v_;
  std::array<double, 5> p_;
};

// Bless-only corrections: v[0] += v[22], v[1] += v[21], v[8] += v[23], then
// every slot fix-up vector (28 entries) added elementwise.
// Throws std::invalid_argument for a fix-up of another size.
BufVector bless_start_vector(const BufVector& base, std::span<const BaseArray* const> slot_fixups);

struct BufCalcResult {
  double bless_score = 0;
  double taiyang_score = 0;
  double mianban = 0;
  std::string bless_overview;
  std::string taiyang_overview;
  std::string first_awaken_overview;
  double first_awaken_increase = 0;
  double taiyang_increase = 0;
  double bless_increase = 0;
  double bless_attack_increase = 0;
};

// Rates one outfit: the codes are summed in order (codes without a row are
// skipped); with `is_bless` the bless-only corrections and slot fix-ups apply.
BufCalcResult calc_buf(const CalcData& data, std::span<const std::string> codes, bool is_bless,
                       std::span<const BaseArray* const> slot_fixups = {});

// The four rankings of a buffer calculation, in heap order.
inline constexpr int buf_ranking_count = 4;
// "祝福排行", "太阳排行", "综合排行", "面板排行".
const std::array<std::string, buf_ranking_count>& buf_ranking_names();

// The tables of one calculation in the form the leaf operation reads fast: rows in
// one contiguous array, set-bonus rows by set code and piece count, weapon rows,
// skill rows and constants resolved once. Owns copies of everything it reads, so
// it outlives the state it was built from. Immutable after construction.
class BufTables {
 public:
  // Throws std::invalid_argument for a state that is not a buffer calculation.
  explicit BufTables(const CalcStepData& state);
  BufTables(const BufTables&) = delete;
  BufTables& operator=(const BufTables&) = delete;

  static constexpr int no_row = -1;
  int row_of(const std::string& code) const;
  // Row of the set-bonus code of `set` (two-digit set code) worn `count` times.
  int bonus_row(int set, int count) const { return bonus_rows_[set][count]; }

  BufFormulaParams params;
  BufVector base{};
  NumberTable skill_table;  // own copy; skill_rows point into it
  BufSkillRows skill_rows;
  std::vector<BufVector> rows;
  std::vector<std::string> row_codes;
  std::vector<char> row_has_non_number;
  int row_1401 = no_row;
  std::vector<std::string> weapons;
  std::vector<int> weapon_rows;
  std::map<std::string, BaseArray> slot_fixups;  // slot code -> 28 entries
  BatchPolicy batch_policy;

 private:
  std::unordered_map<std::string, int> row_index_;
  std::array<std::array<int, slot_count + 1>, 100> bonus_rows_{};
};

// Scores the state's complete combination for every weapon and bless outfit and
// offers one entry per result to each of the four heaps, with the batch hand-over.
// Builds the tables for this call only.
void process_buf(CalcStepData& state);
void process_buf(CalcStepData& state, const BufTables& tables);

// process_buf with its tables built on the first call and shared by every copy of
// the operation; create one per calculation (or work item). Thread-safe.
ProcessFunc make_process_buf();

}  // namespace velk
