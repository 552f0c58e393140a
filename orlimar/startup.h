// Start-up of the calculator in its two roles: the main process (windows,
// data files, calculation) and worker processes started by the worker pool
// with "--worker N --channel-fd F --shm-fd M".
//
// Runs on the program's main thread; every step reports its own failures and
// run_startup() returns the process exit status. The main-process state built
// here (MainProcess) lives until the program ends; the calculation runs and the
// windows reach it through CalcEnvironment.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "calc_run.h"
#include "orlimar/app_state.h"
#include "game_data.h"
#include "producer_consumer.h"
#include "shared_state.h"
#include "window_geometry.h"
#include "worker_pool.h"

namespace velk {

enum class LaunchMode { window, calc, bench };

struct LaunchOptions {
  bool print_version = false;
  bool print_help = false;
  std::optional<WorkerArgs> worker;  // set: worker role
  LaunchMode mode = LaunchMode::window;
  int save_slot = 0;                  // --calc --save SLOT
  std::optional<std::string> json_path;  // --calc --json PATH ("-": standard output)
  std::string bench_dir = ".";        // --bench [DIR]
  bool quit_when_loaded = false;      // window: close once slot 0 is loaded (scripts, tests)
};

struct ParsedLaunch {
  LaunchOptions options;
  std::string error;  // non-empty when the command line is unusable
};

// Recognises "--help", "--version", the worker switch, "--calc [--save SLOT]
// [--json PATH]", "--bench [DIR]" and "--quit-when-loaded". Any other argument is an error, apart from
// the window toolkit's own options (one leading dash) when no headless mode is
// chosen; so are "--save" and "--json" without "--calc".
ParsedLaunch parse_launch_options(int argc, char** argv);

// The text that "--help" prints and an unusable command line prints to
// standard error (ending with a line break).
std::string usage_text();

// "MainProcess" or "worker#N".
std::string process_name_for(const LaunchOptions& options);

// What the main process keeps from its start-up.
struct MainProcess {
  AppState app_state;  // save-slot state and the notifier, shared by every thread
  SecondaryWindowGeometry geometry;
  std::optional<SharedState> shared;
  std::optional<StartupGameData> game_data;
  CalcProgressBoard progress;
  std::unique_ptr<WorkerPool> pool;
  int workers_started = 0;

  // The environment of a calculation run in this process.
  CalcEnvironment calc_environment();
};

// The window role of the main process, supplied by the window program
// (orlimar/gui) so that start-up itself needs no window toolkit.
class WindowRole {
 public:
  virtual ~WindowRole() = default;
  // Called once the process is known to be the main process in window mode,
  // before the configuration is read: creates the application object and
  // installs the window's notifier into `app_state`, so that start-up failures
  // show their boxes.
  virtual void prepare(AppState& app_state) = 0;
  // Builds the main window, starts its
  // background tasks and runs the event loop until the window is closed.
  // Returns the exit status.
  virtual int run(MainProcess& main) = 0;
};

// Runs the start-up sequence of the chosen role and then the role itself.
// Returns the exit status (-1 when the "logs" directory cannot be created or a
// data file is unusable). `window_role` serves LaunchMode::window; without it
// that mode starts and ends at once.
int run_startup(const LaunchOptions& options, WindowRole* window_role = nullptr);

}  // namespace velk
