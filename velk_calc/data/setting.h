// The three settings files (titles, pets, per-account bonuses): loading, checks
// and look-ups.
//
// A loaded settings map is immutable once built and is shared through
// std::shared_ptr<const SettingMap>; the process-wide map (`g_setting`) is
// replaced in one step by publish_settings(), so a reader holding a snapshot
// sees either the old or the new settings, never a partial map. All functions
// may be called from any thread. YAML nodes handed out keep their document
// alive on their own; read them through const access only.
//
// Errors: read_settings() never throws; it returns the user-facing message and
// the exit status. load_settings() is the start-up and reload entry: it throws a
// failure as a SettingsError carrying both.
#pragma once

#include <yaml-cpp/yaml.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "error.h"

namespace velk {

// One settings file: its setting name and its path relative to the working
// directory.
struct SettingFile {
  std::string name;
  std::string path;
};

// styles, creatures, account_other_bonus_attributes, in load order.
const std::vector<SettingFile>& default_settings();

inline constexpr std::string_view setting_styles = "styles";
inline constexpr std::string_view setting_creatures = "creatures";
inline constexpr std::string_view setting_account_other_bonus_attributes =
    "account_other_bonus_attributes";
// Item of the third file whose bonuses apply to every save.
inline constexpr std::string_view all_accounts_item_name = "所有账号共用";

// A parsed file: the item sequence, or a null node for a file without items.
struct LoadedSetting {
  std::string name;
  YAML::Node document;
};

// Parsed files in load order.
using SettingMap = std::vector<LoadedSetting>;

struct CheckResult {
  bool ok = true;
  std::string message;  // empty when ok
};

struct SettingsLoadOutcome {
  bool ok = false;
  std::string message;  // the user-facing failure text; empty when ok
  int exit_status = 0;  // status the program ends with on failure
  std::shared_ptr<const SettingMap> settings;  // set when ok
};

// Reads, parses and checks `files` (paths relative to `working_directory`).
// Nothing is published.
SettingsLoadOutcome read_settings(const std::filesystem::path& working_directory,
                                  const std::vector<SettingFile>& files = default_settings());

// Validates every file, stopping at the first failing check.
CheckResult check_settings(const SettingMap& settings);

// A fix-up section with the label table whose indexes are its valid keys.
struct CheckItem {
  std::string_view section_name;
  std::span<const std::string_view> index_to_name;
};

// deal_equip_fixup (damage-dealer labels), buf_equip_fixup and
// huanzhuang_slot_fixup (buffer labels).
const std::vector<CheckItem>& fixup_check_list();

// Checks one bonus entry of an `entries` list (name from the vocabulary).
CheckResult check_setting_entry(const YAML::Node& entry);
// Checks one fix-up entry of `section` (index evaluated against its labels).
CheckResult check_setting_entry(const YAML::Node& entry, const CheckItem& section);

// Reads, checks and publishes the settings; on failure throws SettingsError
// with the outcome's message and exit status (nothing is published). Logs "setting loaded"
// only when `main_process` is true.
void load_settings(bool main_process,
                   const std::vector<SettingFile>& files = default_settings(),
                   const std::filesystem::path& working_directory = ".");

// Replaces the process-wide settings in one step.
void publish_settings(std::shared_ptr<const SettingMap> settings);

// The current settings (an empty map before the first load).
std::shared_ptr<const SettingMap> all_settings();

// First item, in file order, whose `names` contains `item_name`.
std::optional<YAML::Node> get_setting(const SettingMap& settings, std::string_view setting_name,
                                      std::string_view item_name);
std::optional<YAML::Node> get_setting(std::string_view setting_name, std::string_view item_name);

// The names of all items of the file, concatenated in file order.
std::vector<std::string> setting_names(const SettingMap& settings, std::string_view setting_name);
std::vector<std::string> styles();
std::vector<std::string> creatures();

// Values and keys as the settings files mean them.
//
// Decimal text of a scalar: a plain YAML integer gives its decimal digits
// (11150 and '11150' give the same text), a float its shortest form, a string
// itself; other nodes give their printed form.
std::string setting_key_text(const YAML::Node& node);

// Evaluates an entry value (number or arithmetic expression). Returns nullopt
// and sets `error` when it is not a finite number.
std::optional<double> evaluate_setting_value(const YAML::Node& value, std::string* error = nullptr);

// Evaluates a fix-up index (whole number or expression over the index constant
// names); -1 when it does not evaluate to a whole number.
int evaluate_fixup_index(const YAML::Node& key);

// Printed form of a node, as in the check messages: {'strength_and_intelligence': 100}.
std::string format_setting_node(const YAML::Node& node);

// Printed form of a whole map: {'styles': [...], ...}.
std::string format_settings(const SettingMap& settings);

}  // namespace velk
