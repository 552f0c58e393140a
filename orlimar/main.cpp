// The calculator program: main process, or a worker when started with "--worker N".
#include <cstdio>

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
  return velk::run_startup(launch.options);
}
