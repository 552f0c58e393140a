/*
 * Loads a YAML list of items, answers look-ups on it and writes it back in one repeatable form.
 * Reading measures alias expansion before any node is built. Writing resolves the target, formats
 * the items, compares the result with the file's text and only then makes the backups and replaces
 * the file. Formatting recurses through emit, which sorts map keys and quotes strings that would
 * read back as another type; that quoting rests on the tags the parser gives quoted text and
 * text_node gives new text.
 */
#include "quennet/settings_file.h"

#include <algorithm>
#include <charconv>
#include <regex>
#include <system_error>
#include <variant>

#include "quennet/atomic_file.h"
#include "quennet/yaml_expansion.h"

namespace velk::quennet {
namespace {

namespace fs = std::filesystem;

constexpr const char* string_tag = "tag:yaml.org,2002:str";

// Quoted in the source ("!"), explicitly tagged, or made by text_node.
bool is_string_scalar(const YAML::Node& node) {
  // yaml-cpp tags a plain scalar "?", so 12 fails all three tests while "12" in quotes passes the
  // first.
  return node.Tag() == "!" || node.Tag() == string_tag || node.Tag() == "!!str";
}

std::optional<std::int64_t> integer_text(const std::string& text) {
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text has to be a decimal that fits 64 bits: "-3" and "007" pass, while "+3", "3.0",
  // "3 " and the empty text give nullopt.
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<std::int64_t> plain_integer(const YAML::Node& node) {
  if (!node.IsScalar() || is_string_scalar(node)) return std::nullopt;
  return integer_text(node.Scalar());
}

// Whole-number keys (quoted or not, as the calculator reads them alike) in
// numeric order, before texts in code-point order.
bool key_less(const YAML::Node& a, const YAML::Node& b) {
  const auto number_a = a.IsScalar() ? integer_text(a.Scalar()) : std::nullopt;
  const auto number_b = b.IsScalar() ? integer_text(b.Scalar()) : std::nullopt;
  // 9 sorts before "10", where comparing them as text would put "10" first.
  if (number_a && number_b) return *number_a < *number_b;
  // Exactly one is a number here, so the answer is true only when that one is a.
  if (number_a || number_b) return number_a.has_value();
  const std::string text_a = a.IsScalar() ? a.Scalar() : YAML::Dump(a);
  const std::string text_b = b.IsScalar() ? b.Scalar() : YAML::Dump(b);
  return text_a < text_b;
}

void emit(YAML::Emitter& out, const YAML::Node& node);

void emit_scalar(YAML::Emitter& out, const YAML::Node& node) {
  const std::string& text = node.Scalar();
  // A text_node holding 12 is written '12', a number 12 stays bare, and for a string such as abc
  // any quoting its syntax needs is left to the emitter. The tag itself is not written.
  if (is_string_scalar(node) && reads_as_non_string(text)) {
    out << YAML::SingleQuoted << text;
  } else {
    out << text;
  }
}

void emit_map(YAML::Emitter& out, const YAML::Node& node) {
  // Sorted through positions: assigning a yaml-cpp node would rewrite the node
  // it refers to.
  std::vector<std::pair<YAML::Node, YAML::Node>> pairs;
  for (const auto& pair : node) pairs.emplace_back(pair.first, pair.second);
  std::vector<std::size_t> order(pairs.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  // Keys 1 and "1" compare equal, so stability keeps them in their original order and the output
  // repeatable.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return key_less(pairs[a].first, pairs[b].first);
  });
  out << YAML::BeginMap;
  for (const std::size_t i : order) {
    out << YAML::Key;
    emit(out, pairs[i].first);
    out << YAML::Value;
    emit(out, pairs[i].second);
  }
  out << YAML::EndMap;
}

// Walks the node without writing anchors, so an aliased node is written out again at each place it
// is used. A cyclic node would recurse without end; the bound checked in readyaml keeps such
// documents from being loaded.
void emit(YAML::Emitter& out, const YAML::Node& node) {
  switch (node.Type()) {
    case YAML::NodeType::Scalar:
      emit_scalar(out, node);
      break;
    case YAML::NodeType::Sequence:
      out << YAML::BeginSeq;
      for (const auto& element : node) emit(out, element);
      out << YAML::EndSeq;
      break;
    case YAML::NodeType::Map:
      emit_map(out, node);
      break;
    default:
      out << YAML::Null;
      break;
  }
}

fs::path with_suffix(const fs::path& path, const char* suffix) {
  fs::path result = path;
  result += suffix;
  return result;
}

struct FileToReplace {
  fs::path target;  // symlinks resolved
  fs::perms permissions;
  std::string text;
};

// The file behind `path` as it is now, or the reason it must not be replaced.
std::variant<FileToReplace, std::string> file_to_replace(const fs::path& path) {
  std::error_code error;
  const fs::path target = fs::canonical(path, error);
  if (error) return "找不到 " + display_path(path) + "：" + error.message();
  const fs::perms permissions = fs::status(target, error).permissions();
  if (error) return "无法读取 " + display_path(target) + " 的权限：" + error.message();
  // A rename needs write access to the directory, not to the file, so a read-only file would be
  // replaced without this test.
  if ((permissions & fs::perms::owner_write) == fs::perms::none) {
    return "文件 " + display_path(target) + " 是只读的";
  }
  std::string read_error;
  auto text = read_file_bytes(target, read_error);
  if (!text) return "无法读取 " + display_path(target) + "：" + read_error;
  return FileToReplace{target, permissions, std::move(*text)};
}

// Keeps `current`, the file's text before a write: once ever in ".bk", every
// time in ".prev". A ".bk" that is a dangling link counts as present.
std::optional<std::string> keep_backups(const fs::path& path, const std::string& current,
                                        fs::perms permissions) {
  std::error_code error;
  if (!fs::exists(fs::symlink_status(backup_path(path), error))) {
    if (auto failure = replace_file_contents(backup_path(path), current, permissions)) return failure;
  }
  // Reached on the first write too, after which both backups hold the same text.
  return replace_file_contents(previous_version_path(path), current, permissions);
}

}  // namespace

ReadResult readyaml(const fs::path& path) {
  ReadResult result;
  auto text = read_file_bytes(path, result.error);
  if (!text) {
    result.status = ReadResult::Status::missing;
    return result;
  }
  result.text = std::move(*text);
  // Set ahead of the parsing so that the early returns below report invalid; only the last step
  // turns it into ok.
  result.status = ReadResult::Status::invalid;
  YAML::Node document;
  try {
    // Must come before Load, and inside the try because it parses too and throws on bad syntax.
    if (!within_expansion_bound(result.text)) {
      result.error = "别名展开后超过 " + std::to_string(max_expanded_yaml_nodes) + " 个节点";
      return result;
    }
    document = YAML::Load(result.text);
  } catch (const YAML::Exception& error) {
    result.error = error.what();
    return result;
  }
  if (document.IsSequence()) {
    for (const auto& item : document) result.items.push_back(item);
  } else if (document.IsDefined() && !document.IsNull()) {
    result.error = "the document is not a list of items";
    return result;
  }
  result.status = ReadResult::Status::ok;
  return result;
}

fs::path backup_path(const fs::path& path) { return with_suffix(path, ".bk"); }

fs::path previous_version_path(const fs::path& path) { return with_suffix(path, ".prev"); }

std::string format_items(const SettingItems& items) {
  YAML::Emitter out;
  out.SetOutputCharset(YAML::EmitNonAscii);
  out << YAML::BeginSeq;
  for (const auto& item : items) emit(out, item);
  out << YAML::EndSeq;
  return std::string(out.c_str()) + "\n";
}

WriteResult writeyaml(const fs::path& path, const SettingItems& items) {
  auto file = file_to_replace(path);
  if (auto* failure = std::get_if<std::string>(&file)) return {std::move(*failure), {}};
  const auto& [target, permissions, current] = std::get<FileToReplace>(file);

  std::string text = format_items(items);
  // Returning before the backups keeps ".prev" at the older version when the same items are saved
  // twice.
  if (text == current) return {std::nullopt, std::move(text)};
  // Uses path, not target, so with a symlink the backups lie beside the link. A failed backup
  // stops here with the settings file unchanged.
  if (auto failure = keep_backups(path, current, permissions)) return {"备份失败。" + *failure, {}};
  if (auto failure = replace_file_contents(target, text, permissions)) return {failure, {}};
  return {std::nullopt, std::move(text)};
}

SettingItems clone_items(const SettingItems& items) {
  SettingItems copies;
  copies.reserve(items.size());
  // Items are cloned one by one, so a node two items shared through an alias becomes two separate
  // nodes.
  for (const auto& item : items) copies.push_back(YAML::Clone(item));
  return copies;
}

SettingItems without_item(const SettingItems& items, std::size_t position) {
  SettingItems remaining;
  remaining.reserve(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i != position) remaining.push_back(items[i]);
  }
  return remaining;
}

