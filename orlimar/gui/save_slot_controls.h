// The save-slot controls of the main window (the load, save and rename
// buttons and the save-slot choice): the save-slot box, and the load, save and
// rename actions with their question and failure boxes, the automatic load of
// slot 0 after start-up, all through the core's save workbook functions (which
// write a whole new file beside preset.xlsx and rename it over the old one).
//
// Window thread, except the reading half of the automatic load, which runs on
// a background thread and hands its result to the window thread.
#pragma once

#include <QObject>
#include <QPointer>
#include <filesystem>
#include <functional>
#include <thread>

#include "orlimar/app_state.h"
#include "save_workbook.h"

#include <QComboBox>

namespace velk {

// What the controls need of the main window.
class SaveSlotHost {
 public:
  virtual ~SaveSlotHost() = default;
  // The choices of the boxes and pickers (the save area's texts).
  virtual MainWindowChoices window_choices() const = 0;
  // One reading of the tick states.
  virtual TickStateMap tick_snapshot() const = 0;
  // The lists the load resolves the stored texts against.
  virtual SaveChoiceLists choice_lists() const = 0;
  // Applies a loaded slot: the choices in their load order, then the ticks.
  virtual void apply_loaded_slot(const TickStateMap& ticks, const MainWindowChoices& choices) = 0;
  // hide_result_window_if_exists.
  virtual void hide_result_window() = 0;
};

// A slot as read from the workbook, before it is applied.
struct LoadedSlotData {
  int slot = 0;
  TickStateMap ticks;
  MainWindowChoices choices;
};

class SaveSlotControls : public QObject {
  Q_OBJECT

 public:
  SaveSlotControls(QComboBox* box, AppState& app_state, SaveSlotHost& host,
                   std::filesystem::path path = std::filesystem::path(save_workbook_file), QObject* parent = nullptr);
  ~SaveSlotControls() override;

  QComboBox* box() const { return box_; }
  const std::filesystem::path& path() const { return path_; }

  // The box's list from the application state's save names.
  void refresh_box();
  // on_save_select_change: a list choice sets the current save.
  void on_save_select_change(int index);

  // The load button: closes the result window when configured, asks, loads.
  void load_checklist();
  // Loads `slot` into the window; false (after the error box) on failure.
  bool load_checklist_noconfirm(int slot);
  // The save button.
  void save_checklist();
  // The rename button.
  void change_save_name();

  // The automatic load of slot 0: read on a background thread, applied on the
  // window thread; `done` (optional) runs on the window thread afterwards.
  void load_checklist_on_start(std::function<void(bool loaded)> done = {});
  bool start_load_running() const { return start_load_.joinable(); }

 private:
  LoadedSlotData read_slot(int slot) const;  // throws
  bool apply(const LoadedSlotData& data);

  QPointer<QComboBox> box_;
  AppState& app_state_;
  SaveSlotHost& host_;
  std::filesystem::path path_;
  std::thread start_load_;
};

}  // namespace velk
