/*
 * Holds the main window's fixed widgets as one constant table and finds single rows in it by id.
 * The table is built on the first call of main_window_widgets() and shared by reference from then
 * on. fixed_widget() scans that same table, so the row it returns is the very object a loop over
 * the table sees. A row names its choice list and its action by enum value alone, which leaves the
 * lists and the handlers to the code that reads the table.
 */
#include "orlimar/model/fixed_widgets.h"

#include <stdexcept>

namespace velk {
namespace {
using K = FixedKind;
using I = FixedId;
using C = ChoiceSource;
using A = FixedAction;
constexpr FixedBackground main_bg = FixedBackground::main;
constexpr FixedBackground sub_bg = FixedBackground::sub;
}  // namespace

// The reference stays valid until static objects are destroyed at exit, so callers may keep it or
// pointers to its rows. The texts in the rows are views of string literals, so a copied row stays
// usable too.
const std::vector<FixedWidget>& main_window_widgets() {
  // The values are positional: row, kind, id, content, x, y, width, background, choices, action,
  // tip. A field added in the middle of FixedWidget shifts all values after it. Row 2 is thus a
  // drop-down at (145, 7), 15 characters wide, filled from C::speed and without an action. Row 9
  // stands for 15 labels: its x of 32 belongs to the first, and the last sits at 32 + 31 * 14 =
  // 466.
  static const std::vector<FixedWidget> rows = {
      {1, K::picture_label, I::background, "bg_img.png", 0, 0, 0, main_bg, C::none, A::none, {}},
      {2, K::combo_box, I::speed, "", 145, 7, 15, main_bg, C::speed, A::none, {}},
      {3, K::picture_button, I::usage_notes, "show_usage.png", 29, 3, 0, main_bg, C::none, A::usage_notes, {}},
      {4, K::picture_button, I::reset, "reset.png", 300, 476, 0, main_bg, C::none, A::reset, {}},
      {5, K::picture_button, I::check_all, "check_all.png", 360, 476, 0, main_bg, C::none, A::check_all, {}},
      {6, K::combo_box, I::fight_time, "", 373, 272, 13, main_bg, C::fight_time, A::none, {}},
      {7, K::picture_label, I::weapon_caption, "wep.png", 29, 39, 0, main_bg, C::none, A::none, {}},
      {8, K::picker, I::weapon_picker, "", 110, 44, 30, main_bg, C::job_weapons, A::weapon_change, {}},
      {9, K::weapon_labels, I::weapon_labels, "empty_wep.png", weapon_label_x, weapon_label_y, 0, main_bg, C::none,
       A::none, {}},
      {10, K::combo_box, I::job, "", 373, 242, 13, main_bg, C::jobs, A::job_change, {}},
      {11, K::combo_box, I::title, "", 373, 302, 13, main_bg, C::styles, A::none, {}},
      {12, K::combo_box, I::pet, "", 373, 332, 13, main_bg, C::creatures, A::none, {}},
      {13, K::combo_box, I::cooldown, "", 373, 362, 13, main_bg, C::cooldown, A::none, {}},
      {14, K::picture_button, I::calculate, "calc.png", 355, 7, 0, main_bg, C::none, A::calculate, {}},
      {15, K::picture_button, I::stop, "stop.png", 355, 62, 0, main_bg, C::none, A::stop, {}},
      {16, K::picture_button, I::reload, "reload_config_and_setting.png", 275, 6, 0, main_bg, C::none, A::reload,
       FixedTip{"修改配置表或配置文件后\n需要点击该按钮方可生效", 0, 0, 0, 0, true}},
      {17, K::picture_button, I::custom_values, "custom.png", 600, 240, 0, sub_bg, C::none, A::custom_values, {}},
      {18, K::combo_box, I::save_slot, "", 510, 310, 8, main_bg, C::save_names, A::save_select, {}},
      {19, K::picture_button, I::save, "SAVE.png", 510, 340, 0, sub_bg, C::none, A::save, {}},
      {20, K::picture_button, I::load, "LOAD.png", 600, 340, 0, sub_bg, C::none, A::load, {}},
      {21, K::picture_button, I::rename, "name_change.png", 600, 305, 0, sub_bg, C::none, A::rename, {}},
      {22, K::text_label, I::baibianguai_caption, "  百变怪  ", 300, 395, 0, sub_bg, C::none, A::none, {}},
      {23, K::combo_box, I::baibianguai, "", 373, 395, 13, main_bg, C::baibianguai, A::none, {}},
      {24, K::text_label, I::work_uniform_caption, "  工作服  ", 300, 421, 0, sub_bg, C::none, A::none, {}},
      {25, K::combo_box, I::work_uniforms, "", 373, 421, 13, main_bg, C::work_uniforms, A::none, {}},
      {26, K::text_label, I::transfer_caption, "  跨界  ", 300, 447, 0, sub_bg, C::none, A::none, {}},
      {27, K::picker, I::accounts, "", 373, 447, 11, main_bg, C::other_accounts, A::none, {}},
      {28, K::combo_box, I::transfer_count, "", 457, 447, 2, main_bg, C::transfer_count, A::none, {}},
      {29, K::text_label, I::legend_caption, "传说普雷默认", 510, 240, 0, sub_bg, C::none, A::none, {}},
      {30, K::combo_box, I::legend, "", 510, 270, 8, main_bg, C::legend, A::none, {}},
      {31, K::text_label, I::progress, "", 490, 40, 0, sub_bg, C::none, A::none, {}},
      {32, K::text_label, I::status, "计算栏", 490, 20, 0, sub_bg, C::none, A::none, {}},
      {33, K::text_label, I::live_count, "", 430, 480, 0, sub_bg, C::none, A::none, {}},
      {34, K::grid, I::grid, "", 0, 0, 0, main_bg, C::none, A::none, {}},
      {35, K::picture_button, I::donate, "donate.png", 625, 522, 0, main_bg, C::none, A::donate, {}},
      {36, K::picture_button, I::open_editor, "open_quennet.png", 500, 400, 0, main_bg, C::none, A::open_editor,
       FixedTip{"点击即可打开配置工具\n设置相关内容", 500, 400, -40, -64, false}},
      {37, K::picture_button, I::video, "skelmor.png", 565, 406, 0, main_bg, C::none, A::video, {}},
      {38, K::picture_button, I::blog, "blog.png", 635, 408, 0, main_bg, C::none, A::blog, {}},
      {39, K::picture_button, I::credits, "maker.png", 625, 590, 0, main_bg, C::none, A::credits, {}},
      {40, K::text_label, I::version, "", 630, 650, 0, main_bg, C::none, A::none, {}},
  };
  return rows;
}

// Compares ids instead of using the enum value as an index, so the lookup doesn't depend on the
// table and FixedId having the same order. The first match wins, so an id must not appear in two
// rows.
const FixedWidget& fixed_widget(FixedId id) {
  for (const FixedWidget& row : main_window_widgets()) {
    if (row.id == id) return row;
  }
  // Reached when an id has no row, for example after a value was added to FixedId but not to the
  // table. Callers therefore get a reference they need not test.
  throw std::out_of_range("no fixed widget with this id");
}

}  // namespace velk
