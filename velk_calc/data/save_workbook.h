// The save workbook "preset.xlsx": per-slot ticks and main-window choices on
// sheet "one", save names and custom values on sheet "custom".
//
// Slot i (from 0) owns column 2 + i of sheet "one" (ticks in rows 1-1300, its
// save area in rows 1301-1313) and cell E(i + 1) of sheet "custom".
//
// Every operation opens the workbook, works on its copy in memory and, when it
// writes, saves through a temporary file in the same folder renamed over the
// old one, so a failed write leaves the file as it was. Nothing stays open
// between operations; nothing coordinates concurrent writers.
//
// Errors: the operations throw (xlsx::XlsxError for a missing or unreadable
// workbook or sheet, std::filesystem::filesystem_error for a refused write);
// the callers report them with the messages below. load_buf_custom_data
// reports its own message. Everything is used by one thread at a time; the
// save-slot state of a running program (save names, current slot) is not kept
// here but by the program's application state.
#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "equip_layout.h"
#include "game_data.h"
#include "xlsx.h"

namespace velk {

inline constexpr std::string_view save_workbook_file = "preset.xlsx";
inline constexpr std::string_view save_sheet_one = "one";
inline constexpr std::string_view save_sheet_custom = "custom";

// The save area of slot i: row g_row_custom_save_start + offset, key in
// column g_col_custom_save_key, value in g_col_custom_save_value_begin + i.
inline constexpr int g_row_custom_save_start = 1300;
inline constexpr int g_col_custom_save_key = 1;
inline constexpr int g_col_custom_save_value_begin = 2;
inline constexpr int g_row_custom_save_save_name = 1;
inline constexpr int g_row_custom_save_weapon = 2;
inline constexpr int g_row_custom_save_job = 3;
inline constexpr int g_row_custom_save_fight_time = 4;
inline constexpr int g_row_custom_save_title = 5;
inline constexpr int g_row_custom_save_pet = 6;
inline constexpr int g_row_custom_save_cd = 7;
inline constexpr int g_row_custom_save_speed = 8;
inline constexpr int g_row_custom_save_has_baibianguai = 9;
inline constexpr int g_row_custom_save_can_upgrade_work_uniforms_nums = 10;
inline constexpr int g_row_custom_save_transfer_from = 11;
inline constexpr int g_row_custom_save_max_transfer_count = 12;
inline constexpr int g_row_custom_save_use_pulei_legend_by_default = 13;
inline constexpr int save_area_row_count = 13;

// Key texts of the save area, by offset - 1.
inline constexpr std::array<std::string_view, save_area_row_count> save_area_keys = {
    "存档名", "武器", "职业选择", "输出时间", "称号选择", "宠物选择", "冷却补正",
    "选择速度", "是否拥有百变怪", "材料够升级的工作服数目", "跨界来源账户列表",
    "最大跨界数目", "是否默认将普雷传说装备加入备选池"};

inline constexpr std::string_view txt_job_placeholder = "职业选择";
inline constexpr std::string_view txt_weapon_placeholder = "选择武器";
inline constexpr std::string_view txt_default_fight_time = "20秒(觉醒占比↑)";
inline constexpr std::string_view txt_default_cd = "X(纯伤害)";

// Messages of the save controls ({} is the failure's text).
inline constexpr std::string_view msg_load_failed = "读档出现错误，err={}";
inline constexpr std::string_view msg_save_failed = "存档出现错误，err={}";
inline constexpr std::string_view msg_rename_failed = "更改存档名出现错误，err={}";
inline constexpr std::string_view msg_save_workbook_unreadable =
    "preset.xlsx文件不见了或格式不对，请检查后再使用,err={}";
inline constexpr std::string_view msg_buf_custom_not_whole =
    "preset.xlsx中custom表单中奶妈相关参数需要为整数，指H1->H6，请仔细检查，是否填空值了";

// "存档" followed by slot + 1.
std::string default_save_name(int slot);

// Applies the first `count` job renames (old name -> new name) in their order,
// each replacing every occurrence; loading applies all 17, migrations 13.
inline constexpr int all_job_renames = 17;
inline constexpr int migration_job_renames = 13;
std::string apply_job_renames(std::string job, int count = all_job_renames);

// A save-area cell as the text of its control: absent, empty text and the
// number 0 give ""; a whole number gives its digits ("1", not "1.0").
std::string save_area_cell_text(const xlsx::CellValue& cell);

// `name` when it is one of `choices` (or there are none), else the first choice.
std::string known_choice_or_first(const std::string& name, const std::vector<std::string>& choices);

// A cell as a whole number: numbers are truncated toward zero, texts must
// spell a whole number (blanks around it allowed); nullopt otherwise.
std::optional<long long> parse_whole_number(const xlsx::CellValue& cell);

// Writes `key` into column A of `row` of sheet "one" and `value` into
// `value_column`.
void save_my_custom(xlsx::Workbook& workbook, int row, int value_column, std::string_view key,
                    const xlsx::CellValue& value);

// Save names of slots 0 .. max_save_count - 1 from sheet "custom".
std::vector<std::string> read_save_names(xlsx::Workbook& workbook, int max_save_count);

struct SaveUpkeepInputs {
  std::filesystem::path path{save_workbook_file};
  int max_save_count = 61;
  std::set<std::string> need_save_equip_indexes;  // codes that must have a row
  std::vector<std::string> styles;                // for the migrations
  std::vector<std::string> creatures;
};

// Start-up upkeep: reads the save names, converts the second old layout,
// clears weapon codes from the code rows and writes the missing codes of
// `need_save_equip_indexes` into free rows; saves only when something
// changed. Returns the save names.
std::vector<std::string> prepare_save_workbook(const SaveUpkeepInputs& inputs);

// Start-up step: prepare_save_workbook(), returning the save names. On any
// failure reports msg_save_workbook_unreadable with notify_error and returns
// nullopt; the caller then ends the process with exit status -1.
std::optional<std::vector<std::string>> prepare_save_workbook_on_start(const SaveUpkeepInputs& inputs);

// Sets select_item["tg" + code] for every code of rows 1-1300: 1 when the
// slot's cell holds the number 1, else 0. The last row of a code wins.
void read_slot_ticks(const xlsx::Sheet& one, int slot, TickStateMap& select_item);

// The thirteen save-area texts of a slot, by offset - 1 (save_area_cell_text).
using SaveAreaTexts = std::array<std::string, save_area_row_count>;
SaveAreaTexts read_save_area(const xlsx::Sheet& one, int slot);

// The choices of the main window, as loaded from or saved into a slot.
struct MainWindowChoices {
  std::string job;
  std::vector<std::string> weapons;
  std::string fight_time{txt_default_fight_time};
  std::string title;
  std::string pet;
  std::string cd{txt_default_cd};
  std::string speed = "中速";
  std::string has_baibianguai = "No(没有百变怪)";
  std::string can_upgrade_work_uniforms_nums = "材料够升级零件";
  std::vector<std::string> transfer_from;
  std::string max_transfer_count = "0";
  std::string use_pulei_legend_by_default = "不加入备选池";

