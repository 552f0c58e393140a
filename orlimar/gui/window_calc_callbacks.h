// The calculation's outputs in the window program (CalcCallbacks of the core):
// status texts go to the status label and message boxes to the notifier, each
// handed to the window thread; hiding the result window goes to its owner.
// The results and the export request are copied and handed to the window
// thread, where the handlers set by the calculation controller take them (the
// result window first, then the export). Every hand-over is tied to this
// object: once it is destroyed nothing more arrives.
#pragma once

#include <QLabel>
#include <QObject>
#include <QPointer>
#include <functional>

#include "calc_run.h"

namespace velk {

class Notifier;
class ResultWindowOwner;

class WindowCalcCallbacks : public QObject, public CalcCallbacks {
  Q_OBJECT

 public:
  WindowCalcCallbacks(QLabel* status_label, Notifier& notifier, ResultWindowOwner& results,
                      QObject* parent = nullptr);

  void set_status(const std::string& text) override;
  void show_message(MessageIcon icon, const std::string& title, const std::string& text) override;
  void hide_result_window() override;
  void show_results(const ShownResults& results) override;
  void export_results(const ExportRequest& request) override;

  // Window thread: what takes the results and the export request there.
  void set_results_handler(std::function<void(const ShownResults&)> handler) { on_results_ = std::move(handler); }
  void set_export_handler(std::function<void(const ExportRequest&)> handler) { on_export_ = std::move(handler); }

 private:
  std::function<void(const ShownResults&)> on_results_;
  std::function<void(const ExportRequest&)> on_export_;
  QPointer<QLabel> status_;
  Notifier& notifier_;
  ResultWindowOwner& results_;
};

}  // namespace velk
