// The main window: the fixed widgets of the window's table (built from
// the data table of orlimar/model/fixed_widgets.h) over the background picture,
// the equipment grid, and the selection logic on top of the
// Qt-free GridModel; the save-slot controls, the live count and
// the animation ticker and the tooltips.
//
// The boxes' texts become the core's choices at one place, window_choices(),
// and loaded choices go into the boxes at one place, apply_choices().
//
// The calculation from the window plugs in through set_calculate_handler():
// the calculate button, F5 and calculate() call it with this window, which
// offers calc_inputs(), the status label, the notifier and the result-window
// owner.
//
// Window thread only.
#pragma once

#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "calc_run.h"
#include "game_data.h"
#include "orlimar/app_state.h"
#include "orlimar/gui/custom_window.h"
#include "orlimar/gui/save_slot_controls.h"
#include "orlimar/model/fixed_widgets.h"
#include "orlimar/model/grid_model.h"

class QComboBox;
class QLabel;
class QUrl;

namespace velk {

class AnimationTicker;
class Combopicker;
class EquipmentGrid;
class PictureButton;
class PictureStore;
class ResultWindowOwner;
class Tooltips;
class WindowCalcCallbacks;

struct MainWindowContext {
  AppState* app_state = nullptr;                // required
  const StartupGameData* game_data = nullptr;  // required
  std::filesystem::path save_path{save_workbook_file};
  std::filesystem::path game_data_path{"DATA.xlsx"};
};

// format_title: every "$version$" replaced by the program's version.
std::string format_title(std::string title);

class MainWindow : public QWidget, public SaveSlotHost {
  Q_OBJECT

 public:
  MainWindow(MainWindowContext context, const PictureStore& pictures);
  ~MainWindow() override;

  // Builds the fixed widgets in table order with the grid at
  // row 34. Returns the type of an unsupported block of the layout (the
  // caller reports it and ends the program with status 0).
  std::optional<std::string> build();
  // The background tasks: live count, automatic load of slot 0, animation
  // ticker, deferred tooltip binder. `first_load_done` runs on the window
  // thread when the automatic load has ended.
  void start_background_tasks(std::function<void(bool loaded)> first_load_done = {});

  // ---- widgets ----
  QComboBox* combo(FixedId id) const;
  QLabel* text_label(FixedId id) const;
  PictureButton* picture(FixedId id) const;
  Combopicker* weapon_picker() const { return weapon_picker_; }
  Combopicker* account_picker() const { return account_picker_; }
  PictureButton* weapon_label(int i) const;
  GridModel& model() { return model_; }
  EquipmentGrid& grid() { return *grid_; }
  Tooltips& tooltips() { return *tooltips_; }
  AnimationTicker& ticker() { return *ticker_; }
  SaveSlotControls& saves() { return *saves_; }
  ResultWindowOwner& results() { return *results_; }
  WindowCalcCallbacks& calc_callbacks() { return *calc_callbacks_; }
  AppState& app_state() { return *context_.app_state; }
  const LayoutConfig& built_layout() const { return layout_; }

  // ---- selection ----
  std::vector<std::string> get_job_allowed_weapons(const std::string& job) const;
  void set_job_weapons();
  void on_weapon_change();
  void on_job_selected();
  void reset();
  void check_all();
  std::vector<std::string> get_other_account_names() const;
  // Reloads the configuration and the settings; on a failure shows the load's
  // message and keeps the previous configuration and settings (false).
  bool reload_config_and_setting();
  const std::map<std::string, std::vector<std::string>>& job_selected_weapons() const {
    return job_selected_weapons_;
  }

  // ---- live count ----
  // One pass of the live count; the label's text (empty after a failure).
  QString update_live_count();

  // ---- the conversion point between the boxes and the core ----
  MainWindowChoices window_choices() const override;
  void apply_choices(const MainWindowChoices& choices);

  // ---- SaveSlotHost ----
  TickStateMap tick_snapshot() const override;
  SaveChoiceLists choice_lists() const override;
  void apply_loaded_slot(const TickStateMap& ticks, const MainWindowChoices& choices) override;
  void hide_result_window() override;

  // ---- the calculation seam ----
  using CalculateHandler = std::function<void(MainWindow&)>;
  void set_calculate_handler(CalculateHandler handler) { calculate_handler_ = std::move(handler); }
  // The inputs of a calculation: the window's choices, the current save's
  // name and one reading of the tick states.
  CalcInputs calc_inputs() const;
  // The calculate button and F5: runs the handler (logs when none is set).
  void calculate();
  // The stop button and Esc: runs the stop handler (logs when none is set).
  void stop();
  using StopHandler = std::function<void()>;
  void set_stop_handler(StopHandler handler) { stop_handler_ = std::move(handler); }
  // Asked before the window closes; false defers the close (a running
  // calculation ends first and closes the window again).
  using CloseGuard = std::function<bool()>;
  void set_close_guard(CloseGuard guard) { close_guard_ = std::move(guard); }

  // ---- links and tools ----
  // Hands an address or a file to the desktop; QDesktopServices::openUrl
  // unless replaced (tests).
  using UrlOpener = std::function<void(const QUrl&)>;
  void set_url_opener(UrlOpener opener) { url_opener_ = std::move(opener); }
  // Web addresses: only http/https ones reach the opener (open_web_address).
  bool open_link(const std::string& address);
  // show_usage: "使用说明" of the working directory with its default handler.
  void show_usage();
  void donate();
  void skelmor();
  void blog();
  // grenlow: the credits box.
  void grenlow();
  // Starts the settings editor and returns at once.
  void open_quennet_editor();
  // costum: (re)opens the custom-values window; none after a failed read.
  void costum();
  CustomWindow* custom_window() const { return custom_window_.data(); }
  // The update check task (update_task.h), started on its own thread.
  void start_update_check();

 signals:
  void closed();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void build_row(const FixedWidget& row);
  void run_action(FixedAction action);
  std::vector<std::string> choices_of(ChoiceSource source) const;
  void set_box_text(FixedId id, const std::string& text);
  std::string box_text(FixedId id) const;

  MainWindowContext context_;
  const PictureStore& pictures_;
  LayoutConfig layout_;  // the layout the grid was built from
  QColor dark_main_;
  QColor dark_sub_;
  QFont guide_font_;
  GridModel model_;
  std::unique_ptr<Tooltips> tooltips_;
  std::unique_ptr<AnimationTicker> ticker_;
  EquipmentGrid* grid_ = nullptr;
  ResultWindowOwner* results_ = nullptr;
  WindowCalcCallbacks* calc_callbacks_ = nullptr;
  std::unique_ptr<SaveSlotControls> saves_;
  std::map<FixedId, QWidget*> widgets_;
  Combopicker* weapon_picker_ = nullptr;
  Combopicker* account_picker_ = nullptr;
  std::vector<PictureButton*> weapon_labels_;
  std::map<std::string, std::vector<std::string>> job_selected_weapons_;
  QTimer live_count_timer_;
  CalculateHandler calculate_handler_;
  UrlOpener url_opener_;
  QPointer<CustomWindow> custom_window_;
  StopHandler stop_handler_;
  CloseGuard close_guard_;
};

}  // namespace velk
