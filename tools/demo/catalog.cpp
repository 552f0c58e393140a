/*
 * Fills a catalog from one seeded generator. The generator is handed on from pieces to weapons to
 * bonuses, so an extra draw or a changed order shifts the numbers drawn after it. Jobs are made
 * before weapons because the weapon rows are built from them. Sets and their bonuses come last
 * because they are derived from the slots that the finished pieces cover.
 */
#include "tools/demo/catalog.h"

#include <fmt/format.h>

#include <map>
#include <set>

#include "tools/demo/jobs_and_weapons.h"
#include "tools/demo/names.h"
#include "tools/demo/piece_stats.h"
#include "equipment.h"

namespace velk::demo {

namespace {

// Legend armour (36) and "普雷" accessories and special equipment (37, 38):
// no block of their own, added to the candidates by rule.
std::vector<std::string> rule_only_pieces() {
  std::vector<std::string> codes;
  for (auto slot : {"11", "12", "13", "14", "15"}) codes.push_back(fmt::format("{}360", slot));
  for (auto slot : {"21", "22", "23"}) codes.push_back(fmt::format("{}370", slot));
  for (auto slot : {"31", "32", "33"}) codes.push_back(fmt::format("{}380", slot));
  return codes;
}

// Distinct slots per set index over all pieces.
std::map<std::string, std::set<std::string>> slots_per_set(const std::vector<CatalogRow>& pieces) {
  // The leading "1" turns a set name such as "36" into the index "136"; build_catalog removes it
  // again with substr(1) to look up the name.
  std::map<std::string, std::set<std::string>> slots;
  for (const auto& piece : pieces) slots["1" + get_set_name(piece.code)].insert(get_slot_index(piece.code));
  return slots;
}

}  // namespace

std::vector<const CatalogRow*> Catalog::sheet_rows() const {
  std::vector<const CatalogRow*> rows;
  // The pointers refer into this catalog's own vectors, so they go stale when the catalog is
  // destroyed or one of these lists reallocates.
  for (const auto* list : {&pieces, &weapons, &sets, &bonuses})
    for (const auto& row : *list) rows.push_back(&row);
  return rows;
}

const CatalogRow* Catalog::find(const std::string& code) const {
  for (const CatalogRow* row : sheet_rows())
    if (row->code == code) return row;
  return nullptr;
}

Catalog build_catalog(std::uint64_t seed) {
  DemoRandom random(seed);
  Catalog catalog;
  catalog.grid = collect_grid_codes(default_equip_block_infos());

  std::vector<std::string> codes = catalog.grid.codes();
  for (auto& code : rule_only_pieces()) codes.push_back(code);
  for (const auto& code : codes) catalog.pieces.push_back(make_piece_row(code, random));

  catalog.jobs = make_jobs();
  catalog.weapons = make_weapon_rows(catalog.jobs, random);
  catalog.skill_rows = make_skill_rows();

  auto slots = slots_per_set(catalog.pieces);
  // The map iterates in string order of the index, which keeps the draw order fixed. Several
  // pieces in the same slot count once towards the size passed on.
  for (const auto& [set_index, set_slots] : slots) {
    catalog.sets.push_back({set_index, set_name(std::stoi(set_index.substr(1))), {}, {}, 0, false});
    for (auto& bonus : make_bonus_rows(set_index, static_cast<int>(set_slots.size()), random))
      catalog.bonuses.push_back(std::move(bonus));
  }
  catalog.bonuses.push_back(make_special_bonus_row());
  return catalog;
}

}  // namespace velk::demo
