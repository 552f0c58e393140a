// Start-up steps of the window role for GUI tests and benches, run in the
// current working directory (a copy of the demo installation): the
// configuration and settings read and published, an application state whose
// save workbook is prepared and whose boxes go to `notifier`, and the worker
// pool with the calculation environment of the window program.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>

#include "config.h"
#include "game_data.h"
#include "calc_run.h"
#include "orlimar/app_state.h"
#include "producer_consumer.h"
#include "save_workbook.h"
#include "search_work.h"
#include "setting.h"
#include "shared_state.h"
#include "worker_pool.h"

namespace testing_fixture {

// False when config.toml or a settings file can't be read.
inline bool load_config_and_settings_here() {
  if (!velk::try_load_config("config.toml", false).ok) return false;
  const velk::SettingsLoadOutcome settings = velk::read_settings(".");
  if (!settings.ok) return false;
  velk::publish_settings(settings.settings);
  return true;
}

inline std::unique_ptr<velk::AppState> prepared_app_state(const velk::StartupGameData& game,
                                                          std::shared_ptr<velk::Notifier> notifier) {
  auto app = std::make_unique<velk::AppState>();
  app->set_notifier(std::move(notifier));
  velk::SaveUpkeepInputs upkeep;
  upkeep.need_save_equip_indexes = game.need_save_equip_indexes;
  upkeep.styles = velk::styles();
  upkeep.creatures = velk::creatures();
  app->set_save_names(velk::prepare_save_workbook(upkeep));
  return app;
}

// Copies the installation at `demo` to `dir` (replaced), makes it the working
// directory and reads the configuration, the settings and the game data there.
inline std::optional<velk::StartupGameData> enter_demo_copy(const std::filesystem::path& demo,
                                                             const std::filesystem::path& dir) {
  std::filesystem::remove_all(dir);
  std::filesystem::copy(demo, dir, std::filesystem::copy_options::recursive);
  std::filesystem::current_path(dir);
  if (!load_config_and_settings_here()) return std::nullopt;
  return velk::load_startup_game_data("DATA.xlsx");
}

// A pool of `workers` worker processes (0: the items run in the thread that joins) and the environment of a window's calculations; the
// pool is the search's work queue while the rig lives.
struct CalcRig {
  velk::SharedState shared = velk::SharedState::create();
  velk::WorkerPool pool;
  velk::CalcProgressBoard board;
  velk::CalcEnvironment env;

  // `executable`: the workers' program (empty: this one).
  CalcRig(const velk::StartupGameData& game, int workers, std::string executable = {})
      : pool(shared, options(workers, std::move(executable))) {
    velk::producer_data.work_queue = &pool;
    env.game_data = &game;
    env.shared = &shared;
    env.pool = &pool;
    env.progress = &board;
    env.workers_started = pool.worker_count();
  }
  ~CalcRig() { velk::producer_data.work_queue = nullptr; }
  CalcRig(const CalcRig&) = delete;
  CalcRig& operator=(const CalcRig&) = delete;

 private:
  static velk::WorkerPoolOptions options(int workers, std::string executable) {
    velk::WorkerPoolOptions options;
    options.worker_count = workers;
    options.executable = std::move(executable);
    options.local_routine = velk::search_work_routine;
    return options;
  }
};

}  // namespace testing_fixture
