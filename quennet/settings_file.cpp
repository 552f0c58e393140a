#include "quennet/settings_file.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <regex>
#include <system_error>

namespace velk::quennet {
namespace {

namespace fs = std::filesystem;

constexpr const char* string_tag = "tag:yaml.org,2002:str";

// Quoted in the source ("!"), explicitly tagged, or made by text_node.
bool is_string_scalar(const YAML::Node& node) {
  return node.Tag() == "!" || node.Tag() == string_tag || node.Tag() == "!!str";
}

std::optional<std::int64_t> integer_text(const std::string& text) {
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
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
  if (number_a && number_b) return *number_a < *number_b;
  if (number_a || number_b) return number_a.has_value();
  const std::string text_a = a.IsScalar() ? a.Scalar() : YAML::Dump(a);
  const std::string text_b = b.IsScalar() ? b.Scalar() : YAML::Dump(b);
  return text_a < text_b;
}

void emit(YAML::Emitter& out, const YAML::Node& node);

void emit_scalar(YAML::Emitter& out, const YAML::Node& node) {
  const std::string& text = node.Scalar();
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

bool write_text_file(const fs::path& path, const std::string& text) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << text;
  file.close();
  return !file.fail();
}

}  // namespace

ReadResult readyaml(const fs::path& path) {
  ReadResult result;
  YAML::Node document;
  try {
    document = YAML::LoadFile(path.string());
  } catch (const YAML::BadFile& error) {
    result.status = ReadResult::Status::missing;
    result.error = error.what();
    return result;
  } catch (const YAML::Exception& error) {
    result.status = ReadResult::Status::invalid;
    result.error = error.what();
    return result;
  }
  if (document.IsSequence()) {
    for (const auto& item : document) result.items.push_back(item);
  } else if (document.IsDefined() && !document.IsNull()) {
    result.status = ReadResult::Status::invalid;
    result.error = "the document is not a list of items";
    return result;
  }
  result.status = ReadResult::Status::ok;
  return result;
}

fs::path backup_path(const fs::path& path) {
  fs::path backup = path;
  backup += ".bk";
  return backup;
}

std::string format_items(const SettingItems& items) {
  YAML::Emitter out;
  out.SetOutputCharset(YAML::EmitNonAscii);
  out << YAML::BeginSeq;
  for (const auto& item : items) emit(out, item);
  out << YAML::EndSeq;
  return std::string(out.c_str()) + "\n";
}

bool writeyaml(const fs::path& path, const SettingItems& items) {
  std::error_code error;
  const fs::path backup = backup_path(path);
  if (!fs::exists(backup, error)) {
    if (error || !fs::copy_file(path, backup, error) || error) return false;
  }
  fs::path temporary = path;
  temporary += ".tmp";
  if (!write_text_file(temporary, format_items(items))) {
    fs::remove(temporary, error);
    return false;
  }
  fs::rename(temporary, path, error);
  if (error) {
    fs::remove(temporary, error);
    return false;
  }
  return true;
}

std::vector<std::string> item_names(const YAML::Node& item) {
  std::vector<std::string> names;
  if (!item.IsMap()) return names;
  const YAML::Node list = item["names"];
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
  for (const auto& item : items) names.push_back(first_name(item));
  return names;
}

std::optional<std::size_t> find_index(const SettingItems& items, const std::string& name) {
  std::optional<std::size_t> found;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (first_name(items[i]) == name) found = i;
  }
  return found;
}

std::optional<std::size_t> find_last_named(const SettingItems& items, const std::string& name) {
  std::optional<std::size_t> found;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const auto names = item_names(items[i]);
    if (std::find(names.begin(), names.end(), name) != names.end()) found = i;
  }
  return found;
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
      values.emplace_back(std::nullopt);
    }
  }
  return values;
}

YAML::Node text_node(const std::string& text) {
  YAML::Node node(text);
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
  return std::regex_match(text, non_string);
}

}  // namespace velk::quennet
