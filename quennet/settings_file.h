// The per-account bonus settings file as the editor sees it: a YAML list of
// items (maps with at least `names`). Reading, writing (sorted keys, block
// style, UTF-8 as is, through a temporary file and a rename, with a one-time
// ".bk" backup) and the item look-ups. yaml-cpp only; no Qt.
//
// Nodes are yaml-cpp handles: copies of an item share its data. Not thread-safe
// for concurrent writes of the same file; the editor is single-threaded.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <yaml-cpp/yaml.h>

#include "quennet/entry_rules.h"

namespace velk::quennet {

using SettingItems = std::vector<YAML::Node>;

struct ReadResult {
  enum class Status { ok, missing, invalid };
  Status status = Status::missing;
  SettingItems items;  // when ok; an empty document gives no items
  std::string error;   // parser or system text when not ok
};

// `readyaml`: reads the file's list of items.
ReadResult readyaml(const std::filesystem::path& path);

// `writeyaml`: writes `items` whole. Before the first write ever (no ".bk"
// file beside it) the current file is copied to path + ".bk". The text goes to
// a temporary file that is renamed over the file, so a failed write leaves the
// file as it was. Returns false on any failure (backup, write or rename).
bool writeyaml(const std::filesystem::path& path, const SettingItems& items);

// The YAML text `writeyaml` writes for `items`.
std::string format_items(const SettingItems& items);

// The backup path: path with ".bk" appended.
std::filesystem::path backup_path(const std::filesystem::path& path);

// Names of an item (its `names` scalars), the first of them ("" without names),
// and the first names of all items in order (`find_names`).
std::vector<std::string> item_names(const YAML::Node& item);
std::string first_name(const YAML::Node& item);
std::vector<std::string> find_names(const SettingItems& items);

// `find_index`: position of the last item whose first name is `name`.
std::optional<std::size_t> find_index(const SettingItems& items, const std::string& name);
// Position of the last item whose names contain `name`.
std::optional<std::size_t> find_last_named(const SettingItems& items, const std::string& name);

// One value of `gui_config`: a combo index or check state, or a field text.
using GuiValue = std::variant<std::int64_t, std::string>;

// The item's `gui_config` values; nullopt when the item has no such list. A
// position holding neither a whole number nor a text (null, a list) is nullopt.
std::optional<std::vector<std::optional<GuiValue>>> gui_config_of(const YAML::Node& item);

// Nodes for a new `gui_config` list, an `entries` list and a text value that is
// written as a string even when it looks like a number.
YAML::Node gui_config_node(const std::vector<GuiValue>& values);
YAML::Node entries_node(const std::vector<Entry>& entries);
YAML::Node text_node(const std::string& text);

// True for texts that a YAML 1.1 reader would take for a number, boolean or null.
bool reads_as_non_string(const std::string& text);

}  // namespace velk::quennet
