/*
 * Moves the main window's state to and from numbered slots of the save workbook, with the
 * questions and message boxes around each action. Loading runs in two halves: read_slot() gathers
 * everything without changing the window, then apply() hands it to the host and records the slot.
 * The automatic load puts the first half on a background thread and queues the second to the
 * window thread. Saving and loading both record the slot last used, which a later save compares
 * with the current one.
 */
#include "orlimar/gui/save_slot_controls.h"

#include <QComboBox>
#include <QLineEdit>
#include <fmt/format.h>

#include "common.h"
#include "config.h"

namespace velk {
namespace {
constexpr const char* kTitleConfirm = "确认";
constexpr const char* kTitleMistake = "误操作提醒";
constexpr const char* kTitleError = "错误";
constexpr const char* kTitleNotice = "通知";
constexpr const char* kTitleHint = "提示";
constexpr const char* kAskLoad = "确认读取存档吗？";
constexpr const char* kAskSave = "确认保存吗？";
constexpr const char* kSaved = "保存完成";
}  // namespace

SaveSlotControls::SaveSlotControls(QComboBox* box, AppState& app_state, SaveSlotHost& host,
                                   std::filesystem::path path, QObject* parent)
    : QObject(parent), box_(box), app_state_(app_state), host_(host), path_(std::move(path)) {
  refresh_box();
  // The box may be null: loading and saving still work from the application state, while renaming
  // does nothing.
  if (box_) {
    connect(box_, QOverload<int>::of(&QComboBox::activated), this, &SaveSlotControls::on_save_select_change);
  }
}

SaveSlotControls::~SaveSlotControls() {
  // Destroying a std::thread that is still joinable ends the program, so destruction waits for a
  // running read.
  if (start_load_.joinable()) start_load_.join();
}

void SaveSlotControls::refresh_box() {
  if (!box_) return;
  const QString typed = box_->currentText();
  const int current = app_state_.current_save_index();
  box_->clear();
  for (const std::string& name : app_state_.save_names()) box_->addItem(QString::fromStdString(name));
  // clear() dropped the selection, so it is set again from the application state. This does not
  // come back through on_save_select_change(), because activated fires only on a user's choice.
  if (current >= 0 && current < box_->count()) box_->setCurrentIndex(current);
  (void)typed;
}

void SaveSlotControls::on_save_select_change(int index) {
  if (index < 0) return;
  app_state_.set_current_save_index(index);
}

// Also runs on the background thread at start-up, so the host's choice_lists() gets called from
// there too.
LoadedSlotData SaveSlotControls::read_slot(int slot) const {
  LoadedSlotData data;
  data.slot = slot;
  const std::vector<std::string> names = app_state_.save_names();
  // With three names, slots 0 to 2 pass, while -1 and 3 throw.
  if (slot < 0 || slot >= static_cast<int>(names.size())) {
    throw std::out_of_range(fmt::format("save slot {} does not exist", slot));
  }
  data.choices = load_save_slot(path_, slot, data.ticks, host_.choice_lists(), names);
  return data;
}

bool SaveSlotControls::apply(const LoadedSlotData& data) {
  host_.apply_loaded_slot(data.ticks, data.choices);
  // Recorded after the host has applied the data, so a throw there leaves the earlier index in
  // place.
  app_state_.set_last_load_or_save_index(data.slot);
  return true;
}

bool SaveSlotControls::load_checklist_noconfirm(int slot) {
  try {
    // A failed read throws before apply() starts, so the window keeps its present state.
    return apply(read_slot(slot));
  } catch (const std::exception& e) {
    const std::string message = fmt::format(fmt::runtime(msg_load_failed), e.what());
    LOG_ERROR("{}", message);
    app_state_.notifier().message(MessageIcon::error, kTitleError, message);
    return false;
  }
}

void SaveSlotControls::load_checklist() {
  // Runs before the question, so answering no still closes the result window.
  if (config()->destroy_result_windows_when_click_load_checklist_button) host_.hide_result_window();
  if (!app_state_.notifier().ask_yes_no(kTitleConfirm, kAskLoad)) return;
  load_checklist_noconfirm(app_state_.current_save_index());
}

void SaveSlotControls::load_checklist_on_start(std::function<void(bool loaded)> done) {
  // Assigning over a joinable thread would end the program, so an earlier read is waited for
  // first.
  if (start_load_.joinable()) start_load_.join();
  start_load_ = std::thread([this, done] {
    std::shared_ptr<LoadedSlotData> data;
    std::string failure;
    try {
      // An exception must not leave the thread function; its text is carried over instead, and a
      // null `data` marks the failure for the queued half.
      data = std::make_shared<LoadedSlotData>(read_slot(0));
    } catch (const std::exception& e) {
      failure = e.what();
    }
    QMetaObject::invokeMethod(
        this,
        [this, data, failure, done] {
          bool loaded = false;
          if (data) {
            loaded = apply(*data);
            LOG_INFO("启动时自动读取首个配置完成");
          } else {
            const std::string message = fmt::format(fmt::runtime(msg_load_failed), failure);
            LOG_ERROR("{}", message);
            app_state_.notifier().message(MessageIcon::error, kTitleError, message);
          }
          // Joined before `done` runs, so start_load_running() is already false inside the
          // callback.
          if (start_load_.joinable()) start_load_.join();
          if (done) done(loaded);
        },
        Qt::QueuedConnection);
  });
}

void SaveSlotControls::save_checklist() {
  Notifier& notifier = app_state_.notifier();
  if (!notifier.ask_yes_no(kTitleConfirm, kAskSave)) return;
  const int slot = app_state_.current_save_index();
  const int last = app_state_.last_load_or_save_index();
  // With slot 0 loaded last and slot 2 now chosen, a second question names both; saving back to
  // slot 0 skips it.
  if (last != slot &&
      !notifier.ask_ok_cancel(kTitleMistake,
                              mistaken_save_warning(app_state_.save_name(last), app_state_.save_name(slot)))) {
    return;
  }
  try {
    const std::string name = app_state_.save_name(slot);
    save_save_slot(path_, slot, host_.tick_snapshot(), to_save_area_texts(host_.window_choices(), name));
  } catch (const std::exception& e) {
    const std::string message = fmt::format(fmt::runtime(msg_save_failed), e.what());
    LOG_ERROR("{}", message);
    notifier.message(MessageIcon::error, kTitleError, message);
    return;
  }
  notifier.message(MessageIcon::information, kTitleNotice, kSaved);
  // Reached only after a successful write, so a failed save leaves the mismatch check as it was.
  app_state_.set_last_load_or_save_index(slot);
}

void SaveSlotControls::change_save_name() {
  if (!box_) return;
  Notifier& notifier = app_state_.notifier();
  const int slot = app_state_.current_save_index();
  const std::string new_name = box_->currentText().toStdString();
  const std::string old_name = app_state_.save_name(slot);
  // A refused name returns before refresh_box(), leaving the typed text in the box for correction.
  if (std::optional<RenameRefusal> refusal = check_new_save_name(old_name, new_name)) {
    notifier.message(refusal->is_error ? MessageIcon::error : MessageIcon::information,
                     refusal->is_error ? kTitleError : kTitleHint, std::string(refusal->message));
    return;
  }
  try {
    rename_save_slot(path_, slot, old_name, new_name);
  } catch (const std::exception& e) {
    const std::string message = fmt::format(fmt::runtime(msg_rename_failed), e.what());
    LOG_ERROR("{}", message);
    notifier.message(MessageIcon::error, kTitleError, message);
    return;
  }
  // The workbook is renamed first, so a failed write leaves the name in memory unchanged.
  // refresh_box() must follow this call, since it refills the list from the stored names.
  app_state_.rename_slot(slot, new_name);
  refresh_box();
  notifier.message(MessageIcon::information, kTitleNotice, kSaved);
}

}  // namespace velk
