#include "orlimar/startup.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <stdexcept>

#include "common.h"
#include "config.h"
#include "orlimar/headless.h"
#include "save_workbook.h"
#include "search_work.h"
#include "setting.h"

namespace velk {
namespace {

constexpr const char* kLogDirectoryFailure =
    "创建日志目录logs失败，请确认是否限制了基础的运行权限";
constexpr int kFatalExitStatus = -1;
constexpr const char* kGameDataFile = "DATA.xlsx";

bool parse_number(const char* text, int& number) {
  const char* end = text + std::strlen(text);
  const auto [ptr, error] = std::from_chars(text, end, number);
  return error == std::errc() && ptr == end;
}

// Step 1: logging. Reported without a log line because there is no log yet.
bool setup_process_logging(const std::string& process_name) {
  if (setup_logging(process_name)) return true;
  notify_error(false, kLogDirectoryFailure);
  return false;
}

// Step 2: the configuration starts with its defaults and the settings table
// empty (both until their first load); producer_data exists from program start.
void create_process_state() { (void)config(); }

// Error reporting is not configured in debug mode, which is the delivered build.
void configure_error_reporting(const std::string& process_name) {
  LOG_INFO("error reporting configured for process {}", process_name);
}

// Steps 4-5: the configuration and the settings. On failure the notice is shown
// and the status the process ends with is returned.
std::optional<int> load_config_and_settings(bool main_process) {
  try {
    load_config("config.toml", main_process);
    load_settings(main_process);
  } catch (const StartupError& error) {
    notify_error(true, error.what());
    return error.exit_status();
  }
  return std::nullopt;
}

// Worker step 3: the worker loop of the pool with the search routine. The
// worker reads its own configuration and settings for its log level and reports.
int run_worker_role(const WorkerArgs& args, const std::string& process_name) {
  configure_error_reporting(process_name);
  if (const std::optional<int> status = load_config_and_settings(false)) return *status;
  return run_worker(args, search_work_routine);
}

// Steps 4-12, without the window steps. False when the process must end with
// `status`.
bool start_main_process(MainProcess& main, const std::string& process_name, bool start_workers, int& status) {
  configure_error_reporting(process_name);
  if (const std::optional<int> failed = load_config_and_settings(true)) {
    status = *failed;
    return false;
  }
  const std::shared_ptr<const Config> cfg = config();

  main.geometry = derive_window_geometry(cfg->ui.layout);

  main.shared.emplace(SharedState::create());
  main.progress.counting_start = now_seconds();

  main.game_data = load_startup_game_data(kGameDataFile);
  if (!main.game_data) {
    status = kFatalExitStatus;
    return false;
  }

  SaveUpkeepInputs upkeep;
  upkeep.max_save_count = cfg->max_save_count;
  upkeep.need_save_equip_indexes = main.game_data->need_save_equip_indexes;
  upkeep.styles = styles();
  upkeep.creatures = creatures();
  if (!prepare_save_workbook_on_start(upkeep)) {
    status = kFatalExitStatus;
    return false;
  }

  // Step 10 (main window and grid) belongs to the window mode.

  WorkerPoolOptions options;
  options.worker_count = start_workers ? cfg->multi_threading.max_thread : 0;
  options.local_routine = search_work_routine;
  main.pool = std::make_unique<WorkerPool>(*main.shared, std::move(options));  // logs "已启动{}个工作进程"
  main.workers_started = main.pool->worker_count();
  producer_data.work_queue = main.pool.get();
  return true;
}

int run_main_role(const LaunchOptions& options, const std::string& process_name) {
  MainProcess main;
  int status = 0;
  if (!start_main_process(main, process_name, options.mode != LaunchMode::bench, status)) return status;
  // Step 13: the background tasks of the main window start with the window.
  LOG_INFO("计算器已成功启动，欢迎使用");
  int result = 0;
  switch (options.mode) {
    case LaunchMode::calc:
      result = run_headless_calc(main, options.save_slot, options.json_path);
      break;
    case LaunchMode::bench:
      result = run_headless_bench(main);
      break;
    case LaunchMode::window:
      // Step 15: the window event loop runs here once the main window exists.
      break;
  }
  producer_data.work_queue = nullptr;
  return result;
}

}  // namespace

CalcEnvironment MainProcess::calc_environment() {
  CalcEnvironment env;
  env.game_data = game_data ? &*game_data : nullptr;
  env.shared = shared ? &*shared : nullptr;
  env.pool = pool.get();
  env.progress = &progress;
  env.workers_started = workers_started;
  return env;
}

ParsedLaunch parse_launch_options(int argc, char** argv) {
  ParsedLaunch parsed;
  try {
    parsed.options.worker = parse_worker_args(argc, argv);
  } catch (const std::invalid_argument& e) {
    parsed.error = std::string("--worker: ") + e.what();
    return parsed;
  }
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--version") {
      parsed.options.print_version = true;
    } else if (argument == "--calc") {
      parsed.options.mode = LaunchMode::calc;
    } else if (argument == "--save") {
      if (i + 1 >= argc || !parse_number(argv[i + 1], parsed.options.save_slot) || parsed.options.save_slot < 0) {
        parsed.error = "--save needs a save slot number from 0";
        return parsed;
      }
      ++i;
    } else if (argument == "--json") {
      if (i + 1 >= argc) {
        parsed.error = "--json needs a path (\"-\" for standard output)";
        return parsed;
      }
      parsed.options.json_path = argv[++i];
    } else if (argument == "--bench") {
      parsed.options.mode = LaunchMode::bench;
      if (i + 1 < argc && argv[i + 1][0] != '-') parsed.options.bench_dir = argv[++i];
    }
  }
  return parsed;
}

std::string process_name_for(const LaunchOptions& options) {
  if (options.worker) return worker_name(options.worker->number);
  return "MainProcess";
}

int run_startup(const LaunchOptions& options) {
  if (options.mode == LaunchMode::bench && !options.worker) {
    std::error_code error;
    std::filesystem::current_path(options.bench_dir, error);
    if (error) {
      std::fprintf(stderr, "orlimar --bench: %s: %s\n", options.bench_dir.c_str(), error.message().c_str());
      return 2;
    }
  }
  const std::string process_name = process_name_for(options);
  if (!setup_process_logging(process_name)) return kFatalExitStatus;
  create_process_state();
  if (options.worker) return run_worker_role(*options.worker, process_name);
  return run_main_role(options, process_name);
}

}  // namespace velk
