// The three settings files of the demo installation under "setting/":
// titles, pets and the per-account bonuses (shared item and one item per
// demo save, with equipment and bless-outfit fix-ups).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace velk::demo {

struct DemoAccount;

// Names of the demo titles and pets, in file order.
std::vector<std::string> demo_style_names();
std::vector<std::string> demo_creature_names();

void write_settings_files(const std::vector<DemoAccount>& accounts, const std::filesystem::path& setting_dir);

}  // namespace velk::demo
