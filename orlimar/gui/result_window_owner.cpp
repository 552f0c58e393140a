/*
 * Keeps at most one result window: taking a different one closes the earlier and leaves its
 * deletion to the event loop.
 */
#include "orlimar/gui/result_window_owner.h"

namespace velk {

void ResultWindowOwner::set_result_window(QWidget* window) {
  if (window_ && window_ != window) hide_result_window_if_exists();
  window_ = window;
}

void ResultWindowOwner::hide_result_window_if_exists() {
  if (!window_) return;
  QWidget* window = window_.data();
  window_.clear();
  window->close();
  window->deleteLater();
}

}  // namespace velk
