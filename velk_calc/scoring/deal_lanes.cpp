#include "deal_lanes.h"

#include <atomic>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <type_traits>

#include "calc_core.h"
#include "const.h"

#include <emmintrin.h>

namespace velk {
namespace {

struct Sse2 {
  static constexpr int kLanes = 2;
  using reg = __m128d;
  static reg load(const double* p) { return _mm_loadu_pd(p); }
  static void store(double* p, reg a) { _mm_storeu_pd(p, a); }
  static reg set1(double x) { return _mm_set1_pd(x); }
  static reg add(reg a, reg b) { return _mm_add_pd(a, b); }
  static reg sub(reg a, reg b) { return _mm_sub_pd(a, b); }
  static reg mul(reg a, reg b) { return _mm_mul_pd(a, b); }
  static reg div(reg a, reg b) { return _mm_div_pd(a, b); }
  static reg max(reg r, reg m) { return _mm_max_pd(r, m); }
};

#include "deal_lane_kernel.h"

constexpr LaneKernel kSse2Kernel = lane_kernel_of<Sse2>();

bool cpu_has_avx2() {
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return has;
}

constexpr int kNotChosen = -1;
std::atomic<int> chosen_isa{kNotChosen};

LaneStep lane_step(const SkillStep& step) { return {step.sign, step.factor}; }

// multiply_entry(v, add) as a step.
LaneStep multiply_step(double add) {
  if (add > 0) return {1, add / 100 + 1};
  if (add < 0) return {-1, -add / 100 + 1};
  return {};
}

}  // namespace

const LaneKernel& sse2_lane_kernel() { return kSse2Kernel; }

LaneIsa best_lane_isa() { return cpu_has_avx2() ? LaneIsa::avx2 : LaneIsa::sse2; }

LaneIsa lane_isa() {
  const int chosen = chosen_isa.load(std::memory_order_relaxed);
  return chosen != kNotChosen ? static_cast<LaneIsa>(chosen) : best_lane_isa();
}

bool use_lane_isa(LaneIsa isa) {
  if (isa == LaneIsa::avx2 && !cpu_has_avx2()) return false;
  chosen_isa.store(static_cast<int>(isa), std::memory_order_relaxed);
  return true;
}

std::unique_ptr<DealLanes> DealLanes::make(const InternedTables& tables, LaneIsa isa) {
  if (isa == LaneIsa::scalar || tables.weapons.empty() || tables.neutral_row < 0) return nullptr;
  for (const WeaponInfo& weapon : tables.weapons) {
    if (weapon.row >= 0 && !tables.row_errors[weapon.row].empty()) return nullptr;
  }
  return std::make_unique<DealLanes>(tables, isa);
}

DealLanes::DealLanes(const InternedTables& tables, LaneIsa isa)
    : tables_(tables),
      isa_(isa),
      kernel_(isa == LaneIsa::avx2 ? avx2_lane_kernel() : sse2_lane_kernel()),
      lanes_(kernel_.lanes),
      weapons_(static_cast<int>(tables.weapons.size())) {
  groups_ = (weapons_ + lanes_ - 1) / lanes_;
  block_ = static_cast<std::size_t>(groups_) * deal_entry_count * static_cast<std::size_t>(lanes_);
  weapon_rows_.assign(static_cast<std::size_t>(groups_ * lanes_), tables.neutral_row);
  for (int j = 0; j < weapons_; ++j) {
    const int row = tables.weapons[static_cast<std::size_t>(j)].row;
    if (row >= 0) weapon_rows_[static_cast<std::size_t>(j)] = row;
  }
  // Integers below 2^40 in every row: any order of at most a few dozen
  // additions gives the exact sum, signed zeros included.
  for (int e = 0; e < deal_entry_count; ++e) {
    if (e == 11 || e == 30 || e == 31) continue;
    auto integral = [](double x) { return std::fabs(x) < 0x1p40 && x == std::floor(x); };
    bool exact = integral(tables.base[static_cast<std::size_t>(e)]);
    for (const DealVector& row : tables.rows) exact = exact && integral(row[static_cast<std::size_t>(e)]);
    (exact ? exact_entries_ : chained_entries_).push_back(e);
  }
  piece_sums_.assign(12, DealVector{});
  piece_sums_[0].fill(-0.0);  // adds nothing, not even a sign
  stacks_.resize(64);
  plans_.resize(1024);
  fixed_.resize(block_);
  vectors_.resize(block_);
  damage_.resize(static_cast<std::size_t>(groups_ * lanes_));
  const DealCoefficients& k = tables.coefficients;
  for (int i = 0; i < 6; ++i) coefficients_.job_lv[i] = k.job_lv[static_cast<std::size_t>(i)];
  for (int i = 0; i < 4; ++i) coefficients_.job_pas[i] = k.job_pas[static_cast<std::size_t>(i)];
  coefficients_.cool_on = k.cool_on;
  coefficients_.element_divisor = 1.05 + 0.0045 * k.ele_skill;
}

DealLanes::Stack& DealLanes::stack_for(std::span<const int> bonus_rows) {
  std::uint64_t hash = bonus_rows.size();
  for (int row : bonus_rows) hash = (hash ^ static_cast<std::uint64_t>(row)) * 0x9e3779b97f4a7c15ULL;
  Stack& stack = stacks_[(hash >> 32) % stacks_.size()];
  if (stack.bonus_count == static_cast<int>(bonus_rows.size()) &&
      std::equal(bonus_rows.begin(), bonus_rows.end(), stack.bonus_rows.begin())) {
    return stack;
  }
  stack.bonus_count = static_cast<int>(bonus_rows.size());
  std::copy(bonus_rows.begin(), bonus_rows.end(), stack.bonus_rows.begin());
  stack.depth = -1;
  if (stack.sums.empty()) stack.sums.resize(12 * block_);
  return stack;
}

// The sums before the first piece: the start vector plus the set-bonus rows (the
// skill-attack chain and the maxima as chains), then each lane's weapon row.
void DealLanes::start_stack(Stack& stack) const {
  DealVector start = tables_.base;
  double s = start[11];
  double a = start[30];
  double c = start[31];
  for (int i = 0; i < stack.bonus_count; ++i) {
    const DealVector& r = tables_.rows[static_cast<std::size_t>(stack.bonus_rows[static_cast<std::size_t>(i)])];
    for (int e = 0; e < deal_entry_count; ++e) start[e] += r[e];
    s = multiply_entry(s, r[11]);
    a = use_max_entry(a, r[30]);
    c = use_max_entry(c, r[31]);
  }
  double* x = stack.sums.data();
  for (std::size_t lane = 0; lane < weapon_rows_.size(); ++lane) {
    const int row = weapon_rows_[lane];
    const DealVector& w = tables_.rows[static_cast<std::size_t>(row)];
    double* out = x + (lane / lanes_) * deal_entry_count * lanes_ + lane % lanes_;
    for (int e = 0; e < deal_entry_count; ++e) out[e * lanes_] = start[e] + w[e];
    out[11 * lanes_] = apply_skill_step(s, tables_.skill_steps[static_cast<std::size_t>(row)]);
    out[30 * lanes_] = use_max_entry(a, w[30]);
    out[31 * lanes_] = use_max_entry(c, w[31]);
  }
}

const DealLanes::Plan& DealLanes::plan_for(const FixupConditions& conditions) {
  const std::size_t hash = std::hash<FixupConditions::WornBits>()(conditions.worn) * 31 +
                           std::hash<decltype(conditions.set)>()(conditions.set);
  Plan& plan = plans_[hash % plans_.size()];
  if (plan.plan && plan.conditions.worn == conditions.worn && plan.conditions.set == conditions.set &&
      plan.conditions.check_dayouhun_dark_resistance == conditions.check_dayouhun_dark_resistance &&
      plan.conditions.check_junshen_moving_speed == conditions.check_junshen_moving_speed) {
    return plan;
  }
  plan.conditions = conditions;
  if (plan.plan) {
    static_assert(std::is_trivially_destructible_v<FixupPlan>);
    std::construct_at(plan.plan.get(), conditions);  // in place: a plan is 4 KB
  } else {
    plan.plan = std::make_unique<FixupPlan>(conditions);
  }
  plan.fixups.clear();
  for (const FixupStep& step : plan.plan->steps()) {
    if (step.index >= 0) {
      plan.fixups.push_back({step.index, step.amount, {}});
    } else {
      plan.fixups.push_back({-1, 0.0, multiply_step(-step.amount)});
    }
  }
  return plan;
}

void DealLanes::score(const CodeId* ids, const std::array<int, 11>& piece_rows, std::span<const int> bonus_rows,
                      const FixupConditions& conditions) {
  Stack& stack = stack_for(bonus_rows);
  if (stack.depth < 0) {
    start_stack(stack);
    stack.depth = 0;
  }
  // Sums after `depth` pieces hold while the pieces before agree.
  int depth = 0;
  while (depth < stack.depth && stack.ids[static_cast<std::size_t>(depth)] == ids[depth]) ++depth;
  if (depth < 11) {
    std::array<const double*, 11> rows;
    std::array<LaneStep, 11> steps;
    for (int p = depth; p < 11; ++p) {
      const auto row = static_cast<std::size_t>(piece_rows[static_cast<std::size_t>(p)]);
      rows[static_cast<std::size_t>(p)] = tables_.rows[row].data();
      steps[static_cast<std::size_t>(p)] = lane_step(tables_.skill_steps[row]);
      stack.ids[static_cast<std::size_t>(p)] = ids[p];
    }
    kernel_.advance(stack.sums.data(), static_cast<long>(block_), depth, rows.data(), steps.data(),
                    chained_entries_.data(), static_cast<int>(chained_entries_.size()), groups_);
  }
  stack.depth = 11;
  // The exact entries' pieces' sums, shared by every list of set-bonus rows.
  int piece_depth = 0;
  while (piece_depth < piece_depth_ && piece_ids_[static_cast<std::size_t>(piece_depth)] == ids[piece_depth]) {
    ++piece_depth;
  }
  for (; piece_depth < 11; ++piece_depth) {
    const auto p = static_cast<std::size_t>(piece_depth);
    const DealVector& row = tables_.rows[static_cast<std::size_t>(piece_rows[p])];
    for (std::size_t e = 0; e < deal_entry_count; ++e) piece_sums_[p + 1][e] = piece_sums_[p][e] + row[e];
    piece_ids_[p] = ids[piece_depth];
  }
  piece_depth_ = 11;

  const Plan& plan = plan_for(conditions);
  kernel_.fix(sums_at(stack, 11), sums_at(stack, 0), piece_sums_[11].data(), exact_entries_.data(),
              static_cast<int>(exact_entries_.size()), fixed_.data(), plan.fixups.data(),
              static_cast<int>(plan.fixups.size()), groups_);
  if (plan.plan->has_value_rules()) {
    // Rules 29-35 branch on each vector's values: one weapon at a time.
    kernel_.unpack(fixed_.data(), vectors_.data(), groups_);
    for (int j = 0; j < weapons_; ++j) plan.plan->apply_value_rules(vectors_.data() + j * deal_entry_count);
    kernel_.pack(vectors_.data(), fixed_.data(), groups_);
  }
  kernel_.damage(fixed_.data(), damage_.data(), coefficients_, groups_);
}

void DealLanes::fixed_vector(int weapon, double* v) const {
  const double* in = fixed_.data() + (weapon / lanes_) * deal_entry_count * lanes_ + weapon % lanes_;
  for (int e = 0; e < deal_entry_count; ++e) v[e] = in[e * lanes_];
}

}  // namespace velk
