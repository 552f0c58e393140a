// Screenshot test, run under xvfb-run (a real X server and real fonts): builds
// the main window on a copy of the demo installation as the program does,
// loads slot 0, lets the animation run, grabs the window from the X server and
// writes build/screenshots/main_window.png. Fails when the window is blank or
// a fixed picture of the window's table does not appear at its place. Then
// calculates slot 0 (damage dealer) and slot 2 (buffer) through the calculate
// button and writes the result windows to result_deal.png and result_buf.png
// (failing when one does not appear or is blank).
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <cstdio>
#include <filesystem>
#include <set>

#include "config.h"
#include "game_data.h"
#include "orlimar/app_state.h"
#include "orlimar/gui/calc_controller.h"
#include "orlimar/gui/main_window.h"
#include "orlimar/gui/result_window.h"
#include "orlimar/gui/picture_button.h"
#include "orlimar/gui/picture_store.h"
#include "orlimar/gui/save_slot_controls.h"
#include "orlimar/model/fixed_widgets.h"
#include "producer_consumer.h"
#include "save_workbook.h"
#include "search_work.h"
#include "setting.h"
#include "shared_state.h"
#include "window_geometry.h"
#include "worker_pool.h"
#include "window_state_fixture.h"

namespace fs = std::filesystem;
using namespace velk;

