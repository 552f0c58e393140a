/*
 * Turns the workbook's sheets into lookup tables keyed by the text of column A. One row visitor
 * feeds the readers, and numeric rows pass through one builder that stores NaN and notes the cell
 * when it finds no number. Such a gap therefore surfaces only when a calculation asks for the
 * entry through the checked accessors, which name the cell. Sheets "one" and "lvl" supply the
 * start-up data; "one", "set", "buf" and "buflvl" supply the calculation data.
 */
#include "game_data.h"

#include <algorithm>
#include <limits>
#include <numeric>

#include <fmt/format.h>

#include "common.h"

namespace velk {
namespace {

using xlsx::CellValue;
using xlsx::SheetRow;

constexpr int kColumnKey = 1;   // A
constexpr int kColumnName = 2;  // B
constexpr int kColumnWeaponTypes = 2;  // B of "lvl"
constexpr int kColumnSaveFlag = 49;    // AW of "one"
constexpr int kFirstJobCoefficientColumn = 5;  // E of "lvl"
// Rows are read to the sheet's last used column, but no further than the last
// column that the program reads: a far-right cell costs nothing.
constexpr int kLastJobCoefficientColumn = 27;  // AA of "lvl": the 60-second coefficients
constexpr int kLastSetColumn = 51;             // AY of "set", as in "one"
constexpr int kLastSkillLevelColumn = 256;     // IV of "buflvl": level 255, beyond every skill's maximum
constexpr char kWeaponTypeSeparator = '|';

const std::set<std::string, std::less<>> kLvlHeaderKeys = {"20/60s", "下标", "职业系数下标（除属强外）", "职业"};

std::vector<int> column_range(int first, int last) {
  // The clamp covers a sheet narrower than the first wanted column: first 5 and last 3 give -1,
  // which would otherwise become a huge vector size. The result is then empty.
  std::vector<int> columns(std::max(0, last - first + 1));
  std::iota(columns.begin(), columns.end(), first);
  return columns;
}

// Columns `first` to the sheet's last used column, at most to `last`.
std::vector<int> sheet_columns(const xlsx::Sheet& sheet, int first, int last) {
  return column_range(first, std::min(last, sheet.max_column()));
}

NumberRow make_number_row(const SheetRow& row, const std::string& sheet, std::string key,
                          const std::vector<int>& columns, std::size_t leading_zeros = 0) {
  // Leading zeros shift the entry numbers, so that with one of them the first column read becomes
  // entry 1.
  NumberRow result{std::move(key), sheet, row.index, std::vector<double>(leading_zeros, 0.0), {}};
  result.values.reserve(leading_zeros + columns.size());
  for (int column : columns) {
    const CellValue& cell = row.cell(column);
    if (cell.is_number()) {
      result.values.push_back(cell.number);
    } else {
      // The size before the push is the index the NaN is about to take, leading zeros included, so
      // this line has to precede the push.
      result.non_numbers.emplace_back(result.values.size(), column);
      result.values.push_back(std::numeric_limits<double>::quiet_NaN());
    }
  }
  return result;
}

// Rows that have a non-empty key in column A, with the key as text.
template <typename Visit>
void for_each_keyed_row(const xlsx::Sheet& sheet, Visit visit) {
  for (const SheetRow& row : sheet.rows()) {
    std::string key = row.cell(kColumnKey).to_text();
    if (!key.empty()) visit(row, std::move(key));
  }
}

std::vector<std::string> split_weapon_types(const std::string& text) {
  std::vector<std::string> types;
  if (text.empty()) return types;
  std::size_t start = 0;
  while (true) {
    std::size_t bar = text.find(kWeaponTypeSeparator, start);
    // For the last part `bar` is npos, and substr cuts the oversized length at the end of the
    // text. "a|b" gives "a" and "b"; "a|" gives "a" and an empty type.
    types.push_back(text.substr(start, bar - start));
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  return types;
}

void read_sheet_one_names(const xlsx::Sheet& sheet, StartupGameData& data) {
  for_each_keyed_row(sheet, [&](const SheetRow& row, std::string code) {
    std::string name = row.cell(kColumnName).to_text();
    // Tested before the map is filled below, so a repeated code is listed once, at its first
    // position, while its name and row number come from the last such row.
    if (!data.equip_index_to_realname.count(code)) data.equip_indexes.push_back(code);
    data.equip_index_to_realname[code] = name;
    data.equip_index_to_row_index[code] = row.index;
    const CellValue& flag = row.cell(kColumnSaveFlag);
    if (flag.is_number() && flag.number == 1) data.need_save_equip_indexes.insert(code);
    if (is_weapon(code)) {
      data.weapon_names.push_back(name);
      // Names are not unique keys by themselves: if two weapon codes share a name, the later row's
      // code is kept.
      data.weapon_name_to_index[name] = code;
    }
  });
}

void read_sheet_lvl(const xlsx::Sheet& sheet, StartupGameData& data) {
  std::vector<int> ele_columns = {3, 4};  // C, D
  // Computed once for the sheet, so every job row has the same number of entries even if its own
  // cells end earlier.
  const std::vector<int> coefficient_columns =
      sheet_columns(sheet, kFirstJobCoefficientColumn, kLastJobCoefficientColumn);
  for_each_keyed_row(sheet, [&](const SheetRow& row, std::string job) {
    // Header rows also carry text in column A and would otherwise be listed as jobs.
    if (kLvlHeaderKeys.count(job)) return;
    // `opt_job` doubles as the record of jobs already seen, so this test must come before the
    // assignment at the end of the visit.
    if (!data.opt_job.count(job)) data.jobs.push_back(job);
    data.opt_job_allowed_weapon_types[job] = split_weapon_types(row.cell(kColumnWeaponTypes).to_text());
    data.opt_job_ele[job] = make_number_row(row, sheet.name(), job, ele_columns);
    data.opt_job[job] = make_number_row(row, sheet.name(), job, coefficient_columns);
  });
}

NumberTable read_number_table(const xlsx::Sheet& sheet, const std::vector<int>& columns,
                              std::size_t leading_zeros = 0) {
  NumberTable table;
  for_each_keyed_row(sheet, [&](const SheetRow& row, std::string key) {
    // The row takes a copy of the key, because the next line moves the original into the map. A
    // repeated key replaces the earlier row.
    NumberRow number_row = make_number_row(row, sheet.name(), key, columns, leading_zeros);
    table.insert_or_assign(std::move(key), std::move(number_row));
  });
  return table;
}

std::unordered_map<std::string, std::vector<CellValue>> read_cells_from_c(const xlsx::Sheet& sheet) {
  std::unordered_map<std::string, std::vector<CellValue>> table;
  const std::vector<int> columns = sheet_columns(sheet, 3, kLastSetColumn);
  for_each_keyed_row(sheet, [&](const SheetRow& row, std::string key) {
    std::vector<CellValue> cells;
    cells.reserve(columns.size());
    // Cells are kept as read, text and empty ones included, so nothing is marked as a non-number
    // here.
    for (int column : columns) cells.push_back(row.cell(column));
    table.insert_or_assign(std::move(key), std::move(cells));
  });
  return table;
}

}  // namespace

const std::vector<double>& NumberRow::checked_values() const {
  // The call is made for its exception: the first noted entry is by construction one that at()
  // refuses, so the return is reached only by a row made entirely of numbers.
  if (!non_numbers.empty()) at(non_numbers.front().first);
  return values;
}

double NumberRow::at(std::size_t entry) const {
  if (entry >= values.size()) {
    throw GameDataError(fmt::format("sheet \"{}\", row of {}: entry {} is beyond the row's {} entries", sheet,
                                    key, entry, values.size()));
  }
  // The noted list decides, not a NaN test on the value, because it also holds the column needed
  // to name the cell.
  for (const auto& [bad_entry, column] : non_numbers) {
    if (bad_entry == entry) {
      throw GameDataError(fmt::format("sheet \"{}\", row of {}: cell {} holds no number", sheet, key,
                                      xlsx::cell_name(row, column)));
    }
  }
  return values[entry];
}

const std::vector<std::string>& all_job_can_use_weapon_types() {
  static const std::vector<std::string> types = {"夜雨黑瞳武器", "原初之梦武器（输出改5/奶系改3）"};
  return types;
}

// A name without "-" is its own type: find gives npos and substr then returns the whole text.
// "a-b-c" gives "a".
std::string weapon_type_of(const std::string& weapon_name) { return weapon_name.substr(0, weapon_name.find('-')); }

std::vector<std::string> get_job_weapons(const StartupGameData& data, const std::string& job) {
  std::vector<std::string> allowed = all_job_can_use_weapon_types();
  auto own = data.opt_job_allowed_weapon_types.find(job);
  // A job that is not in the table keeps just the common types, so the result is not necessarily
  // empty for an unknown name.
  if (own != data.opt_job_allowed_weapon_types.end()) allowed.insert(allowed.end(), own->second.begin(), own->second.end());
  std::vector<std::string> weapons;
  for (const std::string& name : data.weapon_names) {
    if (std::find(allowed.begin(), allowed.end(), weapon_type_of(name)) != allowed.end()) weapons.push_back(name);
  }
  return weapons;
}

const std::vector<int>& opt_one_columns() {
  // The order here fixes the entry numbers: C-V are entries 0-19, Y is 20, AK 21, AO-AV 22-29, AX
  // 30 and AY 31. Inserting or moving a column renumbers all entries after it.
  static const std::vector<int> columns = [] {
    std::vector<int> result = column_range(3, 22);  // C-V
    result.push_back(25);                           // Y
    result.push_back(37);                           // AK
    for (int column : column_range(41, 48)) result.push_back(column);  // AO-AV
    result.push_back(50);                           // AX
    result.push_back(51);                           // AY
    return result;
  }();
  return columns;
}

StartupGameData read_startup_game_data(xlsx::Workbook& workbook) {
  StartupGameData data;
  read_sheet_one_names(workbook.sheet("one"), data);
  read_sheet_lvl(workbook.sheet("lvl"), data);
  return data;
}

CalcGameData read_calc_game_data(xlsx::Workbook& workbook) {
  CalcGameData data;
  data.opt_one = read_number_table(workbook.sheet("one"), opt_one_columns());
  data.opt_set = read_cells_from_c(workbook.sheet("set"));
  // A fixed range, not cut at the sheet's last used column, so each row has 28 entries.
  data.opt_buf = read_number_table(workbook.sheet("buf"), column_range(3, 30));  // C-AD
  const xlsx::Sheet& buflvl = workbook.sheet("buflvl");
  // Column B holds level 1, and the leading zero moves it to entry 1, so a level can be used
  // directly as the index. Column 256 thus lands at entry 255.
  data.opt_buflvl = read_number_table(buflvl, sheet_columns(buflvl, 2, kLastSkillLevelColumn), 1);
  return data;
}

std::optional<StartupGameData> load_startup_game_data(const std::filesystem::path& path) {
  try {
    // Reading happens inside the try as well, so a missing sheet is reported the same way as a
    // missing file.
    xlsx::Workbook workbook = xlsx::Workbook::open(path);
    return read_startup_game_data(workbook);
  } catch (const std::exception& error) {
    notify_error(true, fmt::format("data.xlsx文件不见了或格式不对，可能是未解压，请解压后再使用,err={}", error.what()));
    return std::nullopt;
  }
}

std::optional<CalcGameData> load_calc_game_data(const std::filesystem::path& path) {
  // Declared outside the try so that the workbook outlives it: only opening is caught, and reading
  // runs after the handler, where its exceptions pass to the caller.
  std::optional<xlsx::Workbook> workbook;
  try {
    workbook.emplace(xlsx::Workbook::open(path));
  } catch (const std::exception& error) {
    notify_error(true, fmt::format("data.xlsx文件不见啦，可能是未解压，请解压后再使用,err={}", error.what()));
    return std::nullopt;
  }
  return read_calc_game_data(*workbook);
}

}  // namespace velk
