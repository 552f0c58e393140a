// Timing of the main window on the demo installation (not a test): one
// live-count pass and one click on a piece, measured on the "owns everything"
// slot (3), each repeated and reported as median and maximum in milliseconds.
// Usage: main_window_timing DEMO_DIR [ROUNDS]   (QT_QPA_PLATFORM=offscreen works)
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "config.h"
#include "game_data.h"
#include "orlimar/app_state.h"
#include "orlimar/gui/equipment_grid.h"
#include "orlimar/gui/main_window.h"
#include "orlimar/gui/picture_button.h"
#include "orlimar/gui/picture_store.h"
#include "save_workbook.h"
#include "setting.h"
#include "window_state_fixture.h"

namespace fs = std::filesystem;
using namespace velk;

namespace {
// Takes the samples by value, so sorting leaves the caller's order alone. The median is the
// element at size / 2: with 200 rounds that is index 100, the upper of the two middle values. The
// vector must not be empty, because both the indexing and back() need an element.
void report(const char* what, std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  std::printf("%-44s median %.3f ms  max %.3f ms  (%zu rounds)\n", what, ms[ms.size() / 2], ms.back(), ms.size());
}
}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: main_window_timing DEMO_DIR [ROUNDS]\n");
    return 2;
  }
  // atoi gives 0 for text that is no number; raising it to 1 keeps the sample vectors non-empty
  // for report().
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 200;
  const fs::path dir = fs::temp_directory_path() / "velk_window_timing";
  std::optional<StartupGameData> game = testing_fixture::enter_demo_copy(argv[1], dir);
  if (!game) return 1;
  const std::unique_ptr<AppState> app_state =
      testing_fixture::prepared_app_state(*game, std::make_shared<StderrNotifier>());
  AppState& state = *app_state;
  {
    // The inner scope destroys the window and the picture store before the working directory is
    // left and deleted below.
    QElapsedTimer load_timer;
    load_timer.start();
    const PictureStore pictures(QStringLiteral("."));
    // The store is already constructed here, so the elapsed time covers its constructor; dividing
    // nanoseconds by 1e6 gives milliseconds.
    std::printf("%-44s %.1f ms (%zu pictures, %zu GIFs)\n", "picture loading", load_timer.nsecsElapsed() / 1e6,
                pictures.picture_count(), pictures.gif_count());
    MainWindowContext context{&state, &*game};
    QElapsedTimer build_timer;
    build_timer.start();
    MainWindow window(context, pictures);
    // A true result means the build failed, and the run ends with exit code 1.
    if (window.build()) return 1;
    window.show();
    QTest::qWaitForWindowExposed(&window);
    std::printf("%-44s %.1f ms\n", "window build and show", build_timer.nsecsElapsed() / 1e6);
    // The state's slot is set before the load, so both refer to slot 3 while the timer covers the
    // load alone.
    state.set_current_save_index(3);
    QElapsedTimer slot_timer;
    slot_timer.start();
    window.saves().load_checklist_noconfirm(3);
    std::printf("%-44s %.1f ms\n", "load of slot 3", slot_timer.nsecsElapsed() / 1e6);

    std::vector<double> live, click;
    for (int i = 0; i < rounds; ++i) {
      QElapsedTimer t;
      t.start();
      window.update_live_count();
      live.push_back(t.nsecsElapsed() / 1e6);
    }
    report("live-count pass, slot 3 (owns everything)", live);
    // One more pass outside the timed loop, to print the text whose computation was measured.
    std::printf("%-44s %s\n", "live count of slot 3", qPrintable(window.update_live_count()));
    PictureButton* piece = window.grid().piece_button("11010");
    for (int i = 0; i < rounds; ++i) {
      QElapsedTimer t;
      t.start();
      // QTest delivers the press and release directly, so the handler has run when this returns. A
      // repaint requested through update() is only queued, which is why the events are processed
      // before the time is read.
      QTest::mouseClick(piece, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
      QCoreApplication::processEvents();  // includes the repaint
      click.push_back(t.nsecsElapsed() / 1e6);
    }
    report("click on a piece (handler + repaint)", click);
  }
  // Step out of the copy before deleting it: Windows refuses to remove a process's current
  // directory.
  QDir::setCurrent(QDir::tempPath());
  fs::remove_all(dir);
  return 0;
}