namespace {

int fail(const char* what) {
  std::fprintf(stderr, "main_window_screenshot: FAILED: %s\n", what);
  return 1;
}

void wait_ms(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

// Mean absolute difference per channel between the grabbed region and the
// picture drawn over the background colour.
double difference(const QImage& shot, const QPoint& at, const QImage& picture, const QColor& background) {
  double sum = 0;
  long count = 0;
  for (int y = 0; y < picture.height(); ++y) {
    for (int x = 0; x < picture.width(); ++x) {
      if (at.x() + x >= shot.width() || at.y() + y >= shot.height()) continue;
      const QColor p = picture.pixelColor(x, y);
      const double a = p.alphaF();
      const QColor s = shot.pixelColor(at.x() + x, at.y() + y);
      sum += std::abs(s.red() - (p.red() * a + background.red() * (1 - a)));
      sum += std::abs(s.green() - (p.green() * a + background.green() * (1 - a)));
      sum += std::abs(s.blue() - (p.blue() * a + background.blue() * (1 - a)));
      count += 3;
    }
  }
  return count ? sum / count : 255;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
  QApplication app(argc, argv);
  const fs::path demo = fs::path(VELK_BINARY_DIR) / "demo";
  if (!fs::exists(demo / "DATA.xlsx")) return fail("the demo installation is not built");
  const fs::path dir = fs::temp_directory_path() / ("velk_screenshot_" + std::to_string(QCoreApplication::applicationPid()));
  fs::remove_all(dir);
  fs::copy(demo, dir, fs::copy_options::recursive);
  QDir::setCurrent(QString::fromStdString(dir.string()));

  if (!try_load_config("config.toml", false).ok) return fail("config");
  const SettingsLoadOutcome settings = read_settings(".");
  if (!settings.ok) return fail("settings");
  publish_settings(settings.settings);
  std::optional<StartupGameData> game = load_startup_game_data("DATA.xlsx");
  if (!game) return fail("game data");
  AppState state;
  SaveUpkeepInputs upkeep;
  upkeep.need_save_equip_indexes = game->need_save_equip_indexes;
  upkeep.styles = styles();
  upkeep.creatures = creatures();
  state.set_save_names(prepare_save_workbook(upkeep));

  int status = 0;
  {
    const PictureStore pictures(QStringLiteral("."));
    MainWindowContext context;
    context.app_state = &state;
    context.game_data = &*game;
    MainWindow window(context, pictures);
    if (window.build()) return fail("unsupported block");
    window.show();
    window.windowHandle()->requestActivate();
    if (!window.saves().load_checklist_noconfirm(0)) return fail("slot 0 does not load");
    window.start_background_tasks();
    wait_ms(1500);  // live count, animation frames, deferred tooltips

    QImage shot = QGuiApplication::primaryScreen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    shot.setDevicePixelRatio(1);
    const fs::path out_dir = fs::path(VELK_BINARY_DIR) / "screenshots";
    fs::create_directories(out_dir);
    const QString out = QString::fromStdString((out_dir / "main_window.png").string());
    if (!shot.save(out)) return fail("the screenshot cannot be written");
    std::printf("main_window_screenshot: wrote %s (%dx%d)\n", qPrintable(out), shot.width(), shot.height());

    std::set<QRgb> colours;
    for (int y = 0; y < shot.height(); y += 2)
      for (int x = 0; x < shot.width(); x += 2) colours.insert(shot.pixel(x, y));
    if (shot.width() < 700 || shot.height() < 700) status = fail("the window has the wrong size");
    if (colours.size() < 200) status = fail("the window is blank");

    const QColor dark_main(0x20, 0x22, 0x25);
    const QColor dark_sub(0x2e, 0x31, 0x34);
    for (const FixedWidget& row : main_window_widgets()) {
      if (row.kind != FixedKind::picture_button && row.kind != FixedKind::picture_label) continue;
      if (row.id == FixedId::background) continue;  // covered by everything above it
      PictureButton* button = window.picture(row.id);
      if (!button) {
        status = fail("a fixed picture widget is missing");
        continue;
      }
      const double diff = difference(shot, QPoint(row.x, row.y), button->picture().toImage(),
                                     row.background == FixedBackground::sub ? dark_sub : dark_main);
      std::printf("  row %2d %-32s diff %.2f\n", row.row, std::string(row.content).c_str(), diff);
      if (diff > 12) status = fail("a fixed picture is not shown at its place");
    }
    // the background shows where no widget lies (a corner of bg_img.png)
    const QImage background = pictures.fixed(QStringLiteral("bg_img.png")).toImage();
    const QImage corner = background.copy(690, 700, 20, 20);
    const double corner_diff = difference(shot, QPoint(690, 700), corner, dark_main);
    std::printf("  background corner diff %.2f\n", corner_diff);
    if (corner_diff > 12) status = fail("the background picture is missing");

    // the result windows of both kinds (no worker processes: the items run here)
    testing_fixture::CalcRig rig(*game, 0);
    CalcController controller(window, rig.env, pictures, derive_window_geometry(config()->ui.layout));
    const std::pair<int, const char*> runs[] = {{0, "result_deal.png"}, {2, "result_buf.png"}};
    for (const auto& [slot, file] : runs) {
      if (!window.saves().load_checklist_noconfirm(slot)) return fail("a slot does not load");
      bool ended = false;
      QObject::connect(&controller, &CalcController::run_ended, [&ended] { ended = true; });
      window.calculate();
      for (int waited = 0; !ended && waited < 120000; waited += 50) wait_ms(50);
      ResultWindow* result = controller.result_window();
      if (!ended || result == nullptr) {
        status = fail("no result window");
        continue;
      }
      wait_ms(800);  // drawn, animation frames
      QImage grab = QGuiApplication::primaryScreen()->grabWindow(result->winId()).toImage().convertToFormat(
          QImage::Format_RGB32);
      const QString out_file = QString::fromStdString((out_dir / file).string());
      if (!grab.save(out_file)) return fail("a result screenshot cannot be written");
      std::printf("main_window_screenshot: wrote %s (%dx%d)\n", qPrintable(out_file), grab.width(), grab.height());
      std::set<QRgb> result_colours;
      for (int y = 0; y < grab.height(); y += 2)
        for (int x = 0; x < grab.width(); x += 2) result_colours.insert(grab.pixel(x, y));
      if (grab.width() < 580 || grab.height() < 450) status = fail("the result window has the wrong size");
      if (result_colours.size() < 100) status = fail("the result window is blank");
    }
  }
  QDir::setCurrent(QDir::tempPath());
  fs::remove_all(dir);
  if (status == 0) std::printf("main_window_screenshot: 1 passed, 0 failed\n");
  return status;
}
