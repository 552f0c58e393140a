/*
 * Runs the windowed life of the program in two stages. prepare() must come first: it creates the
 * QApplication and the notifier that run() uses. run() then builds the window, connects the
 * calculation to it, starts the background tasks and stays in the event loop until a quit. With
 * quit_when_loaded_ set, the loading callback ends the loop instead of the user.
 */
#include "orlimar/gui/window_role.h"

#include <QTimer>
#include <chrono>

#include "common.h"
#include "equip_layout.h"
#include "export.h"
#include "orlimar/gui/calc_controller.h"
#include "orlimar/gui/gui_notifier.h"
#include "orlimar/gui/main_window.h"
#include "orlimar/gui/picture_store.h"

namespace velk {
namespace {
// A steady clock, so a change of the system time cannot distort the measured start-up time.
double seconds_now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
}  // namespace

GuiWindowRole::GuiWindowRole(int& argc, char** argv, bool quit_when_loaded)
    : argc_(argc), argv_(argv), quit_when_loaded_(quit_when_loaded), started_at_(seconds_now()) {}

GuiWindowRole::~GuiWindowRole() {
  // Releases this reference to the notifier while the application object still exists.
  notifier_.reset();
  application_.reset();
}

void GuiWindowRole::prepare(AppState& app_state) {
  // the fixed pixel layout is scaled, not shrunk, on a 150 % or 200 % screen
  QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
  QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
  // a scripted run needs no screen: without one it draws offscreen
  if (quit_when_loaded_ && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
      qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  // The attributes and the platform variable above must be set before this constructor, which
  // reads them.
  application_ = std::make_unique<QApplication>(argc_, argv_);
  notifier_ = std::make_shared<GuiNotifier>(!quit_when_loaded_);
  app_state.set_notifier(notifier_);
}

int GuiWindowRole::run(MainProcess& main) {
  const PictureStore pictures(QStringLiteral("."));
  LOG_DEBUG("pictures loaded: {} pieces and weapons, {} GIFs", pictures.picture_count(), pictures.gif_count());
  MainWindowContext context;
  context.app_state = &main.app_state;
  context.game_data = &*main.game_data;
  MainWindow window(context, pictures);
  // An unsupported layout block ends the run before the window is shown or the loop starts, with
  // status 0.
  if (std::optional<std::string> unsupported = window.build()) {
    notify_error(true, unsupported_block_message(*unsupported));
    return 0;
  }
  notifier_->set_owner(&window);
  CalcController calculation(window, main.calc_environment(), pictures, main.geometry, notifier_.get());
  route_export_boxes_to(notifier_);  // the export's information box
  QObject::connect(&window, &MainWindow::closed, application_.get(), &QApplication::quit);
  window.show();
  window.start_background_tasks([this](bool loaded) {
    if (!quit_when_loaded_) return;
    LOG_INFO("window shown with slot 0 {} after {:.3f} s", loaded ? "loaded" : "not loaded",
             seconds_now() - started_at_);
    // Queued rather than called directly: a quit() before exec() has started would have no effect.
    QTimer::singleShot(0, application_.get(), &QApplication::quit);
  });
  // A scripted run has nobody to ask and reaches no network.
  if (quit_when_loaded_) {
    LOG_INFO("update check skipped: the window closes when loaded");
  } else {
    window.start_update_check();
  }
  LOG_INFO("计算器已成功启动，欢迎使用");
  const int status = application_->exec();
  // The window and the controller are destroyed when this function returns, so the hook and the
  // owner pointer are cleared first, and later messages go to standard error.
  set_export_info_hook({});
  notifier_->set_owner(nullptr);
  main.app_state.set_notifier(std::make_shared<StderrNotifier>());
  return status;
}

}  // namespace velk
