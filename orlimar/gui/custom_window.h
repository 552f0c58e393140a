// The custom-values window ("统一自定义"): the captions and the 25 labelled
// fields of custom_fields() at their positions, each field starting with its
// cell of sheet "custom", and the "保存" button, which saves all 25 texts
// through save_custom_settings() and closes the window when that succeeded.
//
// A top-level window owned by the main window (destroyed with it, deleted when
// closed), kept above the others. Its boxes go through the program's notifier.
// Window thread only.
#pragma once

#include <QFont>
#include <QWidget>
#include <vector>

#include "custom_settings.h"
#include "window_geometry.h"

class QPushButton;

namespace velk {

class Notifier;

struct CustomWindowContext {
  CustomSaveTarget target;        // both workbooks and the rows of sheet "one"
  Notifier* notifier = nullptr;   // required; outlives the window
  WindowRect geometry;            // 620 x 400 beside the main window
  bool resizable = false;         // main_window_resizable
  QFont guide_font;
  QFont mid_font;
};

class CustomWindow : public QWidget {
  Q_OBJECT

 public:
  // Builds the window with `values` in the fields; does not show it.
  CustomWindow(QWidget* owner, CustomWindowContext context, const CustomValues& values);

  // The field of custom_fields()[index]: a QLineEdit or an editable QComboBox.
  QWidget* field(int index) const { return fields_.at(static_cast<std::size_t>(index)); }
  QPushButton* save_button() const { return save_button_; }
  // The fields' texts, in CustomValues order.
  CustomValues values() const;
  // save_custom: saves; closes the window when saved. Returns whether saved.
  bool save();

 private:
  CustomWindowContext context_;
  std::vector<QWidget*> fields_;
  QPushButton* save_button_ = nullptr;
};

}  // namespace velk
