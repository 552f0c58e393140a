// Plain data shared by the lane scorer (deal_lanes.h) and its per-instruction-set
// kernels (deal_lane_kernel.h). Includes nothing, so that a kernel's translation
// unit, built for a wider instruction set, holds no inline code of other headers.
#pragma once

namespace velk {

// A skill-attack step: +1 multiplies by `factor`, -1 divides by it, 0 keeps the value.
struct LaneStep {
  int sign = 0;
  double factor = 1.0;
};

// One fix-up step of rules 1-28 on the skill-attack entry (11): += amount, or
// (withdraws) the withdrawal written as its step.
struct LaneFixup {
  bool withdraws = false;
  double amount = 0.0;
  LaneStep step;
};

// The fix-up steps of rules 1-28 that the lanes run after the sums (a step
// changes one entry only, so entries may go in any order): the listed entry
// entries[i] adds amounts[begin[i]] ... amounts[begin[i + 1] - 1]; entry 11 runs
// `skill`. The other steps are folded into the exact entries' sums.
struct LaneFixProgram {
  const int* entries;
  int entry_count;
  const int* begin;  // entry_count + 1 offsets
  const double* amounts;
  const LaneFixup* skill;
  int skill_count;
};

// The damage formula's job numbers as doubles; element_divisor = 1.05 + 0.0045 x ele_skill.
struct LaneCoefficients {
  double job_lv[6];
  double job_pas[4];
  double cool_on;
  double element_divisor;
};

// The damage formula's factors x / 100, in its order; the bits of LaneKernel::damage's `uniform`.
enum LaneOver100 {
  kOver100Attack,      // entries 30 + 2
  kOver100Crit,        // 31 + 3
  kOver100Additional,  // 4 + 5 x element (9)
  kOver100Entry6,
  kOver100Entry7,
  kOver100Entry8,
  kOver100Entry10,
  kOver100Entry11,
  kOver100Entry12,
  kOver100Active,  // 21 + 22..27 x job levels
  kOver100Cool,    // cool_on x 20
  kLaneOver100Count
};

// Factors of the damage formula that depend on a few entries, kept for one
// group of lanes with the bits of those entries (lane_damage): the level
// factor, stats, the passive product.
struct LaneDamageMemo {
  static constexpr int kFactors = 3;
  static constexpr int kMaxLanes = 4;
  static constexpr int kMaxEntries = 4;
  double entries[kFactors][kMaxEntries][kMaxLanes];
  double value[kFactors][kMaxLanes];
  bool valid[kFactors] = {};
};

// The kernels of one instruction set: `lanes` weapons per group (see deal_lane_kernel.h).
struct LaneKernel {
  int lanes;
  void (*advance)(double* sums, long block, int first, int end, const double* const* rows, const LaneStep* steps,
                  const int* entries, int entry_count, int groups);
  void (*fix)(const double* x, const double* add, double last_30, double last_31, LaneStep last_step, double* v,
              const LaneFixProgram& program, int groups);
  void (*skill)(double* v, long block, const LaneFixProgram* programs, int leaves, int groups);
  void (*damage)(const double* v, double* damage, const LaneCoefficients& k, int groups, LaneDamageMemo* memos,
                 int memo_groups, unsigned uniform);
};

// Defined where the instruction set is compiled in; call the AVX2 one only where
// the processor has AVX2.
const LaneKernel& sse2_lane_kernel();
const LaneKernel& avx2_lane_kernel();

}  // namespace velk
