// Which search positions can still add a set-bonus step. A piece adds a step when
// its set already has a piece and the floor of 0.7 x count rises with it; such a
// set stays able to add one as long as its count runs through 1-2, 4-5 or 7-9.
// When every free position must add a step for a completion to reach the
// threshold, a position where no candidate belongs to such a set makes the whole
// subtree dead.
//
// StepCover keeps, per position, how many sets that can add a step with one more
// piece have a counting candidate there (any kind: owned, shapeshifter, transfer,
// work uniform), as one 4-bit lane per position: a combination holds at most 11
// sets, so a lane never overflows. Plain value type; one thread.
#pragma once

#include <cstdint>

#include "equipment.h"

namespace velk {

// One lane per position, 1 in the lanes of `positions` (bit j = position j).
constexpr std::uint64_t step_cover_lanes(std::uint16_t positions) {
  std::uint64_t lanes = 0;
  for (int j = 0; j < slot_count; ++j) {
    if ((positions >> j) & 1) lanes |= std::uint64_t{1} << (4 * j);
  }
  return lanes;
}

class StepCover {
 public:
  // A set with these lanes starts or stops being able to add a step.
  void add(std::uint64_t lanes) { counts_ += lanes; }
  void remove(std::uint64_t lanes) { counts_ -= lanes; }

  // Whether every position from `first` to 10 has a candidate of such a set, once
  // `added` lanes join and `removed` lanes leave.
  bool covers_from(int first, std::uint64_t added = 0, std::uint64_t removed = 0) const {
    const std::uint64_t counts = counts_ + added - removed;
    const std::uint64_t nonzero = (counts | counts >> 1 | counts >> 2 | counts >> 3) & kLowBits;
    const std::uint64_t wanted = kLowBits & (~std::uint64_t{0} << (4 * first));
    return (nonzero & wanted) == wanted;
  }

 private:
  static constexpr std::uint64_t kLowBits = step_cover_lanes(0x7ff);
  std::uint64_t counts_ = 0;
};

}  // namespace velk
