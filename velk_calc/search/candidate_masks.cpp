/*
 * The interned candidate lists are flattened into per-position arrays and bit masks, one list per
 * kind, and then summarised per set. build_candidate_masks fills the three lists first, because
 * the interleaved masks and their ranges are read back from them. Work uniforms are in no list;
 * they enter only the per-set positions and the last god position, which are computed straight
 * from the tables.
 */
#include "candidate_masks.h"

#include <algorithm>
#include <bit>

namespace velk {
namespace {

// Calls visit(id, k) for every candidate of every kind at every position.
template <class Visit>
void for_each_candidate(const InternedTables& tables, Visit visit) {
  for (int k = 0; k < slot_count; ++k) {
    for (const auto* ids :
         {&tables.items[k], &tables.not_select_items[k], &tables.transfer_items[k]}) {
      for (CodeId id : *ids) visit(id, k);
    }
    // A negative entry means that the position has no work uniform.
    if (tables.work_uniforms[k] >= 0) visit(static_cast<CodeId>(tables.work_uniforms[k]), k);
  }
}

SlotCandidates candidates_of(const InternedTables& tables, const std::vector<CodeId>& ids, int k,
                             std::vector<std::uint64_t>& set_masks) {
  SlotCandidates slot;
  // With more than 64 candidates the position is unmasked: every bit below is 0, so its masks stay
  // zero and only the counts and the candidate array describe it.
  slot.masked = ids.size() <= kCandidateMaskBits;
  for (CodeId id : ids) {
    const CodeInfo& info = tables.info(id);
    // Must be computed before the push, while the size still equals the index of this candidate:
    // the third one gets bit 2, value 4. The zero branch also avoids shifting by 64 or more, which
    // is undefined.
    const std::uint64_t bit = slot.masked ? std::uint64_t{1} << slot.candidates.size() : 0;
    slot.candidates.push_back(
        {id, static_cast<std::uint16_t>(info.set_id), info.god, info.counts_for_set});
    ++slot.all;
    slot.all_mask |= bit;
    if (info.god) {
      slot.god_mask |= bit;
    } else {
      ++slot.non_god;
      slot.non_god_mask |= bit;
    }
    // Set 2 at position 3 lands in element 2 * 12 + 3 = 27.
    if (info.counts_for_set)
      set_masks[static_cast<std::size_t>(info.set_id) * kMaskStride + k] |= bit;
  }
  return slot;
}

CandidateList list_of(const InternedTables& tables,
                      const std::array<std::vector<CodeId>, slot_count>& ids) {
  CandidateList list;
  // Sized before the loop, since candidates_of writes into it by index.
  list.set_masks.assign(tables.sets.size() * kMaskStride, 0);
  for (int k = 0; k < slot_count; ++k) {
    list.slots[k] = candidates_of(tables, ids[k], k, list.set_masks);
    // An empty position also counts as masked, hence the extra test for candidates.
    list.any_masked |= list.slots[k].masked && list.slots[k].all > 0;
  }
  return list;
}

// Per set: the positions where a candidate of any kind (a work uniform too)
// belongs to it and counts; unlike the masks, it covers positions with more than
// 64 candidates.
std::vector<std::uint16_t> set_positions(const InternedTables& tables) {
  std::vector<std::uint16_t> positions(tables.sets.size(), 0);
  auto reach = [&](CodeId id, int k) {
    const CodeInfo& info = tables.info(id);
    if (info.counts_for_set) positions[info.set_id] |= static_cast<std::uint16_t>(1u << k);
  };
  for_each_candidate(tables, reach);
  return positions;
}

int last_god_position(const InternedTables& tables) {
  int last = -1;
  for_each_candidate(tables, [&](CodeId id, int k) {
    if (tables.info(id).god) last = std::max(last, k);
  });
  return last;
}

}  // namespace

CandidateMasks build_candidate_masks(const InternedTables& tables) {
  CandidateMasks masks;
  masks.owned = list_of(tables, tables.items);
  masks.shapeshifter = list_of(tables, tables.not_select_items);
  masks.transfer = list_of(tables, tables.transfer_items);
  const std::array<const CandidateList*, kCandidateKinds> lists = {
      &masks.owned, &masks.shapeshifter, &masks.transfer};
  masks.interleaved_set_masks.reserve(tables.sets.size() * slot_count * kCandidateKinds);
  masks.set_mask_begin.assign(tables.sets.size(), 0);
  masks.set_mask_end.assign(tables.sets.size(), 0);
  for (std::size_t set_id = 0; set_id < tables.sets.size(); ++set_id) {
    // Starting values for a set without any mask bit: the final min(11, 0) turns them into the
    // empty range [0, 0). Masks at positions 2 and 5 give [2, 6).
    int begin = slot_count;
    int end = 0;
    for (int k = 0; k < slot_count; ++k) {
      for (const CandidateList* list : lists) {
        const std::uint64_t mask = list->of_set(static_cast<int>(set_id))[k];
        // The push order fixes the layout: the transfer mask (list 2) of set 1 at position 2 is
        // element 33 + 2 * 3 + 2 = 41.
        masks.interleaved_set_masks.push_back(mask);
        if (mask != 0) {
          begin = std::min(begin, k);
          end = k + 1;
        }
      }
    }
    masks.set_mask_begin[set_id] = static_cast<std::uint8_t>(std::min(begin, end));
    masks.set_mask_end[set_id] = static_cast<std::uint8_t>(end);
  }
  const std::vector<std::uint16_t> positions = set_positions(tables);
  masks.set_reach_end.reserve(positions.size());
  masks.set_cover_lanes.reserve(positions.size());
  for (std::uint16_t set_positions : positions) {
    // The bit width is one past the highest set bit: positions 0 and 4 give binary 10001 and thus
    // 5, and no position gives 0.
    masks.set_reach_end.push_back(static_cast<std::uint8_t>(std::bit_width(set_positions)));
    masks.set_cover_lanes.push_back(step_cover_lanes(set_positions));
  }
  masks.last_god_position = last_god_position(tables);
  return masks;
}

}  // namespace velk
