// The drop-down list of a Combopicker: a frame with a 1-pixel border holding a vertically
// scrolled column of check buttons, one per value in the given order. The
// list takes the width of the frame and scrolls when it is taller than the
// default height; the mouse wheel scrolls as Qt's scroll areas do.
#pragma once

#include <QFrame>
#include <map>
#include <string>
#include <vector>

class QCheckBox;

namespace velk {

class PickerList : public QFrame {
  Q_OBJECT

 public:
  // The list area's default height in pixels (a Tk canvas's default height).
  static constexpr int default_height = 265;

  PickerList(QWidget* window, const std::vector<std::string>& values);

  void set_ticked(const std::string& value, bool ticked);
  bool is_ticked(const std::string& value) const;
  QCheckBox* check_button(const std::string& value) const;
  const std::vector<std::string>& values() const { return values_; }

 signals:
  // A press on the check button of `value`.
  void pressed_value(const QString& value);

 private:
  std::vector<std::string> values_;
  std::map<std::string, QCheckBox*> buttons_;
};

}  // namespace velk
