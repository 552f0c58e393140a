// The variant fields of a combination being built, as interned code ids.
#pragma once

#include <array>

#include "interned_tables.h"

namespace velk {

// In the order they were added: the piece the shapeshifter copies (-1: none),
// the upgraded work uniforms and the transferred pieces. At most one of each per
// position.
struct InternedVariants {
  int baibianguai = -1;
  std::array<CodeId, slot_count> uniforms{};
  int uniform_count = 0;
  std::array<CodeId, slot_count> transfers{};
  int transfer_count = 0;
};

}  // namespace velk
