#include "deal_lanes.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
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
  static reg first_lanes(const reg* r) { return _mm_unpacklo_pd(r[0], r[1]); }
  static reg lane(reg r, int i) { return i == 0 ? _mm_unpacklo_pd(r, r) : _mm_unpackhi_pd(r, r); }
  static bool same(reg a, reg b) {
    return _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_castpd_si128(a), _mm_castpd_si128(b))) == 0xFFFF;
  }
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

// Integers below 2^40: any order of at most a few thousand additions of them
// gives the exact sum, signed zeros included.
bool integral(double x) { return std::fabs(x) < 0x1p40 && x == std::floor(x); }

LaneStep lane_step(const SkillStep& step) { return {step.sign, step.factor}; }

// multiply_entry(v, add) as a step.
LaneStep multiply_step(double add) {
  if (add > 0) return {1, add / 100 + 1};
  if (add < 0) return {-1, -add / 100 + 1};
  return {};
}

bool same_bits(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

// The factors x / 100 whose entries the weapons' rows (skill steps included:
// they follow entry 11) don't tell apart: the lanes of a leaf then hold the
// same bits there, as long as no rule branches on a lane's values.
unsigned uniform_factors(const InternedTables& tables, const std::vector<int>& weapon_rows, int weapons) {
  const auto uniform_entry = [&](int e) {
    const int first = weapon_rows[0];
    for (int j = 1; j < weapons; ++j) {
      const int row = weapon_rows[static_cast<std::size_t>(j)];
      if (!same_bits(tables.rows[static_cast<std::size_t>(row)][e], tables.rows[static_cast<std::size_t>(first)][e])) return false;
    }
    return true;
  };
  const auto all_uniform = [&](std::initializer_list<int> entries) {
    return std::all_of(entries.begin(), entries.end(), uniform_entry);
  };
  const std::array<bool, kLaneOver100Count> uniform{
      all_uniform({30, 2}),  all_uniform({31, 3}),  all_uniform({4, 5, 9}),
      all_uniform({6}),      all_uniform({7}),      all_uniform({8}),
      all_uniform({10}),     all_uniform({11}),     all_uniform({12}),
      all_uniform({21, 22, 23, 24, 25, 26, 27}),   all_uniform({20})};
  unsigned bits = 0;
  for (int f = 0; f < kLaneOver100Count; ++f) bits |= uniform[static_cast<std::size_t>(f)] ? 1u << f : 0u;
  return bits;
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
      weapons_(static_cast<int>(tables.weapons.size())),
      facts_(tables) {
  groups_ = (weapons_ + lanes_ - 1) / lanes_;
  block_ = static_cast<std::size_t>(groups_) * deal_entry_count * static_cast<std::size_t>(lanes_);
  weapon_rows_.assign(static_cast<std::size_t>(groups_ * lanes_), tables.neutral_row);
  for (int j = 0; j < weapons_; ++j) {
    const int row = tables.weapons[static_cast<std::size_t>(j)].row;
    if (row >= 0) weapon_rows_[static_cast<std::size_t>(j)] = row;
  }
  // Entries that are integers in every row and the start vector sum exactly.
  for (int e = 0; e < deal_entry_count; ++e) {
    bool exact = e != 11 && e != 30 && e != 31 && integral(tables.base[static_cast<std::size_t>(e)]);
    for (const DealVector& row : tables.rows) exact = exact && integral(row[static_cast<std::size_t>(e)]);
    exact_[static_cast<std::size_t>(e)] = exact;
    if (exact) exact_entries_.push_back(e);
    if (!exact && e != 11 && e != 30 && e != 31) chained_entries_.push_back(e);
  }
  uniform_factors_ = uniform_factors(tables, weapon_rows_, weapons_);
  piece_sums_.assign(11, DealVector{});
  piece_sums_[0].fill(-0.0);  // adds nothing, not even a sign
  stacks_.resize(kStacks);
  plans_.resize(kFirstPlanSlots);
  plan_keys_.resize(kFirstPlanSlots);
  fixed_.resize(kMaxLeaves * block_);
  damage_memos_.resize(static_cast<std::size_t>(groups_));
  damage_.resize(static_cast<std::size_t>(kMaxLeaves * groups_ * lanes_));
  const DealCoefficients& k = tables.coefficients;
  for (int i = 0; i < 6; ++i) coefficients_.job_lv[i] = k.job_lv[static_cast<std::size_t>(i)];
  for (int i = 0; i < 4; ++i) coefficients_.job_pas[i] = k.job_pas[static_cast<std::size_t>(i)];
  coefficients_.cool_on = k.cool_on;
  coefficients_.element_divisor = 1.05 + 0.0045 * k.ele_skill;
}

bool DealLanes::same_bonus_rows(const Stack& stack, std::span<const int> bonus_rows) {
  if (stack.bonus_count != static_cast<int>(bonus_rows.size())) return false;
  std::size_t same = 0;  // a short loop: cheaper than a call to compare memory
  while (same < bonus_rows.size() && bonus_rows[same] == stack.bonus_rows[same]) ++same;
  return same == bonus_rows.size();
}

DealLanes::Stack& DealLanes::stack_for(std::span<const int> bonus_rows) {
  std::uint64_t hash = bonus_rows.size();
  for (int row : bonus_rows) hash = (hash ^ static_cast<std::uint64_t>(row)) * 0x9e3779b97f4a7c15ULL;
  Stack& stack = stacks_[(hash >> 32) & (kStacks - 1)];
  if (same_bonus_rows(stack, bonus_rows)) return stack;
  stack.bonus_count = static_cast<int>(bonus_rows.size());
  std::copy(bonus_rows.begin(), bonus_rows.end(), stack.bonus_rows.begin());
  stack.depth = -1;
  if (stack.sums.empty()) stack.sums.resize(11 * block_);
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
  double* after_ten = x + (slot_count - 1) * block_;
  for (std::size_t lane = 0; lane < weapon_rows_.size(); ++lane) {
    const int row = weapon_rows_[lane];
    const DealVector& w = tables_.rows[static_cast<std::size_t>(row)];
    const std::size_t at = (lane / lanes_) * deal_entry_count * lanes_ + lane % lanes_;
    double* out = x + at;
    for (int e = 0; e < deal_entry_count; ++e) out[e * lanes_] = start[e] + w[e];
    out[11 * lanes_] = apply_skill_step(s, tables_.skill_steps[static_cast<std::size_t>(row)]);
    out[30 * lanes_] = use_max_entry(a, w[30]);
    out[31 * lanes_] = use_max_entry(c, w[31]);
    // The pieces don't add to the exact entries here: the fix-up kernel reads their start after ten pieces.
    for (int e : exact_entries_) after_ten[at + e * lanes_] = out[e * lanes_];
  }
}

// Open addressing with linear probing: kept plans stay until the table is full
// (a search meets a few hundred conditions), then it starts over.
// A small table of the plans met last, in front of the whole one.
const DealLanes::Plan& DealLanes::plan_for(const ConditionKey& key) {
  RecentPlan& recent = recent_plans_[key.quick_hash() & (kRecentPlans - 1)];
  if (recent.table == plan_table_ && recent.key == key) return plans_[recent.slot];
  const Plan& plan = find_plan(key);
  recent = {key, plan_table_, static_cast<std::size_t>(&plan - plans_.data())};
  return plan;
}

const DealLanes::Plan& DealLanes::find_plan(const ConditionKey& key) {
  const std::size_t mask = plans_.size() - 1;
  std::size_t slot = key.hash() & mask;
  for (; plan_keys_[slot].used; slot = (slot + 1) & mask) {
    if (plan_keys_[slot].key == key) return plans_[slot];
  }
  if (2 * (plan_count_ + 1) > plans_.size()) {
    grow_plans();
    return find_plan(key);
  }
  ++plan_count_;
  plan_keys_[slot] = {key, true};
  make_plan(plans_[slot], key);
  return plans_[slot];
}

// Each entry's steps in their order; entry 11's with the withdrawals.
void DealLanes::make_plan(Plan& plan, const ConditionKey& key) const {
  const FixupPlan fixups(key.conditions(tables_));
  const std::span<const FixupStep> steps = fixups.steps();
  plan.key = key;
  plan.value_rules = fixups.value_rules();
  plan.entries.clear();
  plan.begin.clear();
  plan.amounts.clear();
  plan.skill.clear();
  plan.folded.fill(-0.0);  // adds nothing, not even a sign
  // An exact entry whose steps are all whole amounts folds them.
  std::array<int, deal_entry_count> count{};
  std::array<bool, deal_entry_count> folds = exact_;
  for (const FixupStep& step : steps) {
    if (step.index < 0) continue;
    ++count[static_cast<std::size_t>(step.index)];
    folds[static_cast<std::size_t>(step.index)] = folds[static_cast<std::size_t>(step.index)] && integral(step.amount);
  }
  std::array<int, deal_entry_count> next{};  // where an entry's next amount goes
  for (int e = 0; e < deal_entry_count; ++e) {
    const auto i = static_cast<std::size_t>(e);
    if (e == 11 || folds[i] || count[i] == 0) continue;
    plan.entries.push_back(e);
    plan.begin.push_back(static_cast<int>(plan.amounts.size()));
    next[i] = static_cast<int>(plan.amounts.size());
    plan.amounts.resize(plan.amounts.size() + static_cast<std::size_t>(count[i]));
  }
  plan.begin.push_back(static_cast<int>(plan.amounts.size()));
  for (const FixupStep& step : steps) {
    if (step.index == FixupStep::kWithdrawSkillAttack) {
      plan.skill.push_back({true, 0.0, multiply_step(-step.amount)});
    } else if (step.index == 11) {
      plan.skill.push_back({false, step.amount, {}});
    } else if (const auto i = static_cast<std::size_t>(step.index); folds[i]) {
      plan.folded[i] += step.amount;
    } else {
      plan.amounts[static_cast<std::size_t>(next[i]++)] = step.amount;
    }
  }
  plan.program = {plan.entries.data(), static_cast<int>(plan.entries.size()), plan.begin.data(), plan.amounts.data(),
                  plan.skill.data(), static_cast<int>(plan.skill.size())};
}

void DealLanes::grow_plans() {
  ++plan_table_;
  std::vector<Plan> old(plans_.size() < kMaxPlanSlots ? 2 * plans_.size() : kFirstPlanSlots);
  std::swap(old, plans_);
  std::vector<PlanKey> old_keys(plans_.size());
  std::swap(old_keys, plan_keys_);
  plan_count_ = 0;
  if (plans_.size() == kFirstPlanSlots) {  // full: start over once the leaves being scored are done
    retired_plans_ = std::move(old);
    return;
  }
  const std::size_t mask = plans_.size() - 1;
  for (std::size_t from = 0; from < old.size(); ++from) {
    if (!old_keys[from].used) continue;
    const ConditionKey& key = old_keys[from].key;
    std::size_t slot = key.hash() & mask;
    while (plan_keys_[slot].used) slot = (slot + 1) & mask;
    plan_keys_[slot] = {key, true};
    plans_[slot] = std::move(old[from]);
    ++plan_count_;
  }
}

// Sums after `depth` pieces hold while the pieces before agree.
void DealLanes::advance_stack(Stack& stack, const InternedCombination& combination, const LeafFacts& facts) {
  constexpr int kPrefix = slot_count - 1;
  if (stack.depth < 0) {
    start_stack(stack);
    stack.depth = 0;
  }
  int depth = 0;
  while (depth < stack.depth && stack.ids[static_cast<std::size_t>(depth)] == combination.at(depth)) ++depth;
  if (depth == kPrefix) return;
  std::array<const double*, kPrefix> rows;
  std::array<LaneStep, kPrefix> steps;
  for (int p = depth; p < kPrefix; ++p) {
    const auto row = static_cast<std::size_t>(facts.piece_rows[static_cast<std::size_t>(p)]);
    rows[static_cast<std::size_t>(p)] = tables_.rows[row].data();
    steps[static_cast<std::size_t>(p)] = lane_step(tables_.skill_steps[row]);
    stack.ids[static_cast<std::size_t>(p)] = combination.at(p);
  }
  kernel_.advance(stack.sums.data(), static_cast<long>(block_), depth, kPrefix, rows.data(), steps.data(),
                  chained_entries_.data(), static_cast<int>(chained_entries_.size()), groups_);
  stack.depth = kPrefix;
}

// The exact entries' sums of the first ten pieces, shared by every list of set-bonus rows.
void DealLanes::advance_piece_sums(const InternedCombination& combination, const LeafFacts& facts) {
  constexpr int kPrefix = slot_count - 1;
  int depth = 0;
  while (depth < piece_depth_ && piece_ids_[static_cast<std::size_t>(depth)] == combination.at(depth)) ++depth;
  for (; depth < kPrefix; ++depth) {
    const auto p = static_cast<std::size_t>(depth);
    const DealVector& row = tables_.rows[static_cast<std::size_t>(facts.piece_rows[p])];
    for (std::size_t e = 0; e < deal_entry_count; ++e) piece_sums_[p + 1][e] = piece_sums_[p][e] + row[e];
    piece_ids_[p] = combination.at(depth);
  }
  piece_depth_ = kPrefix;
}

void DealLanes::score(const InternedCombination& combination, std::span<const CodeId> last) {
  constexpr int kLast = slot_count - 1;
  if (last.size() > static_cast<std::size_t>(kMaxLeaves)) throw std::invalid_argument("too many leaves at once");
  retired_plans_.clear();
  // Most leaves of a parent share the set-bonus rows and the conditions of the
  // leaf before them: its stack and plan are taken without a look-up.
  Stack* stack_in_use = nullptr;
  const Plan* plan_in_use = nullptr;
  facts_.set_prefix(combination);
  for (std::size_t leaf = 0; leaf < last.size(); ++leaf) {
    const LeafFacts& facts = facts_.with_last(last[leaf]);
    const std::span<const int> bonus_rows{facts.bonus_rows.data(), static_cast<std::size_t>(facts.bonus_count)};
    if (stack_in_use == nullptr || !same_bonus_rows(*stack_in_use, bonus_rows)) {
      stack_in_use = &stack_for(bonus_rows);
      advance_stack(*stack_in_use, combination, facts);
    }
    Stack& stack = *stack_in_use;
    if (leaf == 0) {  // the leaves share their first ten pieces
      advance_piece_sums(combination, facts);
      for (std::size_t e = 0; e < deal_entry_count; ++e) exact_piece_sums_[e] = exact_[e] ? piece_sums_[kLast][e] : -0.0;
    }
    if (plan_in_use == nullptr || !(plan_in_use->key == facts.key)) plan_in_use = &plan_for(facts.key);
    const Plan& plan = *plan_in_use;
    const auto last_row = static_cast<std::size_t>(facts.piece_rows[kLast]);
    const DealVector& row = tables_.rows[last_row];
    // Integers on the exact entries, so in any order; -0.0 on the others adds nothing.
    for (std::size_t e = 0; e < deal_entry_count; ++e) leaf_adds_[e] = row[e] + exact_piece_sums_[e] + plan.folded[e];
    kernel_.fix(sums_at(stack, kLast), leaf_adds_.data(), row[30], row[31], lane_step(tables_.skill_steps[last_row]),
                fixed_.data() + leaf * block_, plan.program, groups_);
    programs_[leaf] = plan.program;
    keys_[leaf] = plan.key;
    value_rules_[leaf] = plan.value_rules;
  }
  const int leaves = static_cast<int>(last.size());
  kernel_.skill(fixed_.data(), static_cast<long>(block_), programs_.data(), leaves, groups_);
  const bool value_rules = std::any_of(value_rules_.begin(), value_rules_.begin() + leaves,
                                       [](const ValueRules& rules) { return rules.any(); });
  if (value_rules) apply_value_rules(leaves);
  kernel_.damage(fixed_.data(), damage_.data(), coefficients_, groups_ * leaves, damage_memos_.data(), groups_,
                 value_rules ? 0u : uniform_factors_);
}

// Rules 29-35 branch on each vector's values: one weapon at a time, on its lane.
// Where a lane's inputs and conditions are those of the last run, its steps are
// taken again without the branches.
void DealLanes::apply_value_rules(int leaves) {
  for (int leaf = 0; leaf < leaves; ++leaf) {
    const ValueRules& rules = value_rules_[static_cast<std::size_t>(leaf)];
    if (!rules.any()) continue;
    const ConditionKey& key = keys_[static_cast<std::size_t>(leaf)];
    for (int j = 0; j < weapons_; ++j) {
      double* v = fixed_.data() + lane_offset(leaf, j);
      if (trace_key_ == key && trace_.matches(v, lanes_)) {
        trace_.replay(v, lanes_);
      } else {
        rules.apply(v, lanes_, trace_);
        trace_key_ = key;
      }
    }
  }
}

std::size_t DealLanes::lane_offset(int leaf, int weapon) const {
  return static_cast<std::size_t>(leaf) * block_ +
         static_cast<std::size_t>((weapon / lanes_) * deal_entry_count * lanes_ + weapon % lanes_);
}

void DealLanes::fixed_vector(int leaf, int weapon, double* v) const {
  const double* in = fixed_.data() + lane_offset(leaf, weapon);
  for (int e = 0; e < deal_entry_count; ++e) v[e] = in[e * lanes_];
}

}  // namespace velk