std::vector<std::string> item_names(const YAML::Node& item) {
  std::vector<std::string> names;
  if (!item.IsMap()) return names;
  // On a const node a missing key yields an undefined node and adds nothing to the item.
  const YAML::Node list = item["names"];
  // IsDefined has to come first, as asking such an undefined node for its type throws.
  if (!list.IsDefined() || !list.IsSequence()) return names;
  for (const auto& name : list) {
    if (name.IsScalar()) names.push_back(name.Scalar());
  }
  return names;
}

std::string first_name(const YAML::Node& item) {
  const auto names = item_names(item);
  return names.empty() ? std::string() : names.front();
}

std::vector<std::string> find_names(const SettingItems& items) {
  std::vector<std::string> names;
  // One name per item, "" included, so result positions match item positions.
  for (const auto& item : items) names.push_back(first_name(item));
  return names;
}

std::optional<std::size_t> find_index(const SettingItems& items, const std::string& name) {
  std::optional<std::size_t> found;
  for (std::size_t i = 0; i < items.size(); ++i) {
    // Later matches overwrite earlier ones: with first names a, b, a the result for a is 2.
    if (first_name(items[i]) == name) found = i;
  }
  return found;
}

std::optional<std::size_t> find_last_named(const SettingItems& items, const std::string& name) {
  std::optional<std::size_t> found;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const auto names = item_names(items[i]);
    // Looks beyond the first name: an item named x, y is found by y here but not by find_index.
    if (std::find(names.begin(), names.end(), name) != names.end()) found = i;
  }
  return found;
}

