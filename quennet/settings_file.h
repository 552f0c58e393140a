// The per-account bonus settings file as the editor sees it: a YAML list of
// items (maps with at least `names`). Reading (documents whose aliases expand
// beyond the bound are refused), writing (sorted keys, block style, UTF-8 as
// is, through a temporary file and a rename, keeping the file's permission
// bits, with two backups beside it) and the item look-ups. yaml-cpp only; no Qt.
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
  std::string text;    // the bytes read (empty when missing)
  std::string error;   // parser or system text when not ok
};

// `readyaml`: reads the file's list of items. A file that cannot be opened is
// missing; a parse error, a document that is not a list, or one whose aliases
// expand beyond `max_expanded_yaml_nodes` is invalid.
ReadResult readyaml(const std::filesystem::path& path);

struct WriteResult {
  std::optional<std::string> failure;  // the reason for the user when nothing was written
  std::string text;                    // the file's text when written
};

// `writeyaml`: writes `items` whole. A symlink at `path` is followed: its
// target is replaced and the link stays. A file without the owner's write bit
// is refused. Before the first write ever (no ".bk" file beside `path`) the
// current file is kept as path + ".bk"; before every write that changes the
// file, the current file is kept as path + ".prev". Each file goes through a
// temporary file renamed over it, with the settings file's permission bits, so
// a failure leaves the file as it was. A text equal to the file's is not
// written again.
WriteResult writeyaml(const std::filesystem::path& path, const SettingItems& items);

// The YAML text `writeyaml` writes for `items`.
std::string format_items(const SettingItems& items);

// The backup made once (path + ".bk") and the one holding the version before
// the latest save (path + ".prev").
std::filesystem::path backup_path(const std::filesystem::path& path);
std::filesystem::path previous_version_path(const std::filesystem::path& path);

// Copies of the items that share no node with them.
SettingItems clone_items(const SettingItems& items);

// The items without the one at `position`. (Erasing from the vector would
// assign yaml-cpp nodes, which rewrites the nodes they referred to.)
SettingItems without_item(const SettingItems& items, std::size_t position);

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

// Number of entries of an item written by hand (entries but no `gui_config`);
// 0 for any other item.
std::size_t hand_written_entry_count(const YAML::Node& item);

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
