#include "orlimar/startup.h"

#include <fmt/format.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <future>
#include <optional>
#include <stdexcept>

#include "common.h"
#include "config.h"
#include "orlimar/headless.h"
#include "save_workbook.h"
#include "search_work.h"
#include "setting.h"
#include "xlsx_package.h"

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

// What earlier runs left: the temporary files of writes killed before their
// rename, and log files beyond the newest max_log_file_count.
void remove_litter(const Config& cfg) {
  for (const std::filesystem::path& target :
       {std::filesystem::path(kGameDataFile), std::filesystem::path(save_workbook_file),
        std::filesystem::path(cfg.export_result_as_excel.export_file_name)}) {
    for (const auto& path : xlsx::remove_stale_temp_files(target)) {
      LOG_INFO("removed {}, left by an unfinished write", path.string());
    }
  }
  const std::vector<std::filesystem::path> logs = remove_old_log_files(cfg.max_log_file_count);
  if (!logs.empty()) LOG_INFO("removed {} old log files, keeping the newest {}", logs.size(), cfg.max_log_file_count);
}

// The exit status of a start-up failure: the window role ends with the status
// that the failure names; a headless mode never ends with 0 on a failure.
int failure_status(int status, bool headless) { return headless && status == 0 ? 1 : status; }

// Steps 4-12, without the window steps. False when the process must end with
// `status`.
bool start_main_process(MainProcess& main, const std::string& process_name, LaunchMode mode, int& status) {
  const bool headless = mode != LaunchMode::window;
  configure_error_reporting(process_name);
  if (const std::optional<int> failed = load_config_and_settings(true)) {
    status = failure_status(*failed, headless);
    return false;
  }
  const std::shared_ptr<const Config> cfg = config();
  remove_litter(*cfg);

  main.geometry = derive_window_geometry(cfg->ui.layout);

  main.shared.emplace(SharedState::create());
  main.progress.counting_start = now_seconds();

  // The workers start (and read their configuration) while this process reads
  // the game data and the saves; an early return below waits for them and ends them.
  std::future<std::unique_ptr<WorkerPool>> starting_pool = std::async(std::launch::async, [&main, mode, cfg] {
    WorkerPoolOptions options;
    options.worker_count = mode != LaunchMode::bench ? cfg->multi_threading.max_thread : 0;
    options.local_routine = search_work_routine;
    return std::make_unique<WorkerPool>(*main.shared, std::move(options));  // logs "已启动{}个工作进程"
  });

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
  std::optional<std::vector<std::string>> save_names = prepare_save_workbook_on_start(upkeep);
  if (!save_names) {
    status = kFatalExitStatus;
    return false;
  }
  main.app_state.set_save_names(std::move(*save_names));

  // Step 10 (main window and grid) belongs to the window role; it is built
  // after the workers here (they are ready before the window shows, so the
  // window never waits for them after it has appeared).
  main.pool = starting_pool.get();
  main.workers_started = main.pool->worker_count();
  producer_data.work_queue = main.pool.get();
  return true;
}

int run_main_role(const LaunchOptions& options, const std::string& process_name, WindowRole* window_role) {
  MainProcess main;
  const bool window_mode = options.mode == LaunchMode::window && window_role != nullptr;
  if (window_mode) window_role->prepare(main.app_state);
  int status = 0;
  if (!start_main_process(main, process_name, options.mode, status)) return status;
  // Step 13: the background tasks of the main window start with the window.
  if (!window_mode) LOG_INFO("计算器已成功启动，欢迎使用");
  int result = 0;
  switch (options.mode) {
    case LaunchMode::calc:
      result = run_headless_calc(main, options.save_slot, options.json_path);
      break;
    case LaunchMode::bench:
      result = run_headless_bench(main);
      break;
    case LaunchMode::window:
      // Steps 10, 13 to 15: the window, its background tasks, the event loop.
      if (window_mode) result = window_role->run(main);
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
  env.save_names = app_state.save_names();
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
  bool calc_option = false;  // --save or --json
  std::vector<std::string_view> toolkit_arguments;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == kWorkerSwitch || argument == "--channel-fd" || argument == "--shm-fd") {
      ++i;  // read by parse_worker_args
    } else if (argument == "--help" || argument == "-h") {
      parsed.options.print_help = true;
    } else if (argument == "--version") {
      parsed.options.print_version = true;
    } else if (argument == "--calc") {
      parsed.options.mode = LaunchMode::calc;
    } else if (argument == "--save") {
      if (i + 1 >= argc || !parse_number(argv[i + 1], parsed.options.save_slot) || parsed.options.save_slot < 0) {
        parsed.error = "--save needs a save slot number from 0";
        return parsed;
      }
      ++i;
      calc_option = true;
    } else if (argument == "--json") {
      if (i + 1 >= argc) {
        parsed.error = "--json needs a path (\"-\" for standard output)";
        return parsed;
      }
      parsed.options.json_path = argv[++i];
      calc_option = true;
    } else if (argument == "--quit-when-loaded") {
      parsed.options.quit_when_loaded = true;
    } else if (argument == "--bench") {
      parsed.options.mode = LaunchMode::bench;
      if (i + 1 < argc && argv[i + 1][0] != '-') parsed.options.bench_dir = argv[++i];
    } else if (argument.size() > 1 && argument[0] == '-' && argument[1] != '-') {
      toolkit_arguments.push_back(argument);
    } else {
      parsed.error = fmt::format("unknown option \"{}\"", argument);
      return parsed;
    }
  }
  if (parsed.options.print_help || parsed.options.print_version || parsed.options.worker) return parsed;
  if (calc_option && parsed.options.mode != LaunchMode::calc) {
    parsed.error = "--save and --json belong to --calc";
  } else if (!toolkit_arguments.empty() && parsed.options.mode != LaunchMode::window) {
    parsed.error = fmt::format("unknown option \"{}\"", toolkit_arguments.front());
  }
  return parsed;
}

std::string usage_text() {
  return "usage: orlimar [--calc [--save SLOT] [--json PATH] | --bench [DIR] | --quit-when-loaded |\n"
         "                --version | --help]\n"
         "\n"
         "Without an option the calculator opens its window in the working directory.\n"
         "  --calc         run one calculation without a window on save slot SLOT and\n"
         "                 print the top five of every ranking\n"
         "  --save SLOT    the save slot of --calc (default 0)\n"
         "  --json PATH    write the result document to PATH instead (\"-\": standard output)\n"
         "  --bench [DIR]  run the search benchmark in the installation DIR (default .)\n"
         "  --quit-when-loaded  open the window, load save slot 0 and close again (for scripts)\n"
         "  --version      print the version\n"
         "  --help         print this text\n"
         "\n"
         "Exit status of --calc: 0 finished, 1 ended early, 2 unusable command line,\n"
         "3 finished but work items failed or were lost.\n";
}

std::string process_name_for(const LaunchOptions& options) {
  if (options.worker) return worker_name(options.worker->number);
  return "MainProcess";
}

int run_startup(const LaunchOptions& options, WindowRole* window_role) {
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
  return run_main_role(options, process_name, window_role);
}

}  // namespace velk
