// The fixed widgets of the main window, as data: one row per
// widget in creation order, with its kind, picture or text, position, width,
// background, the source of its choices, its action and its tooltip. The
// window builds every row the same way; nothing here needs the toolkit.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

namespace velk {

enum class FixedKind {
  picture_label,   // a picture, no action
  picture_button,  // a picture that runs `action` when pressed
  combo_box,       // editable drop-down; `width` in characters
  picker,          // Combopicker; `width` in characters
  weapon_labels,   // the 15 weapon labels at x + 31 * i
  text_label,      // guide_font, white on dark_sub (or `background`)
  grid,            // the equipment grid (blocks of ui.layout)
};

// Which widget a row is; the window keeps the ones it reads by this name.
enum class FixedId {
  background, speed, usage_notes, reset, check_all, fight_time, weapon_caption, weapon_picker,
  weapon_labels, job, title, pet, cooldown, calculate, stop, reload, custom_values, save_slot, save,
  load, rename, baibianguai_caption, baibianguai, work_uniform_caption, work_uniforms,
  transfer_caption, accounts, transfer_count, legend_caption, legend, progress, status, live_count,
  grid, donate, open_editor, video, blog, credits, version,
};

// Where a box takes its list from.
enum class ChoiceSource {
  none, speed, fight_time, jobs, styles, creatures, cooldown, save_names, baibianguai,
  work_uniforms, transfer_count, legend, job_weapons, other_accounts,
};

// What a widget does when used.
enum class FixedAction {
  none,
  usage_notes,     // 7.7
  reset,           // 7.2
  check_all,       // 7.2
  weapon_change,   // 7.2, the weapon picker's change handler
  job_change,      // 7.2, a list choice in the job box
  calculate,       // 3.6 (hook for the calculation from the window)
  stop,            // 3.6
  reload,          // 7.2
  custom_values,   // 6.6
  save_select,     // 7.2, a list choice in the save-slot box
  save,            // 6.4
  load,            // 6.4
  rename,          // 6.4
  donate,          // 7.7
  open_editor,     // 7.7
  video,           // 7.7
  blog,            // 7.7
  credits,         // 7.7
};

enum class FixedBackground { main, sub };

struct FixedTip {
  std::string_view text;
  int x = 0;
  int y = 0;
  int x_offset = 0;
  int y_offset = 0;
  bool automatic = false;  // position from the widget
};

struct FixedWidget {
  int row = 0;  // 1 to 40, in creation order
  FixedKind kind = FixedKind::picture_label;
  FixedId id = FixedId::background;
  std::string_view content;  // picture file under ext_img, or the label's text
  int x = 0;
  int y = 0;
  int width = 0;  // characters, for boxes and pickers
  FixedBackground background = FixedBackground::main;
  ChoiceSource choices = ChoiceSource::none;
  FixedAction action = FixedAction::none;
  std::optional<FixedTip> tip;
};

// Rows 1 to 40, in creation order (the grid is row 34).
const std::vector<FixedWidget>& main_window_widgets();

// The row of `id`.
const FixedWidget& fixed_widget(FixedId id);

// Weapon labels: 15, at (32 + 31 * i, 70).
inline constexpr int weapon_label_count = 15;
inline constexpr int weapon_label_x = 32;
inline constexpr int weapon_label_step = 31;
inline constexpr int weapon_label_y = 70;

}  // namespace velk