std::size_t hand_written_entry_count(const YAML::Node& item) {
  // An empty gui_config list still yields a value, so such an item counts 0.
  if (!item.IsMap() || gui_config_of(item)) return 0;
  const YAML::Node entries = item["entries"];
  return entries.IsDefined() && entries.IsSequence() ? entries.size() : 0;
}

std::optional<std::vector<std::optional<GuiValue>>> gui_config_of(const YAML::Node& item) {
  if (!item.IsMap()) return std::nullopt;
  const YAML::Node list = item["gui_config"];
  if (!list.IsDefined() || !list.IsSequence()) return std::nullopt;
  std::vector<std::optional<GuiValue>> values;
  for (const auto& value : list) {
    if (const auto number = plain_integer(value)) {
      values.emplace_back(*number);
    } else if (value.IsScalar()) {
      values.emplace_back(value.Scalar());
    } else {
      // An empty slot keeps the later values at their positions: [3, ~, "4"] gives 3, nullopt and
      // the text 4.
      values.emplace_back(std::nullopt);
    }
  }
  return values;
}

YAML::Node text_node(const std::string& text) {
  YAML::Node node(text);
  // Without the tag emit_scalar would write 12 bare and gui_config_of would read it back as a
  // number.
  node.SetTag(string_tag);
  return node;
}

YAML::Node gui_config_node(const std::vector<GuiValue>& values) {
  YAML::Node list(YAML::NodeType::Sequence);
  for (const auto& value : values) {
    if (const auto* number = std::get_if<std::int64_t>(&value)) {
      list.push_back(*number);
    } else {
      list.push_back(text_node(std::get<std::string>(value)));
    }
  }
  return list;
}

YAML::Node entries_node(const std::vector<Entry>& entries) {
  YAML::Node list(YAML::NodeType::Sequence);
  for (const auto& entry : entries) {
    YAML::Node pair(YAML::NodeType::Map);
    // One map per entry keeps the order and repeated names; a single map would have its keys
    // sorted on output.
    pair[entry.name] = entry.value;
    list.push_back(pair);
  }
  return list;
}

bool reads_as_non_string(const std::string& text) {
  // The implicit resolvers of YAML 1.1 (bool, int, float, null, merge, value),
  // plus exponent forms without a dot that YAML 1.2 readers take for floats.
  static const std::regex non_string(
      "yes|Yes|YES|no|No|NO|true|True|TRUE|false|False|FALSE|on|On|ON|off|Off|OFF"
      "|y|Y|n|N"
      "|[-+]?0b[0-1_]+|[-+]?0[0-7_]+|[-+]?(0|[1-9][0-9_]*)|[-+]?0x[0-9a-fA-F_]+"
      "|[-+]?[1-9][0-9_]*(:[0-5]?[0-9])+"
      "|[-+]?([0-9][0-9_]*)?\\.[0-9_]*([eE][-+]?[0-9]+)?|[-+]?[0-9][0-9_]*[eE][-+]?[0-9]+"
      "|[-+]?[0-9][0-9_]*(:[0-5]?[0-9])+\\.[0-9_]*"
      "|[-+]?\\.(inf|Inf|INF)|\\.(nan|NaN|NAN)"
      "|~|null|Null|NULL|<<|=|");
  // The whole text has to match: 1:30 (base 60) and 1e5 do, 12abc does not. The last, empty
  // alternative makes an empty text match, so it is quoted.
  return std::regex_match(text, non_string);
}

}  // namespace velk::quennet
