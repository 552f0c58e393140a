// The calculation's outputs in the window program (CalcCallbacks of the core):
// status texts go to the status label and message boxes to the notifier, each
// handed to the window thread; hiding the result window goes to its owner.
// Showing the results and exporting them belong to the calculation from the
// window, which is not built yet: until then they only write a log line.
#pragma once

#include <QObject>
#include <QPointer>

#include "calc_run.h"


#include <QLabel>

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

 private:
  QPointer<QLabel> status_;
  Notifier& notifier_;
  ResultWindowOwner& results_;
};

}  // namespace velk
