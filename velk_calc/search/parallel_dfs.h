// The combination search: depth first over the eleven search positions, with the
// shapeshifter, work-uniform and transfer variants, pruning on the set-bonus count,
// the hand-over of prefixes to the work queue at depth D (deeper for a subtree that
// can't be pruned and holds more than its share of the search; the item carries
// its depth) and the root flush of the heaps.
//
// Threads: one search state per thread; the only shared datum is `max_setopt`, read
// and written with single atomic loads and stores. Errors of the leaf operation or
// the producer propagate to the caller; the state is then not restored.
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "data_struct.h"
#include "options.h"

namespace velk {

// Most set-bonus steps that n free positions can still add (n = 0 ... 11).
inline constexpr std::array<int, slot_count + 1> max_inc_values = {0, 1, 2, 3, 4, 5,
                                                                   6, 7, 7, 7, 7, 7};

// Set-bonus count of a list of codes: steps per set index, not_set_list left out.
int calc_equip_value(std::span<const std::string> codes);

// 1 when god pieces are preferred and the combination holds one or one can still
// come (the first free position is at most last_god_slot); otherwise 0.
int get_god_value(bool selected_has_god, int remaining_start_index, bool prefer_god, int last_god_slot);

// Bound on the set-bonus count of any completion of the placed codes. `items` is
// not needed by the bound.
int upper_bound(const std::vector<CodeList>& items, std::span<const std::string> selected,
                bool selected_has_god, int remaining_start_index, bool prefer_god, int last_god_slot);

// Options of the speed setting.
struct SpeedFlags {
  bool dont_pruning = false;
  int set_perfect = 0;
  bool prefer_god = true;
};
SpeedFlags speed_flags(Speed speed);

// 8, or 7 when set_perfect is 1, god pieces are not preferred, or no candidate
// list holds a god piece.
int max_possiable_setopt(int set_perfect, bool prefer_god, int last_god_slot);

// Whether a call at position k flushes the heaps (D = start_parallel_computing_at_depth_n).
bool is_root_position(int depth_d, int k);

// Checks the per-slot lists, heaps and handles that a search of the state needs;
// throws std::invalid_argument. parallel_dfs checks unless the state brings its
// own search context.
void validate_search_state(const CalcStepData& state);

// Enumerates every completion of the state's combination from `current_index` on.
// On return the state is as on entry apart from `local_max_setop`, the heaps and the
// keys of `selected_set_2_equips_map` touched on the way.
// Throws std::invalid_argument when a per-slot list that the options need lacks
// its 11 elements.
void parallel_dfs(CalcStepData& state);

// Places one code at the current position, prunes, descends, hands over or scores,
// and undoes the placement.
void try_equip(CalcStepData& state, const std::string& code);

// Whether searches take the steps that skip work the literal rules do (on by
// default): the memory of searched subtrees and the step-cover test below the
// hand-over. Both keep every scored combination, its order and the writes of the
// best; they read the shared best less often, and the step-cover test counts no
// nodes in the subtrees it cuts. For tests that compare with the literal rules; a
// search reads it when it starts.
void use_search_shortcuts(bool on);
bool search_shortcuts_used();

}  // namespace velk
