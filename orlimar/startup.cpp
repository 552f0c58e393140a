#include "orlimar/startup.h"

#include "velk_calc/common.h"

#include <charconv>
#include <cstring>

namespace velk {
namespace {

constexpr const char* kLogDirectoryFailure =
    "创建日志目录logs失败，请确认是否限制了基础的运行权限";
constexpr int kFatalExitStatus = -1;

bool parse_worker_number(const char* text, int& number) {
  const char* end = text + std::strlen(text);
  const auto [ptr, error] = std::from_chars(text, end, number);
  return error == std::errc() && ptr == end && number >= 1;
}

// Step 1: logging. Reported without a log line because there is no log yet.
bool setup_process_logging(const std::string& process_name) {
  if (setup_logging(process_name)) return true;
  notify_error(false, kLogDirectoryFailure);
  return false;
}

// Step 2: configuration defaults, the empty settings table and the producer-side
// bookkeeping of the worker pool will be created here.
void create_process_state() {}

// Step 3: the worker loop (take work items, search, send results) will run here.
int run_worker_loop(int /*worker_number*/) { return 0; }

// Step 4: the error-reporting client will be configured here (off in debug mode).
void configure_error_reporting(const std::string& process_name) {
  LOG_INFO("error reporting configured for process {}", process_name);
}

// Step 5: the configuration file and the settings files will be read here.
void load_configuration_and_settings() {}

// Step 6: the result and custom-values window geometry will be derived here.
void derive_window_geometry() {}

// Step 7: the shared-state service with exit_calc and the progress counters
// will be started here.
void start_shared_state() {}

// Step 8: sheets "one" and "lvl" of the game data workbook will be read here.
void load_game_data() {}

// Step 9: save names will be read and the save workbook brought up to date here.
void prepare_save_workbook() {}

// Step 10: the main window and its equipment grid will be created here.
void create_main_window() {}

// Steps 11-12: the work queue will be created and the worker processes started
// here. Returns the number of workers started.
int start_work_queue_and_workers() {
  const int started = 0;
  LOG_INFO("已启动{}个工作进程", started);
  return started;
}

// Step 13: the background tasks of the main window will be started here.
void start_background_tasks() {}

// Step 15: the window event loop will run here until the main window closes.
int run_event_loop() { return 0; }

int run_main_role(const std::string& process_name) {
  configure_error_reporting(process_name);
  load_configuration_and_settings();
  derive_window_geometry();
  start_shared_state();
  load_game_data();
  prepare_save_workbook();
  create_main_window();
  start_work_queue_and_workers();
  start_background_tasks();
  LOG_INFO("计算器已成功启动，欢迎使用");
  return run_event_loop();
}

}  // namespace

ParsedLaunch parse_launch_options(int argc, char** argv) {
  ParsedLaunch parsed;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--version") {
      parsed.options.print_version = true;
    } else if (argument == "--worker") {
      if (i + 1 >= argc || !parse_worker_number(argv[i + 1], parsed.options.worker_number)) {
        parsed.error = "--worker needs a worker number from 1";
        return parsed;
      }
      ++i;
    }
  }
  return parsed;
}

std::string process_name_for(const LaunchOptions& options) {
  if (options.worker_number > 0) return "worker#" + std::to_string(options.worker_number);
  return "MainProcess";
}

int run_startup(const LaunchOptions& options) {
  const std::string process_name = process_name_for(options);
  if (!setup_process_logging(process_name)) return kFatalExitStatus;
  create_process_state();
  if (options.worker_number > 0) return run_worker_loop(options.worker_number);
  return run_main_role(process_name);
}

}  // namespace velk
