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
};

// Modal Qt message boxes.
class QtDialogs : public Dialogs {
 public:
  void information(const QString& title, const QString& text) override;
  void critical(const QString& title, const QString& text) override;
  bool confirm_delete() override;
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
  Config(EditorPaths paths, Dialogs& dialogs, SettingItems items, std::unique_ptr<QWidget> window);
  // Looks up every widget; returns the name of a missing one, or "".
  std::string bind_widgets();
  void connect_operations();
  // A fresh read of the file; nullopt after the "找不到配置文件!" box.
  std::optional<SettingItems> read_items();
  void refill_names(const std::vector<std::string>& names);
  void set_position(std::size_t position, const GuiValue& value);
  void set_placeholders(const std::vector<std::string>& fields, const QString& text);
  QString name_text() const;

  EditorPaths paths_;
  Dialogs& dialogs_;
  SettingItems config_items_;
  std::unique_ptr<QWidget> window_;
  std::map<std::string, QComboBox*, std::less<>> combos_;
  std::map<std::string, QLineEdit*, std::less<>> fields_;
  std::map<std::string, QCheckBox*, std::less<>> checks_;
  std::map<std::string, QPushButton*, std::less<>> buttons_;

  friend class WidgetFormValues;
};

}  // namespace velk::quennet
