// Everything the demo game data holds: pieces, weapons, sets, set bonuses,
// jobs and buffer skill rows, with invented names and plausible numbers.
// Built deterministically from a seed.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/demo/grid_codes.h"

namespace velk::demo {

using DealRow = std::array<double, 32>;  // damage-dealer layout
using BufRow = std::array<double, 28>;   // buffer layout

// One code with its rows of sheets "one" and "buf".
struct CatalogRow {
  std::string code;
  std::string name;
  DealRow deal{};
  BufRow buf{};
  double cooldown = 0;     // column Z; column Y holds it at a ratio of 100 %
  bool save_flag = false;  // column AW
};

struct DemoJob {
  std::string name;
  std::string weapon_types;  // separated by "|"
  int ele_skill = 0;
  std::array<double, 4> passives{};    // transfer, first, second, third awakening
  std::array<double, 6> active_20s{};  // level groups 1-45, 50, 60-80, 85, 95, 100
  std::array<double, 6> active_60s{};
  bool buffer = false;
};

struct SkillLevelRow {
  std::string name;
  std::vector<double> values;  // values[k] is the value at level k + 1
};

struct Catalog {
  GridCodes grid;
  std::vector<CatalogRow> pieces;   // grid pieces in building order, then sets 36-38
  std::vector<CatalogRow> weapons;
  std::vector<CatalogRow> sets;     // set indexes (names only)
  std::vector<CatalogRow> bonuses;  // set-bonus codes, "1401" included
  std::vector<DemoJob> jobs;        // damage dealers first, then the three buffers
  std::vector<SkillLevelRow> skill_rows;

  // Rows of sheet "one" in sheet order: pieces, weapons, sets, bonuses.
  std::vector<const CatalogRow*> sheet_rows() const;
  const CatalogRow* find(const std::string& code) const;
};

inline constexpr std::uint64_t kDemoSeed = 20200730;

Catalog build_catalog(std::uint64_t seed = kDemoSeed);

}  // namespace velk::demo
