// The calculation from the main window: the calculate button (and F5) starts a
// run on a background calculation thread with the inputs read from the
// widgets at that moment; the stop button (and Esc) stops it; the progress
// label and bar follow it; at its end the result window is built and then the
// export starts.
//
// One run at a time: while one goes, the calculate button is disabled and F5
// does nothing. Closing the main window during a run stops the run and closes
// the window once the run has ended (so no box is left waiting and every worker
// is idle); the destructor stops and joins a run still going.
//
// The calculation thread reaches the window only through the run's callbacks
// (WindowCalcCallbacks), which post to the window thread. Window thread only.
#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <chrono>
#include <functional>
#include <optional>
#include <thread>

#include "calc_run.h"
#include "window_geometry.h"

class QProgressBar;
class QLabel;

namespace velk {

class GuiNotifier;
class MainWindow;
class PictureStore;
class ResultWindow;

struct ProgressFigures {
  QString label;            // "用时={}\n已计算有效搭配={}"
  int produced = 0;         // work items put so far
  int done = 0;             // of them done
  bool producing = false;   // the search is still putting items
  QString time_left;        // empty until a tenth of the search is done
};

class CalcController : public QObject {
  Q_OBJECT

 public:
  // `env` and everything it points to outlive the controller; so do
  // `window`, `pictures` and `notifier` (optional: boxes without an owner).
  CalcController(MainWindow& window, CalcEnvironment env, const PictureStore& pictures,
                 SecondaryWindowGeometry geometry, GuiNotifier* notifier = nullptr, QObject* parent = nullptr);
  ~CalcController() override;

  void start();
  void stop();
  bool running() const { return thread_.joinable(); }
  // The last outcome, set on the window thread when a run has ended.
  const std::optional<CalcOutcome>& last_outcome() const { return last_outcome_; }
  ResultWindow* result_window() const;
  QProgressBar* progress_bar() const { return bar_; }
  // The estimate of the time left, under the bar while it is known.
  QLabel* time_left_label() const { return time_left_label_; }
  // One progress reading (the 0.1 s timer's work); never waits for the run.
  void update_progress();
  // Elapsed time and scored results of the run; `wait` for the rankings' lock.
  void read_progress_counters(bool wait);
  const ProgressFigures& progress() const { return figures_; }

 signals:
  void run_ended();
  void results_shown(ResultWindow* window);

 private:
  void finish(CalcOutcome outcome);
  // The bar and the time left under the progress label's text.
  void place_under_label();
  void show_results(const ShownResults& results);
  void start_export(const ExportRequest& request);
  bool allow_close();

  MainWindow& window_;
  CalcEnvironment env_;
  const PictureStore& pictures_;
  SecondaryWindowGeometry geometry_;
  QPointer<GuiNotifier> notifier_;
  std::thread thread_;
  bool close_after_run_ = false;
  std::optional<CalcOutcome> last_outcome_;
  QTimer progress_timer_;
  QPointer<QLabel> progress_label_;
  QProgressBar* bar_ = nullptr;
  QLabel* time_left_label_ = nullptr;
  ProgressFigures figures_;
  QString elapsed_text_ = QStringLiteral("0s");
  long long count_ = 0;
};

}  // namespace velk
