// The custom values ("统一自定义"): the 25 fields kept in sheet "custom" of the
// save workbook, and their save, which also rewrites cells of sheets "one" and
// "set" of the game data workbook.
//
// The window shows custom_fields() and custom_captions() at their positions,
// fills the fields from read_custom_values() and hands the 25 texts to
// save_custom_settings() when "保存" is pressed.
//
// Saving changes both workbooks in memory, writes each into a temporary file
// beside it and only then renames both over the originals; when the second
// rename fails the first is put back, so a failure leaves both files as they
// were. Only the named cells change; every other part of both packages stays
// byte for byte.
//
// Errors: CustomSettingsError (a text that is not a number where one is needed,
// a code without a row) and xlsx::XlsxError (missing or unreadable workbook or
// sheet, refused write); the *_settings wrappers turn them into boxes.
// Threads: one thread at a time (the window thread); no shared state.
#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace velk {

class CustomSettingsError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr int custom_field_count = 25;

// The field texts in the order of the save's log line: element, cooldown
// ratio, "歧路腰带", "歧路鞋子", "经验等级", "恍惚增幅", the seven "不息" values,
// H1, H6, "祝福称号", "一觉称号", H4, H5, "基础属强" … "辅助减抗".
using CustomValues = std::array<std::string, custom_field_count>;

// Field indexes of CustomValues that the save reads.
enum CustomField : int {
  cf_element = 0,
  cf_cooldown = 1,
  cf_experience = 4,
  cf_huanghu = 5,
};

enum class CustomFieldKind { entry, drop_down };

struct WindowPoint {
  int x = 0;
  int y = 0;
};

// One input field with its label (guide font); `width` in characters.
struct CustomFieldSpec {
  std::string_view label;
  WindowPoint label_at;
  CustomFieldKind kind = CustomFieldKind::entry;
  int width = 5;
  WindowPoint field_at;
  std::vector<std::string_view> choices;  // drop-down boxes, editable
  std::string_view cell;                  // of sheet "custom"
};

enum class CaptionFont { middle, standard };

struct CustomCaption {
  std::string_view text;
  WindowPoint at;
  CaptionFont font = CaptionFont::middle;
  std::string_view color;  // "" for the default colour
};

// The 25 fields, in CustomValues order.
const std::vector<CustomFieldSpec>& custom_fields();
const std::vector<CustomCaption>& custom_captions();

inline constexpr std::string_view custom_window_title = "统一自定义";
inline constexpr std::string_view custom_save_button = "保存";  // middle font, "lightyellow", at 190, 295
inline constexpr WindowPoint custom_save_button_at{190, 295};

inline constexpr std::string_view msg_custom_saved_title = "通知";
inline constexpr std::string_view msg_custom_saved = "保存完成";
inline constexpr std::string_view msg_custom_error_title = "错误";
inline constexpr std::string_view msg_custom_save_failed = "保存统一自定义出现错误，err={}";
inline constexpr std::string_view msg_custom_open_failed =
    "打开统一自定义出现错误，preset.xlsx文件不见了或没有custom表单，err={}";

// The texts the fields start with: the stored cells of sheet "custom"
// (numbers as their shortest digits, empty cells as ""). Throws xlsx::XlsxError
// for a missing workbook or sheet.
CustomValues read_custom_values(const std::filesystem::path& save_path);

struct CustomSaveTarget {
  std::filesystem::path game_data_path = "DATA.xlsx";
  std::filesystem::path save_path = "preset.xlsx";
  // code -> row of sheet "one", from start-up (equip_index_to_row_index).
  const std::unordered_map<std::string, int>* row_of_code = nullptr;
};

// Applies every change and writes both workbooks (see above). Throws; on a
// throw neither file has changed. Writes "save_custom({}) success" on success.
void save_custom(const CustomSaveTarget& target, const CustomValues& values);

// The boxes of the window: (is_error, title, text). The window shows them
// owned by the main window.
using CustomBox = std::function<void(bool is_error, const std::string& title, const std::string& text)>;

// Opening: the field texts, or nothing after an error box (and error line)
// for a missing save workbook or sheet "custom".
std::optional<CustomValues> open_custom_settings(const std::filesystem::path& save_path,
                                                 const CustomBox& box);

// The save button: save_custom(), then the "保存完成" box; on failure the error
// line and the "错误" box. Returns true when saved (the window then closes).
bool save_custom_settings(const CustomSaveTarget& target, const CustomValues& values,
                          const CustomBox& box);

}  // namespace velk
