// Start-up steps of the window role for GUI tests, run in the current working
// directory (a copy of the demo installation): the configuration and settings
// read and published, and an application state whose save workbook is prepared
// and whose boxes go to `notifier`.
#pragma once

#include <memory>

#include "config.h"
#include "game_data.h"
#include "orlimar/app_state.h"
#include "save_workbook.h"
#include "setting.h"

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

}  // namespace testing_fixture
