/*
 * Carries the outputs of a calculation from its thread to the window's objects. Message boxes go
 * directly to the notifier; the other calls use invokeMethod with AutoConnection, which runs at
 * once on the receiver's own thread and is queued from another.
 */
#include "orlimar/gui/window_calc_callbacks.h"

#include <QLabel>

#include "common.h"
#include "orlimar/gui/result_window_owner.h"
#include "orlimar/notifier.h"

namespace velk {

WindowCalcCallbacks::WindowCalcCallbacks(QLabel* status_label, Notifier& notifier, ResultWindowOwner& results,
                                         QObject* parent)
    : QObject(parent), status_(status_label), notifier_(notifier), results_(results) {}

void WindowCalcCallbacks::set_status(const std::string& text) {
  // Converted and captured by value, since a queued call runs after the caller's string may be
  // gone.
  const QString qtext = QString::fromStdString(text);
  QMetaObject::invokeMethod(
      this,
      [this, qtext] {
        if (status_) {
          status_->setText(qtext);
          status_->adjustSize();
        }
      },
      Qt::AutoConnection);
}

void WindowCalcCallbacks::show_message(MessageIcon icon, const std::string& title, const std::string& text) {
  notifier_.message(icon, title, text);
}

void WindowCalcCallbacks::hide_result_window() {
  // The receiver is results_, so the call runs on that object's thread.
  QMetaObject::invokeMethod(&results_, [this] { results_.hide_result_window_if_exists(); }, Qt::AutoConnection);
}

void WindowCalcCallbacks::show_results(const ShownResults& results) {
  QMetaObject::invokeMethod(
      this,
      [this, results] {
        if (on_results_) on_results_(results);
      },
      Qt::AutoConnection);
}

void WindowCalcCallbacks::export_results(const ExportRequest& request) {
  QMetaObject::invokeMethod(
      this,
      [this, request] {
        if (on_export_) on_export_(request);
      },
      Qt::AutoConnection);
}

}  // namespace velk
