/*
 * Turns the candidate ids of each slot into bit masks, so that questions such as "which candidates
 * of this slot belong to set s" become a single look-up. candidates_of fills one slot and its
 * column of the set masks, list_of does so for eleven slots, and build_candidate_masks repeats it
 * for three kinds of candidates before interleaving their set masks.
 */
#include "velk_calc/candidate_masks.h"

namespace velk {
namespace {

SlotCandidates candidates_of(const InternedTables& tables, const std::vector<CodeId>& ids, int k,
                             std::vector<std::uint64_t>& set_masks) {
  SlotCandidates slot;
  // A slot with too many candidates for a mask keeps right counts but has all its masks zero, so
  // readers must test `masked` first.
  slot.masked = ids.size() <= kCandidateMaskBits;
  for (CodeId id : ids) {
    const CodeInfo& info = tables.info(id);
    // The size is read before the push, so the bit number equals the candidate's index: the third
    // candidate gets 1 << 2 = 4.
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
    if (info.counts_for_set)
      set_masks[static_cast<std::size_t>(info.set_id) * kMaskStride + k] |= bit;
  }
  return slot;
}

CandidateList list_of(const InternedTables& tables,
                      const std::array<std::vector<CodeId>, 11>& ids) {
  CandidateList list;
  list.set_masks.assign(tables.sets.size() * kMaskStride, 0);
  for (int k = 0; k < 11; ++k) {
    list.slots[k] = candidates_of(tables, ids[k], k, list.set_masks);
    list.any_masked |= list.slots[k].masked && list.slots[k].all > 0;
  }
  return list;
}

}  // namespace

CandidateMasks build_candidate_masks(const InternedTables& tables) {
  CandidateMasks masks{list_of(tables, tables.items),
                       list_of(tables, tables.not_select_items),
                       list_of(tables, tables.transfer_items),
                       {}};
  const std::array<const CandidateList*, kCandidateKinds> lists = {
      &masks.owned, &masks.shapeshifter, &masks.transfer};
  // Order is set, slot, kind: the mask of set s, slot k, kind n lies at (s * 11 + k) *
  // kCandidateKinds + n.
  masks.interleaved_set_masks.reserve(tables.sets.size() * 11 * kCandidateKinds);
  for (std::size_t set_id = 0; set_id < tables.sets.size(); ++set_id) {
    for (int k = 0; k < 11; ++k) {
      for (const CandidateList* list : lists) {
        masks.interleaved_set_masks.push_back(list->of_set(static_cast<int>(set_id))[k]);
      }
    }
  }
  return masks;
}

}  // namespace velk
