// The calculator program: the main window, a headless mode ("--calc", "--bench"),
// or a worker when started with "--worker N" (decided before anything loads Qt).
#include <cstdio>
#include <cstring>

#include "orlimar/gui/window_role.h"
#include "orlimar/startup.h"
#include "version.h"

int main(int argc, char** argv) {
  const velk::ParsedLaunch launch = velk::parse_launch_options(argc, argv);
  if (!launch.error.empty()) {
    std::fprintf(stderr, "orlimar: %s\n%s", launch.error.c_str(), velk::usage_text().c_str());
    return 2;
  }
  if (launch.options.print_help) {
    std::fputs(velk::usage_text().c_str(), stdout);
    return 0;
  }
  if (launch.options.print_version) {
    std::printf("orlimar %s (%s)\n", velk::now_version.data(), velk::ver_time.data());
    return 0;
  }
  if (launch.options.worker || launch.options.mode != velk::LaunchMode::window) {
    return velk::run_startup(launch.options);  // never touches Qt
  }
  velk::GuiWindowRole window_role(argc, argv, launch.options.quit_when_loaded);
  return velk::run_startup(launch.options, &window_role);
}
