// The window role of the main process (the window, its background tasks and the
// event loop of the start-up sequence): creates the application object (after
// the worker switch was handled, before the configuration is read, so start-up
// failures show their boxes), installs the window's notifier, loads the
// pictures, builds and shows the main window, starts its background tasks and
// the update check, and runs the event loop until the main window is closed.
// The caller then ends the workers with the main process.
//
// With `quit_when_loaded` the window closes itself once slot 0 has been
// loaded, message boxes go to standard error instead of the screen, the update
// check is skipped, and the time from the start of the program to that moment
// is logged ("window shown with slot 0 loaded after {} s"): for scripts, tests
// and the timing script.
#pragma once

#include <QApplication>
#include <memory>

#include "orlimar/startup.h"

namespace velk {

class GuiNotifier;

class GuiWindowRole : public WindowRole {
 public:
  GuiWindowRole(int& argc, char** argv, bool quit_when_loaded);
  ~GuiWindowRole() override;

  void prepare(AppState& app_state) override;
  int run(MainProcess& main) override;

 private:
  int& argc_;
  char** argv_;
  bool quit_when_loaded_;
  double started_at_;
  std::unique_ptr<QApplication> application_;
  std::shared_ptr<GuiNotifier> notifier_;
};

}  // namespace velk
