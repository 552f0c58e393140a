// Candidates of each search position in flat form, with bit masks for the pruning
// loop of the search: which candidates are god pieces and, per set, which
// candidates belong to it. One such table per kind of candidate: owned pieces,
// copies by the shapeshifter, pieces of other accounts. Depends only on a
// calculation's interned tables, so a search context builds it once and every
// search of the calculation shares it.
//
// Immutable after build_candidate_masks(); read by one thread at a time together
// with its tables.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "equipment.h"
#include "interned_tables.h"
#include "step_cover.h"

namespace velk {

struct SlotCandidate {
  CodeId id = 0;
  std::uint16_t set_id = 0;
  bool god = false;
  bool counts_for_set = false;
};

inline constexpr int kCandidateMaskBits = 64;
// Positions per set in CandidateList::set_masks: 11, padded for whole-vector updates.
inline constexpr int kMaskStride = 12;

struct SlotCandidates {
  std::vector<SlotCandidate> candidates;
  std::int64_t all = 0;      // candidates placed when no god piece is in the combination
  std::int64_t non_god = 0;  // candidates placed when one is
  // Bit i stands for candidate i; used when the position has at most 64 candidates.
  bool masked = false;
  std::uint64_t all_mask = 0;
  std::uint64_t non_god_mask = 0;
  std::uint64_t god_mask = 0;
};

// One kind of candidate over the eleven positions.
struct CandidateList {
  std::array<SlotCandidates, slot_count> slots;
  // Per set and position: the bits of the position's candidates of that set
  // (sets that count only); kMaskStride entries per set.
  std::vector<std::uint64_t> set_masks;
  bool any_masked = false;  // some position is masked and not empty

  const std::uint64_t* of_set(int set_id) const {
    return &set_masks[static_cast<std::size_t>(set_id) * kMaskStride];
  }
};

inline constexpr int kCandidateKinds = 3;

struct CandidateMasks {
  CandidateList owned;
  CandidateList shapeshifter;  // not_select_items
  CandidateList transfer;      // other accounts, ascending code order
  // The set masks of the three lists interleaved, per set: position by position,
  // the owned, shapeshifter and transfer mask (11 x 3 entries), so that all masks of
  // a set from a position on are one contiguous range.
  std::vector<std::uint64_t> interleaved_set_masks;
  // Per set: the positions [begin, end) outside which all its masks are zero.
  std::vector<std::uint8_t> set_mask_begin;
  std::vector<std::uint8_t> set_mask_end;
  // Per set: one past the last position where a candidate of any kind (a work
  // uniform too) belongs to it and counts; 0 when none does. A piece placed at
  // position k whose set ends at or before k + 1 changes nothing that the
  // positions after k see but the running count.
  std::vector<std::uint8_t> set_reach_end;
  // Per set: the StepCover lanes of the positions where a candidate of any kind
  // belongs to it and counts.
  std::vector<std::uint64_t> set_cover_lanes;
  // Last position where a candidate of any kind is a god piece; -1 when none is.
  int last_god_position = -1;
};

CandidateMasks build_candidate_masks(const InternedTables& tables);

}  // namespace velk
