// Combopicker: a read-only entry whose text is the selection (the
// chosen values joined by ","), with a drop-down PickerList of check buttons.
// A click on the entry shows the list below it, as wide as the entry, above the
// window's other widgets; a click anywhere else in the application, or Escape
// in the entry, hides it. Hand-made selections are sorted; selections set by
// the program keep their order.
//
// Window thread only.
#pragma once

#include <QLineEdit>
#include <QPointer>
#include <functional>
#include <string>
#include <vector>

#include "orlimar/gui/picker_list.h"

namespace velk {


class Combopicker : public QLineEdit {
  Q_OBJECT

 public:
  Combopicker(QWidget* parent, const std::vector<std::string>& values, int width_chars);
  ~Combopicker() override;

  std::string current_value() const;
  // The text split at ","; an empty text gives one empty text.
  std::vector<std::string> get_selected_entrys() const;
  // The program's selection (null: absent).
  void set(const std::vector<std::string>* values);
  void set(const std::vector<std::string>& values) { set(&values); }
  // Replaces the choices: a new list, empty text, no change handler.
  void set_values(const std::vector<std::string>& values);
  const std::vector<std::string>& values() const { return values_; }

  void show_picker();
  void hide_picker();
  bool picker_shown() const { return shown_; }
  PickerList* picker() const { return picker_; }

  // The change handler (the weapon change for the weapon picker).
  std::function<void()> on_change;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void make_picker();
  void on_pressed(const QString& value);
  void changed();

  std::vector<std::string> values_;
  QPointer<PickerList> picker_;
  bool shown_ = false;
};

}  // namespace velk
