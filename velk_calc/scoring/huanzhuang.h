// Bless outfit switching: for one combination of the buffer search, the switch
// outfits worth rating for the bless (pieces replaced just before casting it).
//
// Two modes by `huan_zhuang.max_replaced_count`: 1 proposes single-piece
// switches that move one set-bonus step from one set to another; any other
// value runs a depth-first search over every set of up to that many positions,
// pruned like the combination search and sharing its best set-bonus count.
//
// Where several orders are possible, codes are taken in ascending order of their
// text, so the proposals never depend on hash order.
//
// Threads: works on one search state in the calling thread; the only shared datum
// is `max_setopt` (single atomic loads and stores). Errors: std::invalid_argument
// for a malformed state (lists without 11 elements, a code whose set code is not
// two digits, a missing `max_setopt` when pruning is on).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "data_struct.h"

namespace velk {

struct BlessHuanZhuang {
  CodeList equips;                     // the eleven codes of the bless outfit, search order
  CodeList huanzhuang_equips;          // codes switched in, in placing order
  std::optional<std::string> baibianguai;  // copied by the shapeshifter for this outfit
  CodeList upgrade_work_uniforms;      // work uniforms this outfit adds without owning them
  CodeList transfered;                 // pieces of other accounts this outfit uses

  bool operator==(const BlessHuanZhuang&) const = default;
};

struct BlessHuanZhuangStep {
  int current_index = 0;  // replaced positions already filled
  bool has_god = false;   // no god piece may be switched in any more
};

// The switch outfits of the state's complete combination, possibly none.
// May raise the shared `max_setopt` and the state's `local_max_setop`.
std::vector<BlessHuanZhuang> get_bless_huanzhuang_equips_list(CalcStepData& state);

// Every set of positions 0 .. count-1 with 1 to max_size members, by ascending
// size and lexicographically within a size; none for max_size <= 0.
std::vector<std::vector<int>> subset(int count, int max_size);

// A copy of `list` with position `position` replaced by `code`.
CodeList list_replace(const CodeList& list, std::size_t position, const std::string& code);

// Whether the code has a buffer row.
bool is_valid_buf_equips(const CalcData& data, const std::string& code);

// Set code -> owned candidates of that set, from the per-slot candidate lists.
SetCodeMap build_owned_set_2_equips_map(const std::vector<CodeList>& items);

}  // namespace velk
