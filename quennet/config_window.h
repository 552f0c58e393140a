// The editor window's controller (`Config`): loads the form "UI/config.ui" at run
// time, knows its widgets only by object name, shows and empties the form, and
// saves, adds and deletes items of the per-account settings file.
//
// Window thread only. The controller owns the loaded form widget and the item
// list `configItems` read at start; message boxes go through a `Dialogs` that
// must outlive it.
#pragma once

#include <QObject>
#include <QString>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "quennet/settings_file.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QMessageBox;
class QPushButton;
class QWidget;

namespace velk::quennet {

// The message boxes the controller shows; tests replace them.
class Dialogs {
 public:
  virtual ~Dialogs() = default;
  virtual void information(const QString& title, const QString& text) = 0;
  virtual void critical(const QString& title, const QString& text) = 0;
  // The delete warning; true when the user chose "删除".
  virtual bool confirm_delete() = 0;
  // A question with the buttons "确定" and "取消" (the default); true for "确定".
  virtual bool question(const QString& title, const QString& text) = 0;
};

// Modal Qt message boxes.
class QtDialogs : public Dialogs {
 public:
  void information(const QString& title, const QString& text) override;
  void critical(const QString& title, const QString& text) override;
  bool confirm_delete() override;
  bool question(const QString& title, const QString& text) override;
};

// The delete warning box ("警告"), not yet shown; `remove` receives its "删除" button.
std::unique_ptr<QMessageBox> make_delete_warning_box(QPushButton** remove = nullptr);

struct EditorPaths {
  QString form = QStringLiteral("UI/config.ui");
  std::filesystem::path settings = "../setting/account_other_bonus_attributes.yaml";
};

class Config : public QObject {
  Q_OBJECT

 public:
  // Reads the settings file, loads the form, connects the operations and shows
  // the first item (start steps 1 to 3). On failure shows a critical box and
  // returns nullptr. The window is not shown yet.
  //
  // Saving and deleting build on the file as it is on disk: when it changed
  // since the controller last read or wrote it, the edit applies to the new
  // content. Every failure shows a critical box naming the reason; the file and
  // the form are then left as they were.
  static std::unique_ptr<Config> start(const EditorPaths& paths, Dialogs& dialogs);
  ~Config() override;

  QWidget* window() const { return window_.get(); }
  const SettingItems& items() const { return config_items_; }

  void change_config();
  void change_attributes(int index);
  void change_attack(int index);
  void change_category();
  void change_func(int index);
  void change_lv(int index);
  void save_button();
  void save_config();
  void add_button();
  void minus_button();
  void read_config(const SettingItems& items, std::size_t index);
  void clear_config();

  // The form state in `gui_config` order.
  std::vector<GuiValue> collect_gui_config() const;

 private:
  Config(EditorPaths paths, Dialogs& dialogs, ReadResult read, std::unique_ptr<QWidget> window);
  // Looks up every widget; returns the name of a missing one, or "".
  std::string bind_widgets();
  void connect_operations();
  // A fresh read of the file; nullopt after a box ("找不到配置文件!" or the
  // format error).
  std::optional<ReadResult> read_file();
  std::optional<SettingItems> read_items();
  // A fresh read of the file; when its text changed since the last read or
  // write, the new content replaces `configItems`. Returns a copy of
  // `configItems` to edit, or nullopt after a box.
  std::optional<SettingItems> items_to_update();
  // Writes `items` and makes them `configItems`; on failure shows
  // `what` + the reason in a box and returns false.
  bool write_items(SettingItems items, const QString& what);
  void show_failure(const QString& what, const std::string& reason);
  // Asks before a save replaces the entries of a hand-written item; true to go on.
  bool confirm_replacing(const YAML::Node& item);
  // Why the form gave no entries (`EntriesResult::failure`), for the user;
  // focuses the field at fault.
  std::string describe_entries_failure(const std::string& failure);
  void refill_names(const std::vector<std::string>& names);
  void set_position(std::size_t position, const GuiValue& value);
  void set_placeholders(const std::vector<std::string>& fields, const QString& text);
  QString name_text() const;

  EditorPaths paths_;
  Dialogs& dialogs_;
  SettingItems config_items_;
  std::string config_text_;  // the file's text when `configItems` was read or written
  std::unique_ptr<QWidget> window_;
  std::map<std::string, QComboBox*, std::less<>> combos_;
  std::map<std::string, QLineEdit*, std::less<>> fields_;
  std::map<std::string, QCheckBox*, std::less<>> checks_;
  std::map<std::string, QPushButton*, std::less<>> buttons_;

  friend class WidgetFormValues;
};

}  // namespace velk::quennet