  bool operator==(const MainWindowChoices&) const = default;
};

// What the boxes of the main window offer.
struct SaveChoiceLists {
  std::vector<std::string> jobs;  // the first is the default job
  std::vector<std::string> styles;
  std::vector<std::string> creatures;
  // Weapons the job may use, in picker order.
  std::function<std::vector<std::string>(const std::string& job)> job_weapons;
};

// The lists for the job box and the weapon picker from the game data; `data`
// must outlive the result.
SaveChoiceLists save_choice_lists(const StartupGameData& data, std::vector<std::string> styles,
                                  std::vector<std::string> creatures);

// The stored weapon selection split at ","; nullopt when the text is empty or
// "选择武器" (the job's default weapons then stay).
std::optional<std::vector<std::string>> stored_weapon_selection(std::string_view text);

// Applies the load rules to a slot's save area: job renames and default job,
// weapons of the picker for that job (stored names it offers, in stored
// order, or else its first weapon), known title and pet, stored transfer
// accounts among `other_account_names`, and the defaults of empty cells.
MainWindowChoices resolve_save_area(const SaveAreaTexts& texts, const SaveChoiceLists& lists,
                                    const std::vector<std::string>& other_account_names);

// Save names other than the one of `slot`, in save order.
std::vector<std::string> get_other_account_names(const std::vector<std::string>& save_names,
                                                 int slot);

// Loads slot `slot`: its ticks into `select_item` (entries are added for codes
// without a grid button too), converts and saves a first-layout workbook, and
// returns the slot's choices. Writes "load_checklist({}) success".
MainWindowChoices load_save_slot(const std::filesystem::path& path, int slot,
                                 TickStateMap& select_item, const SaveChoiceLists& lists,
                                 const std::vector<std::string>& save_names);

// The texts of the save-area controls for `choices` (lists joined by ",").
SaveAreaTexts to_save_area_texts(const MainWindowChoices& choices, const std::string& save_name);

// Writes the ticks of every code row that has an entry in `select_item` and
// the thirteen save-area rows of `slot`, then saves. Writes
// "save_checklist({}) success" with the save name of `texts`.
void save_save_slot(const std::filesystem::path& path, int slot, const TickStateMap& select_item,
                    const SaveAreaTexts& texts);

// Writes `new_name` into E(slot + 1) of "custom" and row 1301 of the slot's
// column of "one", then saves. Writes "change save name {} => {}".
void rename_save_slot(const std::filesystem::path& path, int slot, const std::string& old_name,
                      const std::string& new_name);

// Checks of the rename button: the info text when nothing changes, the error
// text for a name with ","; nullopt when the rename may go ahead.
struct RenameRefusal {
  bool is_error = false;
  std::string_view message;
};
std::optional<RenameRefusal> check_new_save_name(const std::string& old_name,
                                                 const std::string& new_name);

// Text of the "误操作提醒" question asked before saving into another slot than
// the one last loaded or saved.
std::string mistaken_save_warning(const std::string& last_name, const std::string& chosen_name);

// Buffer custom values of sheet "custom".
struct CustomBufData {
  long long bless_level = 0;    // H2 + H4 + H5
  long long taiyang_level = 0;  // H3
  long long bless_data = 0;     // H6
  long long taiyang_data = 0;   // H1

  bool operator==(const CustomBufData&) const = default;
};

// Reads H1-H6. A cell that is not a whole number is reported with
// msg_buf_custom_not_whole (notify_error) and gives nullopt; a missing
// workbook or sheet throws.
std::optional<CustomBufData> load_buf_custom_data(
    const std::filesystem::path& path = save_workbook_file);

}  // namespace velk
