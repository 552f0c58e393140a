// Numbers of the demo pieces and set bonuses.
//
// Every set has a main and a secondary attribute. Pieces of the armour,
// accessory and special sets are modest alone and gain set bonuses at 2, 3 and
// 5 pieces; the loose-piece sets (24-35) and the special products (39, 40) are
// strong alone with weak or no bonuses; a god piece adds a large boost.
// Pieces and bonuses named by the damage-dealer requirement rules carry the
// values those rules withdraw (dark resistance, moving speed, set-bound
// special products), so the rules change the ranking.
#pragma once

#include <string>
#include <vector>

#include "tools/demo/catalog.h"
#include "tools/demo/demo_random.h"

namespace velk::demo {

// Row of one piece code (5 or 8 digits), name included.
CatalogRow make_piece_row(const std::string& code, DemoRandom& random);

// Set-bonus rows of one set: one cumulative row per reachable step, for a set
// worn with at most `slot_count` distinct slots. None for 139 and 140.
std::vector<CatalogRow> make_bonus_rows(const std::string& set_index, int slot_count, DemoRandom& random);

// The special bonus "1401" (pieces 21390340 / 31390540 with set 41).
CatalogRow make_special_bonus_row();

}  // namespace velk::demo
