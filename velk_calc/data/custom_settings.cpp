/*
 * Turns the texts of the custom window into cell edits on two workbooks held in memory, then
 * writes both to disk as one unit. save_custom() drives a save: the apply_ functions each record
 * their input in sheet "custom" and put the fixed or computed values that follow from it into the
 * game data, and write_both() comes last. Parsing and row lookups all happen before write_both(),
 * so a bad text or an unknown code throws while the files are untouched. The field table in
 * custom_fields() ties positions in CustomValues to cells, for reading as well as saving.
 */
#include "custom_settings.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <charconv>
#include <system_error>

#include "common.h"
#include "xlsx.h"

namespace velk {
namespace {

using xlsx::Workbook;

// "one" and "set" are sheets of the game data workbook, "custom" is a sheet of the save workbook.
constexpr std::string_view kOne = "one";
constexpr std::string_view kSet = "set";
constexpr std::string_view kCustom = "custom";

int col(std::string_view letters) { return xlsx::column_index(letters); }

// Returns a view into the caller's text, so it must not outlive that string. Text of whitespace
// alone gives an empty view, which both number parsers reject.
std::string_view trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

// The whole trimmed text has to be consumed: " 12.5 " gives 12.5, while "12%" or "1,5" stops early
// and throws, as do empty text and values out of range for a double. `field` only names the input
// in the message.
double to_number(std::string_view field, const std::string& text) {
  const std::string_view digits = trimmed(text);
  double value = 0;
  const char* begin = digits.data();
  const char* end = begin + digits.size();
  // std::from_chars accepts a minus sign but no leading plus, so "+5" would fail without this
  // step. The empty test keeps *begin from being read when there is no character.
  if (!digits.empty() && *begin == '+') ++begin;
  const auto [stop, error] = std::from_chars(begin, end, value);
  if (digits.empty() || error != std::errc() || stop != end) {
    throw CustomSettingsError(fmt::format("{}: could not convert string to float: '{}'", field, text));
  }
  return value;
}

// Same rules as to_number(), but for integers: "7" and "+7" pass, "7.0" is refused because parsing
// stops at the point.
long long to_whole(std::string_view field, const std::string& text) {
  std::string_view digits = trimmed(text);
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  long long value = 0;
  const auto [stop, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (digits.empty() || error != std::errc() || stop != digits.data() + digits.size()) {
    throw CustomSettingsError(fmt::format("{}: invalid literal for int() with base 10: '{}'", field, text));
  }
  return value;
}

class GameDataRows {
 public:
  // Keeps the pointer without owning the map, which must outlive this object. A null map is
  // accepted here; every lookup then throws as for an unknown code.
  explicit GameDataRows(const std::unordered_map<std::string, int>* rows) : rows_(rows) {}
  // get_row: the row of `code` in sheet "one".
  int operator()(const std::string& code) const {
    if (rows_ != nullptr) {
      if (auto it = rows_->find(code); it != rows_->end()) return it->second;
    }
    throw CustomSettingsError(fmt::format("no row for code {} in sheet one of the game data", code));
  }

 private:
  const std::unordered_map<std::string, int>* rows_;
};

void set_custom_text(Workbook& save, std::string_view cell, const std::string& text) {
  const xlsx::CellRef ref = xlsx::parse_cell_ref(cell);
  save.set_text(kCustom, ref.row, ref.column, text);
}

// Stores a numeric cell rather than the typed text, so the input's spelling is lost: "+5.0" is
// shown as "5" the next time the fields are read.
void set_custom_number(Workbook& save, std::string_view cell, double value) {
  const xlsx::CellRef ref = xlsx::parse_cell_ref(cell);
  save.set_number(kCustom, ref.row, ref.column, value);
}

// Each of the twelve codes belongs to exactly one element. Choosing "火" leaves 13150 at 24, 12570
// at 12, 12530 at 24 and the other nine at 0.
void apply_element(Workbook& save, Workbook& data, const GameDataRows& row, const std::string& element) {
  set_custom_text(save, "B1", element);
  static const std::vector<std::string> codes = {"12150", "13150", "14150", "15150", "11570", "12570",
                                                 "13570", "14570", "11530", "12530", "13530", "14530"};
  // Clearing all twelve first removes the values of the element saved earlier; without it two
  // elements would be boosted at once. The match below is exact, so a text outside the table
  // leaves all twelve at 0.
  for (const std::string& code : codes) data.set_number(kOne, row(code), col("L"), 0);
  static const std::vector<std::pair<std::string, std::vector<std::pair<std::string, double>>>> by_element = {
      {"火", {{"13150", 24}, {"12570", 12}, {"12530", 24}}},
      {"冰", {{"14150", 24}, {"11570", 12}, {"14530", 24}}},
      {"光", {{"15150", 24}, {"13570", 12}, {"11530", 24}}},
      {"暗", {{"12150", 24}, {"14570", 12}, {"13530", 24}}},
  };
  for (const auto& [name, cells] : by_element) {
    if (name != element) continue;
    for (const auto& [code, value] : cells) data.set_number(kOne, row(code), col("L"), value);
  }
}

// Recomputes column Y from column Z, which is never written here, so repeated saves do not
// compound. With ratio 50, a Z of 30 gives a Y of 15. Rows whose Z is not a number keep their Y.
void apply_cooldown(Workbook& save, Workbook& data, double ratio) {
  set_custom_number(save, "B2", ratio);
  const std::pair<std::string_view, int> sheets[] = {{kOne, 450}, {kSet, 143}};
  for (const auto& [sheet_name, last_row] : sheets) {
    // Results are collected first and written after the scan, so no cell is changed while `sheet`
    // and `z` still refer into the workbook.
    std::vector<std::pair<int, double>> writes;
    const xlsx::Sheet& sheet = data.sheet(sheet_name);
    for (int r = 1; r <= last_row; ++r) {
      const xlsx::CellValue& z = sheet.cell(r, col("Z"));
      if (z.is_number()) writes.emplace_back(r, z.number * ratio / 100);
    }
    for (const auto& [r, value] : writes) data.set_number(sheet_name, r, col("Y"), value);
  }
}

// `field` indexes both custom_fields() and CustomValues, and `cell` has to equal the cell listed
// there for that index, or the saved value would not be read back into its field.
struct PercentField {
  int field;
  std::string_view cell;
  std::vector<std::string> codes;
};

void apply_percents(Workbook& save, Workbook& data, const GameDataRows& row, const CustomValues& values) {
  static const std::vector<PercentField> fields = {
      {2, "B3", {"14140"}},           {3, "B4", {"15140"}},  {6, "B5", {"11130", "11131"}},
      {7, "B6", {"12130"}},           {8, "B7", {"13130"}},  {9, "B8", {"14130"}},
      {10, "B9", {"15130"}},          {11, "B10", {"1131"}}, {12, "B11", {"1132", "1133"}},
  };
  for (const PercentField& f : fields) {
    // The label up to '=' names the field in a parse error, for example "歧路腰带" without the padding
    // and percent sign.
    const std::string_view label = custom_fields()[f.field].label;
    const double x = to_number(label.substr(0, label.find('=')), values[f.field]);
    set_custom_number(save, f.cell, x);
    // The percentage is written unscaled, so "12" becomes 12 and not 0.12, and goes to every code
    // of the field: index 6 fills both 11130 and 11131.
    for (const std::string& code : f.codes) data.set_number(kOne, row(code), col("O"), x);
  }
}

void apply_experience(Workbook& save, Workbook& data, const GameDataRows& row, const std::string& grade) {
  set_custom_text(save, "B12", grade);
  // Only this exact text selects the first set of values; anything else, even an empty text, takes
  // the second. For 14060 that means 68 against 72 in column L.
  const bool legend = grade == "传说↓";
  struct Cell {
    std::string_view column;
    std::string code;
    double legend_value;
    double other_value;
  };
  static const std::vector<Cell> cells = {{"J", "11060", 34, 35}, {"F", "12060", 34, 35},
                                          {"N", "13060", 34, 35}, {"L", "14060", 68, 72},
                                          {"K", "15060", 34, 35}, {"G", "1063", 40, 41}};
  for (const Cell& c : cells) {
    data.set_number(kOne, row(c.code), col(c.column), legend ? c.legend_value : c.other_value);
  }
}

void apply_huanghu(Workbook& save, Workbook& data, const GameDataRows& row, const std::string& level) {
  set_custom_text(save, "B13", level);
  // The cells hold the level plus 4, so level "3" writes 7 to all four. The listed choices run
  // from 0 to 13, but no range is checked here and any other whole number passes through.
  const double value = static_cast<double>(to_whole("恍惚增幅", level) + 4);
  const std::pair<std::string_view, std::string> cells[] = {
      {"N", "21170"}, {"N", "21171"}, {"K", "22170"}, {"E", "23170"}};
  for (const auto& [column, code] : cells) data.set_number(kOne, row(code), col(column), value);
}

// Both packages into temporaries first, then both renames; the save workbook
// is put back from a copy when the game data's rename fails.
void write_both(Workbook& save, Workbook& data, const CustomSaveTarget& target) {
  namespace fs = std::filesystem;
  const fs::path temp_save = xlsx::temp_path_beside(target.save_path);
  const fs::path temp_data = xlsx::temp_path_beside(target.game_data_path);
  const fs::path backup = xlsx::temp_path_beside(target.save_path);
  // Takes the error_code overload so that a failed removal does not throw a filesystem_error in
  // place of the exception being rethrown. A path that was never created is no error either, so
  // the handlers need not track how far the writes got.
  auto remove_quietly = [](const fs::path& path) {
    std::error_code ignored;
    fs::remove(path, ignored);
  };
  try {
    save.save_as(temp_save);
    data.save_as(temp_data);
    // The copy has to be made before the first rename, which replaces the only file holding the
    // old save contents.
    fs::copy_file(target.save_path, backup, fs::copy_options::overwrite_existing);
  } catch (...) {
    remove_quietly(temp_save);
    remove_quietly(temp_data);
    remove_quietly(backup);
    throw;
  }
  try {
    xlsx::replace_with_temp(temp_save, target.save_path);
  } catch (...) {
    remove_quietly(temp_data);
    remove_quietly(backup);
    throw;
  }
  // From here the save workbook is already the new one, so a failure must bring back the old one
  // to keep the pair matching. Renaming the backup over it does that and uses the backup up.
  try {
    xlsx::replace_with_temp(temp_data, target.game_data_path);
  } catch (...) {
    std::error_code error;
    fs::rename(backup, target.save_path, error);
    if (error) {
      LOG_ERROR("save_custom: could not put back {}: {}", target.save_path.string(), error.message());
      remove_quietly(backup);
    }
    throw;
  }
  remove_quietly(backup);
}

}  // namespace

// The order is a contract: the cf_ constants, the indexes in apply_percents() and the loop from 13
// in save_custom() all rely on it, so inserting or moving an entry means changing them too. Cells
// do not follow the order (index 4 is B12), and some labels occur twice, so identify a field by
// index or cell. The table must keep custom_field_count entries, because callers index it without
// a bounds check.
const std::vector<CustomFieldSpec>& custom_fields() {
  static const std::vector<CustomFieldSpec> fields = {
      {"属性攻击=", {10, 50}, CustomFieldKind::drop_down, 5, {80, 52}, {"火", "冰", "光", "暗"}, "B1"},
      {"冷却补正比例=          %", {160, 50}, CustomFieldKind::entry, 5, {255, 52}, {}, "B2"},
      {"歧路腰带=          %", {160, 155}, CustomFieldKind::entry, 5, {230, 157}, {}, "B3"},
      {"歧路鞋子=          %", {160, 185}, CustomFieldKind::entry, 5, {230, 187}, {}, "B4"},
      {"经验等级=          ", {160, 215}, CustomFieldKind::drop_down, 5, {230, 217}, {"传说↓", "英雄↑"}, "B12"},
      {"恍惚增幅=", {160, 245}, CustomFieldKind::drop_down, 2, {230, 247},
       {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13"}, "B13"},
      {"不息上衣=          %", {10, 155}, CustomFieldKind::entry, 5, {80, 157}, {}, "B5"},
      {"不息裤子=          %", {10, 185}, CustomFieldKind::entry, 5, {80, 187}, {}, "B6"},
      {"不息护肩=          %", {10, 215}, CustomFieldKind::entry, 5, {80, 217}, {}, "B7"},
      {"不息腰带=          %", {10, 245}, CustomFieldKind::entry, 5, {80, 247}, {}, "B8"},
      {"不息鞋子=          %", {10, 275}, CustomFieldKind::entry, 5, {80, 277}, {}, "B9"},
      {"不息2件套=         %", {10, 305}, CustomFieldKind::entry, 5, {80, 307}, {}, "B10"},
      {"不息3件套=         %", {10, 335}, CustomFieldKind::entry, 5, {80, 337}, {}, "B11"},
      {"面板体精智+          ", {320, 80}, CustomFieldKind::entry, 7, {398, 80}, {}, "H1"},
      {"面板体精智+          ", {470, 80}, CustomFieldKind::entry, 7, {548, 80}, {}, "H6"},
      {"祝福称号=", {320, 110}, CustomFieldKind::drop_down, 5, {390, 112}, {"0", "1", "2", "3"}, "H2"},
      {"一觉称号=", {470, 110}, CustomFieldKind::drop_down, 5, {540, 112}, {"0", "1", "2"}, "H3"},
      {"祝福等级=", {320, 140}, CustomFieldKind::drop_down, 5, {390, 142}, {"0", "1", "2"}, "H4"},
      {"祝福等级=", {470, 140}, CustomFieldKind::drop_down, 5, {540, 142}, {"0", "1"}, "H5"},
      {"基础属强=", {470, 210}, CustomFieldKind::entry, 7, {540, 212}, {}, "B14"},
      {"其他属强=", {470, 240}, CustomFieldKind::entry, 7, {540, 242}, {}, "B15"},
      {"勋章属强=", {470, 270}, CustomFieldKind::entry, 7, {540, 272}, {}, "B16"},
      {"技能属强= ", {320, 210}, CustomFieldKind::entry, 7, {390, 212}, {}, "B17"},
      {"怪物属抗=", {320, 240}, CustomFieldKind::entry, 7, {390, 242}, {}, "B18"},
      {"辅助减抗=", {320, 270}, CustomFieldKind::entry, 7, {390, 272}, {}, "B19"},
  };
  return fields;
}

const std::vector<CustomCaption>& custom_captions() {
  static const std::vector<CustomCaption> captions = {
      {"<输出环境>", {100, 10}, CaptionFont::middle, ""},
      {"<特殊装备补正>", {100, 85}, CaptionFont::middle, ""},
      {" 输入窗口的数值会以对应百分比加成最终数值", {30, 120}, CaptionFont::standard, "red"},
      {"<奶量增幅相关>", {410, 5}, CaptionFont::middle, "blue"},
      {"补正辅助角色的表现", {350, 33}, CaptionFont::standard, "red"},
      {"<属强提升>", {410, 175}, CaptionFont::middle, ""},
  };
  return captions;
}

CustomValues read_custom_values(const std::filesystem::path& save_path) {
  Workbook save = Workbook::open(save_path);
  const xlsx::Sheet& custom = save.sheet(kCustom);
  CustomValues values;
  // Numeric and text cells both come back as text, so the result can be handed to save_custom()
  // again.
  for (std::size_t i = 0; i < values.size(); ++i) values[i] = custom.cell(custom_fields()[i].cell).to_text();
  return values;
}

void save_custom(const CustomSaveTarget& target, const CustomValues& values) {
  Workbook data = Workbook::open(target.game_data_path);
  Workbook save = Workbook::open(target.save_path);
  save.sheet(kCustom);  // a missing sheet fails before anything is written
  // Holds the pointer from `target`, which stays valid for the whole call.
  const GameDataRows row(target.row_of_code);

  apply_element(save, data, row, values[cf_element]);
  apply_cooldown(save, data, to_number("冷却补正比例", values[cf_cooldown]));
  apply_percents(save, data, row, values);
  apply_experience(save, data, row, values[cf_experience]);
  apply_huanghu(save, data, row, values[cf_huanghu]);
  // Indexes 0 to 12 were stored by the apply_ functions above. The remaining twelve are kept as
  // typed, without a number check, and change nothing in the game data.
  for (int i = 13; i < custom_field_count; ++i) set_custom_text(save, custom_fields()[i].cell, values[i]);

  write_both(save, data, target);
  LOG_INFO("save_custom({}) success", fmt::join(values, ", "));
}

std::optional<CustomValues> open_custom_settings(const std::filesystem::path& save_path,
                                                 const CustomBox& box) {
  try {
    return read_custom_values(save_path);
  } catch (const std::exception& error) {
    const std::string text = fmt::format(fmt::runtime(msg_custom_open_failed), error.what());
    LOG_ERROR("{}", text);
    // An empty box function is allowed; the error then reaches only the log.
    if (box) box(true, std::string(msg_custom_error_title), text);
    return std::nullopt;
  }
}

bool save_custom_settings(const CustomSaveTarget& target, const CustomValues& values, const CustomBox& box) {
  try {
    save_custom(target, values);
  } catch (const std::exception& error) {
    const std::string text = fmt::format(fmt::runtime(msg_custom_save_failed), error.what());
    LOG_ERROR("{}", text);
    if (box) box(true, std::string(msg_custom_error_title), text);
    return false;
  }
  // Stands outside the try block, so an exception thrown by the box itself is not reported as a
  // failed save after both files were written.
  if (box) box(false, std::string(msg_custom_saved_title), std::string(msg_custom_saved));
  return true;
}

}  // namespace velk
