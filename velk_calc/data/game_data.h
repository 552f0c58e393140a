// The game data workbook ("DATA.xlsx"): names, jobs and weapons read once at
// start-up, attribute tables read afresh for every calculation.
//
// Value rows are stored as contiguous doubles. A cell that holds no number
// (a header row, a set index that carries only its name, an empty cell) is
// remembered instead of failing the load: using that entry, or summing the
// row, throws GameDataError naming the code and the column.
//
// Threads: the tables are plain values; the loaders touch no shared state
// apart from notify_error.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "equipment.h"
#include "xlsx.h"

namespace velk {

class GameDataError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Numbers of one row, keyed by the row's column A.
struct NumberRow {
  std::string key;
  std::string sheet;
  int row = 0;                   // row number in the sheet, from 1
  std::vector<double> values;    // NaN where the cell held no number
  // (entry index, sheet column) of every entry whose cell held no number
  std::vector<std::pair<std::size_t, int>> non_numbers;

  bool all_numbers() const { return non_numbers.empty(); }
  // Throws GameDataError for the first entry that held no number.
  const std::vector<double>& checked_values() const;
  // One entry; throws GameDataError when its cell held no number.
  double at(std::size_t entry) const;
};

using NumberTable = std::unordered_map<std::string, NumberRow>;

// Read at start-up, kept for the whole run (main process only).
struct StartupGameData {
  EquipNameMap equip_index_to_realname;             // code -> name (column B)
  std::vector<std::string> equip_indexes;           // codes of sheet "one" in sheet order
  std::unordered_map<std::string, int> equip_index_to_row_index;  // code -> row, from 1
  std::set<std::string> need_save_equip_indexes;    // codes whose column AW is 1
  std::vector<std::string> jobs;                    // sheet "lvl" order; first is the default
  std::unordered_map<std::string, std::vector<std::string>> opt_job_allowed_weapon_types;
  NumberTable opt_job_ele;                          // job -> columns C, D
  NumberTable opt_job;                              // job -> columns E onwards, at most to AA (entry 11 is P)
  std::vector<std::string> weapon_names;            // weapon codes' names in sheet order
  std::unordered_map<std::string, std::string> weapon_name_to_index;
};

// Read for each calculation and copied into its work items.
struct CalcGameData {
  NumberTable opt_one;    // 32 entries, damage-dealer layout
  std::unordered_map<std::string, std::vector<xlsx::CellValue>> opt_set;  // columns C onwards, at most to AY
  NumberTable opt_buf;    // 28 entries, buffer layout
  NumberTable opt_buflvl; // skill -> [0, level 1, level 2, ...], at most level 255
};

// Weapon types that every job may use.
const std::vector<std::string>& all_job_can_use_weapon_types();

// The part of a weapon's name before the first "-".
std::string weapon_type_of(const std::string& weapon_name);

// Names of the weapons `job` may use, in weapon-list order.
std::vector<std::string> get_job_weapons(const StartupGameData& data, const std::string& job);

// Sheet columns of the 32 entries of `opt_one`: C-V, Y, AK, AO-AV, AX-AY.
const std::vector<int>& opt_one_columns();

// Build the tables from an open workbook. Throw xlsx::XlsxError for a missing
// sheet or unreadable sheet content.
StartupGameData read_startup_game_data(xlsx::Workbook& workbook);
CalcGameData read_calc_game_data(xlsx::Workbook& workbook);

// Start-up load: on any failure shows "data.xlsx文件不见了或格式不对，..." with
// notify_error and returns nothing; the caller then exits with status -1.
std::optional<StartupGameData> load_startup_game_data(const std::filesystem::path& path);

// Calculation load: when the workbook can't be opened, shows "data.xlsx文件不见啦，..."
// and returns nothing (the calculation is abandoned). Later failures (a
// missing sheet, malformed sheet content) propagate as xlsx::XlsxError.
std::optional<CalcGameData> load_calc_game_data(const std::filesystem::path& path);

}  // namespace velk
