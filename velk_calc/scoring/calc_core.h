// Damage-dealer scoring: the sum of the rows of a combination, the requirement
// fix-ups, the damage formula and the hand-over of results to the top-N heaps.
//
// All arithmetic follows the written order of additions and multiplications, so
// scores are reproducible to the last bit. process_deal runs in the thread that runs
// the search branch; it throws GameDataError when a row it sums holds a cell that
// is not a number, and std::invalid_argument for a malformed state.
#pragma once

#include "data_struct.h"
#include "interned_tables.h"

#include <span>
#include <string>

namespace velk {

class SearchContext;

// B = v[4] + v[5] x (v[9] x 0.0045 + 1.05).
double real_additional_damage(const double* v);

// The damage multiplier of a fixed-up damage-dealer vector, left to right.
double deal_damage(const double* v, const DealCoefficients& coefficients);

// Applies the requirement fix-ups to `v` (32 entries) for the eleven worn codes and
// the active set-bonus codes, with the switches of `config.misc`.
void fix_base_array_for_equip_or_set_requirement(BaseArray& v, std::span<const std::string> equips,
                                                 std::span<const std::string> set_on,
                                                 const Config& config);

// Scores the state's current combination with every selected weapon and offers
// each result to the first heap, with the batch hand-over to its queue.
void process_deal(CalcStepData& state);

// process_deal on the interned combination of a running search.
void score_deal_combination(SearchContext& context, CalcStepData& state);

// score_deal_combination on each completion of the interned combination's first
// ten pieces with one of `last` (count of them) at the last position, in turn.
void score_deal_leaves(SearchContext& context, CalcStepData& state, const CodeId* last, int count);

// Makes process_deal the state's leaf operation, with its context form for the search.
void use_deal_scoring(CalcStepData& state);

}  // namespace velk
