// Timing of a calculation from the main window on the demo installation (not a
// test), with logging set up as the program does and a pool of the program's
// own worker processes (build/orlimar/orlimar beside build/bench):
// - the run's end to the result window drawn: from the search's end (every
//   work item done: the rankings' "after join" log lines) to the first paint of
//   the result window's canvas, through the final fetch, the texts of the ranks
//   and the window's build;
// - the window thread's stalls while the run goes: a 10 ms timer on the window
//   thread, the largest lateness of its ticks from the press to the run's end
//   (the result window's build included);
// - the run's own elapsed time ("计算耗时时间"), to set beside the headless run's.
// Usage: calc_window_timing DEMO_DIR [SLOT] [ROUNDS] [WORKERS]   (workers: the configured count)
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <spdlog/sinks/base_sink.h>
#include <vector>

#include "common.h"
#include "orlimar/gui/calc_controller.h"
#include "orlimar/gui/main_window.h"
#include "orlimar/gui/picture_button.h"
#include "orlimar/gui/picture_store.h"
#include "orlimar/gui/result_window.h"
#include "orlimar/gui/save_slot_controls.h"
#include "orlimar/model/fixed_widgets.h"
#include "window_geometry.h"
#include "window_state_fixture.h"

namespace fs = std::filesystem;
using namespace velk;

namespace {

double now_ms() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Notes the moment the search has ended (the first "after join" line of the
// rankings, written when every work item is done) and the run's own time (its
// elapsed-time line, written at its very end).
class RunEndSink final : public spdlog::sinks::base_sink<std::mutex> {
 public:
  std::atomic<double> at_ms{0};
  std::atomic<double> seconds{0};

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override {
    const std::string_view text(msg.payload.data(), msg.payload.size());
    if (at_ms == 0 && text.find(": after join ") != std::string_view::npos) at_ms = now_ms();
    constexpr std::string_view mark = "计算耗时时间 = ";
    if (text.substr(0, mark.size()) == mark) seconds = std::atof(std::string(text.substr(mark.size())).c_str());
  }
  void flush_() override {}
};

// Stamps the first paint of a widget.
class FirstPaint final : public QObject {
 public:
  double at_ms = 0;

 protected:
  bool eventFilter(QObject* object, QEvent* event) override {
    if (event->type() == QEvent::Paint && at_ms == 0) at_ms = now_ms();
    return QObject::eventFilter(object, event);
  }
};

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (auto worker = parse_worker_args(argc, argv)) return run_worker(*worker, search_work_routine);
  QApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: calc_window_timing DEMO_DIR [SLOT] [ROUNDS] [WORKERS]\n");
    return 2;
  }
  const int slot = argc > 2 ? std::atoi(argv[2]) : 3;
  const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;
  const fs::path orlimar = fs::absolute(fs::path(argv[0])).parent_path().parent_path() / "orlimar" / "orlimar";
  const fs::path dir = fs::temp_directory_path() / "velk_calc_window_timing";
  std::optional<StartupGameData> game = testing_fixture::enter_demo_copy(argv[1], dir);
  if (!game) return 1;
  // logging as the program sets it up (log file, buffered console at info)
  if (!setup_logging("MainProcess")) return 1;
  auto sink = std::make_shared<RunEndSink>();
  calc_logger()->sinks().push_back(sink);
  const std::unique_ptr<AppState> state = testing_fixture::prepared_app_state(*game, std::make_shared<StderrNotifier>());
  {
    // as many workers as the headless run starts, unless given
    // and the program's own workers (with their logging), not this executable
    testing_fixture::CalcRig rig(*game, argc > 4 ? std::max(0, std::atoi(argv[4])) : config()->multi_threading.max_thread,
                                 orlimar.string());
    const PictureStore pictures(QStringLiteral("."));
    MainWindowContext context{state.get(), &*game};
    MainWindow window(context, pictures);
    if (window.build()) return 1;
    CalcController controller(window, rig.env, pictures, derive_window_geometry(config()->ui.layout));
    window.show();
    QTest::qWaitForWindowExposed(&window);
    window.combo(FixedId::save_slot)->setCurrentIndex(slot);
    state->set_current_save_index(slot);
    if (!window.saves().load_checklist_noconfirm(slot)) return 1;
    std::printf("slot %d, %d workers, %d rounds\n", slot, rig.pool.worker_count(), rounds);

    std::vector<double> drawn, stall, elapsed;
    for (int round = 0; round < rounds; ++round) {
      sink->at_ms = 0;
      FirstPaint paint;
      QObject::connect(&controller, &CalcController::results_shown, &paint, [&paint](ResultWindow* result) {
        result->canvas()->installEventFilter(&paint);
      });
      // the window thread's ticks: lateness beyond the period
      double last_tick = now_ms();
      double worst = 0;
      QTimer probe;
      probe.setTimerType(Qt::PreciseTimer);
      probe.setInterval(10);
      QObject::connect(&probe, &QTimer::timeout, [&] {
        const double t = now_ms();
        worst = std::max(worst, t - last_tick - 10);
        last_tick = t;
      });
      QSignalSpy ended(&controller, &CalcController::run_ended);
      probe.start();
      const std::clock_t cpu_before = std::clock();
      last_tick = now_ms();
      QTest::mouseClick(window.picture(FixedId::calculate), Qt::LeftButton);
      if (!ended.wait(600000)) return 1;
      QTest::qWait(300);  // the result window's first paint
      probe.stop();
      const double cpu = static_cast<double>(std::clock() - cpu_before) / CLOCKS_PER_SEC;
      if (paint.at_ms == 0 || sink->at_ms == 0) {
        std::fprintf(stderr, "no result window was drawn\n");
        return 1;
      }
      drawn.push_back(paint.at_ms - sink->at_ms);
      stall.push_back(worst);
      elapsed.push_back(sink->seconds);
      std::printf(
          "round %d: run %.3f s, run end -> result window drawn %.1f ms, worst window-thread stall %.1f ms, "
          "window process CPU %.3f s, %s\n",
          round + 1, sink->seconds.load(), drawn.back(), stall.back(), cpu,
          qPrintable(window.text_label(FixedId::progress)->text().replace('\n', ' ')));
    }
    std::printf("median: run %.3f s, run end -> drawn %.1f ms, worst stall %.1f ms\n", median(elapsed),
                median(drawn), median(stall));
  }
  QDir::setCurrent(QDir::tempPath());
  fs::remove_all(dir);
  return 0;
}
