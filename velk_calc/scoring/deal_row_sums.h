// The row sum of the damage-dealer scorer: a combination's vector is the start
// vector plus the weapon's row plus the eleven pieces' rows, entry by entry in
// that order, with the two maximum entries (30, 31) taken as chains of maxima.
//
// The sum runs on 128-bit lanes, or on 512-bit lanes where the processor has
// them; lane-wise additions round exactly like scalar ones, so both widths give
// the same bits. Pure functions; any thread.
#pragma once

#include <array>

#include "interned_tables.h"

namespace velk {

// The weapon's row (rows[0], set per weapon) and the pieces' rows in combination
// order, the tables' neutral row standing in for a missing one; the skill-attack
// steps among the pieces that change the value (filled by the scorer).
struct DealRows {
  static constexpr int kCount = slot_count + 1;
  std::array<const double*, kCount> rows;
  std::array<SkillStep, slot_count> skill_steps;
  int step_count = 0;
};

// out = (start + rows[0]) + rows[1] + ... over 32 entries; then out[30] and out[31]
// are the chains max(max(a, rows[0][30]), rows[1][30]) ... and the same from c.
// Rows and `start` are 16-byte aligned (vectors of DealVector are).
void sum_deal_rows(double* out, const double* start, const DealRows& rows, double a, double c);

// Whether the sum uses 512-bit additions: on by default where the processor has
// them, and only there. Tests switch it off to cover the 128-bit path. Applies
// from the next call, in every thread.
void use_wide_row_sums(bool on);

}  // namespace velk
