// The owner of the result window. The result window itself comes
// with the calculation from the window; until then the owner holds none and
// hiding is a no-op. The load button asks it to close an open result window
// first, and the calculation will hand it the window it builds.
//
// Window thread only.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

namespace velk {

class ResultWindowOwner : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  // Takes `window` as the current result window (closing an earlier one).
  void set_result_window(QWidget* window);
  QWidget* result_window() const { return window_.data(); }
  // hide_result_window_if_exists: closes (destroys) the current window.
  void hide_result_window_if_exists();

 private:
  QPointer<QWidget> window_;
};

}  // namespace velk
