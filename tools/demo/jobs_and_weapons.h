// Demo jobs (sheet "lvl"), weapons (rows of "one" and "buf") and buffer skill
// rows (sheet "buflvl").
#pragma once

#include <vector>

#include "tools/demo/catalog.h"
#include "tools/demo/demo_random.h"

namespace velk::demo {

// Six damage dealers first, then the three buffers.
std::vector<DemoJob> make_jobs();

// About 40 weapons, codes "111001" upwards, named "<weapon type>-<name>";
// every type of every job gets at least one, the shared types two.
std::vector<CatalogRow> make_weapon_rows(const std::vector<DemoJob>& jobs, DemoRandom& random);

// One row per key of max_skill_level_map, rising with the level.
std::vector<SkillLevelRow> make_skill_rows();

}  // namespace velk::demo
