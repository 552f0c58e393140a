// How far a search has come, estimated from a prefix it hands over: the
// prefix's pieces (positions 0 .. current_index - 1 of `selected_combination`)
// read as the digits of a mixed-radix number over the candidate lists, in the
// search's own order. Every subtree counts as equally large, so this is an
// estimate for a progress display, not a count.
#pragma once

#include "data_struct.h"

namespace velk {

// The share of the search space, in [0, 1], that lies before the prefix's
// subtree or inside it: what the search has handed over once it hands this
// prefix over. A code that is not in its position's list (a shapeshifter, a
// transferred piece) counts as the list's first; an empty list as one choice.
double search_share_through(const CalcStepData& prefix);

}  // namespace velk
