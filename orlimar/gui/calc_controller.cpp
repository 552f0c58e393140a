/*
 * Runs one search at a time on a background thread and keeps the main window in step with it. A
 * start gathers the inputs on the window thread and hands them to the new thread; the outcome
 * returns as a queued call to finish, which joins the thread and restores the widgets. In between,
 * a timer copies the shared run counters into the label, the bar and the time estimate. Whether
 * thread_ is joinable is the mark of a run in progress, which the start, stop and close paths all
 * test.
 */
#include "orlimar/gui/calc_controller.h"

#include <QLabel>
#include <QProgressBar>

#include "common.h"
#include "config.h"
#include "export.h"
#include "min_heap_with_queue.h"
#include "orlimar/gui/animation_ticker.h"
#include "orlimar/gui/gui_notifier.h"
#include "orlimar/gui/main_window.h"
#include "orlimar/gui/picture_button.h"
#include "orlimar/gui/result_window.h"
#include "orlimar/gui/result_window_owner.h"
#include "orlimar/gui/tooltips.h"
#include "orlimar/gui/window_calc_callbacks.h"
#include "orlimar/model/run_progress.h"
#include "worker_pool.h"

namespace velk {

CalcController::CalcController(MainWindow& window, CalcEnvironment env, const PictureStore& pictures,
                               SecondaryWindowGeometry geometry, GuiNotifier* notifier, QObject* parent)
    : QObject(parent), window_(window), env_(std::move(env)), pictures_(pictures), geometry_(geometry),
      notifier_(notifier) {
  window_.set_calculate_handler([this](MainWindow&) { start(); });
  window_.set_stop_handler([this] { stop(); });
  window_.set_close_guard([this] { return allow_close(); });
  WindowCalcCallbacks& callbacks = window_.calc_callbacks();
  callbacks.set_results_handler([this](const ShownResults& results) { show_results(results); });
  callbacks.set_export_handler([this](const ExportRequest& request) { start_export(request); });

  progress_label_ = window_.text_label(FixedId::progress);
  if (progress_label_) {
    // a thin bar under the progress label: the share of the work items done
    bar_ = new QProgressBar(&window_);
    bar_->setObjectName(QStringLiteral("progress_bar"));
    bar_->setTextVisible(false);
    // The bar counts in thousandths, so a share of 0.25 is shown as the value 250.
    bar_->setRange(0, 1000);
    bar_->setValue(0);
    bar_->resize(140, 4);  // placed under the label's text by place_under_label
    bar_->hide();
    // under the bar, in the label's font and colours
    time_left_label_ = new QLabel(&window_);
    time_left_label_->setObjectName(QStringLiteral("time_left_label"));
    time_left_label_->setFont(progress_label_->font());
    time_left_label_->setPalette(progress_label_->palette());
    time_left_label_->setAutoFillBackground(progress_label_->autoFillBackground());
    time_left_label_->hide();
    place_under_label();
  }
  progress_timer_.setInterval(100);
  connect(&progress_timer_, &QTimer::timeout, this, &CalcController::update_progress);
  // The timer also fires between runs; update_progress then goes no further than the label,
  // because thread_ is not joinable.
  progress_timer_.start();
}

CalcController::~CalcController() {
  if (thread_.joinable()) {
    if (env_.shared != nullptr) {
      // The stop must be requested before the join, or the join would block the window thread for
      // the rest of the search. When stop_calc returns false, the request is left in exit_calc.
      if (!stop_calc(*env_.shared)) env_.shared->exit_calc().store(exit_calc_stop_requested);
    }
    thread_.join();
  }
  if (env_.shared != nullptr) {
    // With the thread joined, a request still standing is replaced by 1. Any other value stays,
    // because the exchange succeeds only when exit_calc still equals exit_calc_stop_requested.
    int stop = exit_calc_stop_requested;
    env_.shared->exit_calc().compare_exchange_strong(stop, 1);
  }
}

ResultWindow* CalcController::result_window() const {
  return qobject_cast<ResultWindow*>(window_.results().result_window());
}

void CalcController::start() {
  if (thread_.joinable()) {
    LOG_INFO("calculate: a calculation is running; the press starts nothing");
    return;
  }
  CalcInputs inputs = window_.calc_inputs();  // the widgets and the tick states, read now
  env_.save_names = window_.app_state().save_names();
  if (PictureButton* button = window_.picture(FixedId::calculate)) button->setEnabled(false);
  elapsed_text_ = QStringLiteral("0s");
  count_ = 0;
  figures_ = {};
  // thread_ is not joinable yet, so this call ends after the label; the bar gets its busy state
  // just below.
  update_progress();  // the label starts from zero, not from the last run's figures
  if (bar_) {
    bar_->setRange(0, 0);  // busy until the search puts its items
    bar_->setToolTip(QString());
    bar_->show();
  }
  if (time_left_label_) time_left_label_->hide();
  QPointer<CalcController> self(this);
  // The callback itself only queues a call: finish joins the calculation thread, which that thread
  // cannot do to itself, and it touches widgets.
  thread_ = calc_thread(std::move(inputs), env_, window_.calc_callbacks(), [self](CalcOutcome outcome) {
    // posted to the window thread; dropped when the controller is gone (it joins first)
    QMetaObject::invokeMethod(
        self.data(), [self, outcome = std::move(outcome)]() mutable {
          if (self) self->finish(std::move(outcome));
        },
        Qt::QueuedConnection);
  });
}

// Only asks for the stop and returns at once. The run counts as going until finish has joined its
// thread, so a start pressed in between is still refused.
void CalcController::stop() {
  if (!thread_.joinable() || env_.shared == nullptr) {
    LOG_INFO("手动停止计算");
    LOG_INFO("stop: no calculation is running");
    return;
  }
  // a run still preparing keeps the request and stops when its search starts
  if (!stop_calc(*env_.shared)) env_.shared->exit_calc().store(exit_calc_stop_requested);
}

// Refusing the close here is only a delay: close_after_run_ makes finish call close() again, and
// by then the thread is joined, so this guard answers true.
bool CalcController::allow_close() {
  if (!thread_.joinable()) return true;
  LOG_INFO("the main window closes during a calculation: stopping it first");
  close_after_run_ = true;
  stop();
  return false;
}

void CalcController::finish(CalcOutcome outcome) {
  // Joined first, so that running() is already false for the slots of run_ended and for the close
  // guard.
  if (thread_.joinable()) thread_.join();
  if (env_.shared != nullptr) {
    int stop = exit_calc_stop_requested;  // a run that ended before its search
    env_.shared->exit_calc().compare_exchange_strong(stop, 1);
  }
  // The label freezes on the run's final figures, also for a run shorter than
  // the label's period.
  read_progress_counters(true);
  update_progress();
  if (bar_) {
    bar_->setRange(0, 1000);
    // Only a run that finished without a stop fills the bar; after any other outcome it stays at
    // the value it had.
    bar_->setValue(outcome.finished && !outcome.stopped ? 1000 : bar_->value());
  }
  if (time_left_label_) time_left_label_->hide();  // nothing is left
  if (PictureButton* button = window_.picture(FixedId::calculate)) button->setEnabled(true);
  // Stored before the signal, so that a slot of run_ended can read last_outcome().
  last_outcome_ = std::move(outcome);
  emit run_ended();
  if (close_after_run_) {
    close_after_run_ = false;
    window_.close();
  }
}

void CalcController::read_progress_counters(bool wait) {
  if (env_.progress == nullptr) return;
  // The start time is an atomic and needs no lock, so the elapsed time moves on even when the
  // rankings are busy.
  elapsed_text_ = QString::fromStdString(format_time(now_seconds() - env_.progress->counting_start.load()));
  // Deferred so that one path serves both callers: finish waits for the exact count, the timer
  // only tries. After a failed try count_ keeps its previous value.
  std::unique_lock lock(env_.progress->mutex, std::defer_lock);
  if (wait) {
    lock.lock();
  } else if (!lock.try_lock()) {
    return;  // a snapshot of the rankings; while the run goes, never wait for it
  }
  long long count = 0;
  for (const auto& ranking : env_.progress->minheap_with_queues) {
    if (ranking) count += ranking->minheap.processed_result_count();
  }
  count_ = count;
}

void CalcController::show_results(const ShownResults& results) {
  if (close_after_run_) return;  // the window is closing
  if (!ResultWindow::has_results(results)) return;
  const std::shared_ptr<const Config> cfg = config();
  ResultWindowContext context;
  // The context takes addresses, not copies, so the pictures, tooltips, ticker and names must stay
  // alive as long as the result window uses them.
  context.pictures = &pictures_;
  context.tooltips = &window_.tooltips();
  context.ticker = &window_.ticker();
  context.names = &env_.game_data->equip_index_to_realname;
  context.geometry = geometry_.result_window;
  context.resizable = cfg->main_window_resizable;
  auto* result = new ResultWindow(&window_, context, results);
  // Registered before results_shown is emitted, so that result_window() already finds it in the
  // slots.
  window_.results().set_result_window(result);
  result->show();
  result->raise();
  result->activateWindow();
  emit results_shown(result);
}

void CalcController::start_export(const ExportRequest& request) {
  if (close_after_run_) return;
  export_result(request, config()->export_result_as_excel);
}

// Has to follow each adjustSize of the label, since both positions hang on its bottom edge. A
// label at y 100 and 30 high has bottom 129, so the 4 pixel bar goes to 132 and the time left to
// 138. The two widgets are created together, so testing bar_ covers both.
void CalcController::place_under_label() {
  if (!bar_) return;
  const QRect label = progress_label_->geometry();
  bar_->move(label.x(), label.bottom() + 3);
  time_left_label_->move(label.x(), bar_->geometry().bottom() + 3);
}

void CalcController::update_progress() {
  if (env_.shared == nullptr) return;
  // Counters are read only while exit_calc is 0; otherwise the label is rebuilt from the figures
  // last stored.
  if (env_.shared->exit_calc().load() == 0) read_progress_counters(false);
  figures_.label = QStringLiteral("用时=%1\n已计算有效搭配=%2").arg(elapsed_text_).arg(count_);
  if (progress_label_) {
    progress_label_->setText(figures_.label);
    progress_label_->adjustSize();
    place_under_label();
  }
  if (!thread_.joinable() || env_.progress == nullptr || env_.pool == nullptr) return;
  RunCounters counters;
  counters.produced = env_.progress->produced_items.load();
  counters.producing = env_.progress->producing.load();
  counters.produced_share = env_.progress->produced_share.load();
  // The two counts are read at different moments while items are still being put: 10 produced and
  // then 12 unfinished would give -2, hence the floor of 0.
  counters.done = std::max(0, counters.produced - env_.pool->unfinished_items());
  figures_.produced = counters.produced;
  figures_.producing = counters.producing;
  figures_.done = counters.done;
  if (!bar_) return;
  const std::optional<double> done = done_share(counters);
  if (!done) {
    bar_->setRange(0, 0);  // busy until the search puts its first item
    return;
  }
  bar_->setRange(0, 1000);
  bar_->setValue(static_cast<int>(1000.0 * *done));
  const std::optional<double> left = time_left(*done, now_seconds() - env_.progress->counting_start.load());
  // Without an estimate the label and tooltip stay as they are; start has hidden the label, so it
  // appears with the run's first estimate.
  if (!left) return;
  figures_.time_left = QStringLiteral("剩余约 %1").arg(QString::fromStdString(format_time(*left)));
  bar_->setToolTip(figures_.time_left);
  if (time_left_label_) {
    time_left_label_->setText(figures_.time_left);
    time_left_label_->adjustSize();
    time_left_label_->show();
  }
}

}  // namespace velk
