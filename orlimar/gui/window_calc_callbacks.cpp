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
  QMetaObject::invokeMethod(&results_, [this] { results_.hide_result_window_if_exists(); }, Qt::AutoConnection);
}

void WindowCalcCallbacks::show_results(const ShownResults& results) {
  LOG_INFO("show_results: {} rankings (the result window comes with the calculation from the window)",
           results.rankings.size());
}

void WindowCalcCallbacks::export_results(const ExportRequest&) {
  LOG_INFO("export_results: the export from the window comes with the calculation from the window");
}

}  // namespace velk
