/*
 * Loads YAML settings, checks them and publishes them as one shared, read-only map for look-ups by
 * name. read_settings reads each listed file, stops at the first failure, and checks the contents
 * once all are parsed; load_settings then either publishes the map or reports the message and ends
 * the process. Look-ups take a snapshot of the shared pointer under a mutex and search it without
 * the lock, so a later publish does not disturb a search in progress. Entry values and fix-up keys
 * may be arithmetic expressions, which the checks evaluate so that a bad one is reported at load
 * time.
 */
#include "setting.h"
#include "utf8.h"

#include "common.h"
#include "const.h"
#include "expression.h"
#include "number_format.h"
#include "yaml_scalar.h"

#include <fmt/format.h>
#include <yaml-cpp/depthguard.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <system_error>
#include <variant>

namespace velk {
namespace {

// These texts are keys inside a settings item. fixup_check_list pairs each with the table that
// bounds its indexes.
constexpr std::string_view fixup_section_deal = "deal_equip_fixup";
constexpr std::string_view fixup_section_buf = "buf_equip_fixup";
constexpr std::string_view fixup_section_slot = "huanzhuang_slot_fixup";

// The process-wide settings (`g_setting`), replaced whole under the lock.
std::mutex g_setting_mutex;
// Starts as an empty map and is not null afterwards either, because publish_settings replaces
// null; readers can dereference it without a check, even before loading.
std::shared_ptr<const SettingMap> g_setting = std::make_shared<const SettingMap>();

// ---- reading -------------------------------------------------------------

constexpr std::string_view utf8_bom = "\xEF\xBB\xBF";

// Decoder error text for the first invalid byte, or nullopt for valid UTF-8.
std::optional<std::string> invalid_utf8_text(std::string_view text) {
  const auto error = find_invalid_utf8(text);
  if (!error) return std::nullopt;
  return fmt::format("invalid utf-8 byte 0x{:02x} in position {} (line {}, column {})", error->byte,
                     error->position, error->line, error->column);
}

// Status 0 means that load_settings ends the process with a normal exit code after showing the
// message.
SettingsLoadOutcome failure(std::string message) {
  SettingsLoadOutcome outcome;
  outcome.message = std::move(message);
  outcome.exit_status = 0;
  return outcome;
}

std::string missing_file_message(const SettingFile& file) {
  // The file was found missing by a query rather than a failed open, so the system text is built
  // from the error code, with the path as listed in the settings.
  const std::string system_error =
      fmt::format("{}: '{}'", std::make_error_code(std::errc::no_such_file_or_directory).message(),
                  file.path);
  return fmt::format("没找到配置表={}，你是否直接在压缩包中打开了？\n错误信息：{}\n", file.name,
                     system_error);
}

std::string encoding_message(const SettingFile& file, const std::string& decoder_error) {
  return fmt::format(
      "配置表={}的编码格式有问题，应为utf-8，如果使用系统自带记事本的话，请下载vscode或notepad++"
      "等文本编辑器\n错误信息：{}\n",
      file.name, decoder_error);
}

// Also used for files that cannot be read, so the error text may be a system message without line
// and column.
std::string format_message(const SettingFile& file, const std::string& parser_error) {
  return fmt::format(
      "配置表={}的格式有问题，具体问题请看下面的报错中的line $行数$ column $列数$来定位\n"
      "错误信息：{}\n",
      file.name, parser_error);
}

std::string parser_error_text(const YAML::Mark& mark, const std::string& reason) {
  return fmt::format("error at line {}, column {}: {}", mark.line + 1, mark.column + 1, reason);
}

// Nodes a settings file may hold with its aliases expanded: far more than any
// real file, few enough that every walk over the document stays quick.
constexpr std::uint64_t kMaxExpandedNodes = 100000;

// The document of `text`, or the parser's error text naming line and column.
std::variant<YAML::Node, std::string> parse_document(const std::string& text) {
  // This runs before LoadAll and before any walk, because nested aliases let a short text expand
  // to a huge tree that checking and formatting would then visit in full.
  if (const auto mark = yaml_expansion_beyond(text, kMaxExpandedNodes)) {
    return parser_error_text(*mark, fmt::format("the document holds more than {} nodes with its aliases expanded",
                                                kMaxExpandedNodes));
  }
  try {
    std::vector<YAML::Node> documents = YAML::LoadAll(text);
    // An empty file is valid: it becomes a null document, which check_settings skips and look-ups
    // treat as having no items.
    if (documents.empty()) return YAML::Node(YAML::NodeType::Null);
    if (documents.size() > 1) {
      return parser_error_text(documents[1].Mark(),
                               "expected a single document in the stream, but found another document");
    }
    return documents.front();
  } catch (const YAML::DeepRecursion& error) {
    // The most special handler comes first: DeepRecursion is itself a YAML::Exception, so the next
    // handler would otherwise take it and this wording would not be used.
    return parser_error_text(error.mark, "the document is nested too deeply");
  } catch (const YAML::Exception& error) {
    // `msg` is the bare reason; what() already contains a position, which would then appear twice.
    return parser_error_text(error.mark, error.msg);
  } catch (const std::exception& error) {
    return std::string(error.what());
  }
}

// Reads one file into a document, or returns the user-facing failure text.
std::variant<YAML::Node, std::string> read_setting_file(const std::filesystem::path& working_directory,
                                                        const SettingFile& file) {
  const std::filesystem::path path = working_directory / file.path;
  std::error_code status_error;
  // Only a definite "does not exist" counts as missing. If the query itself fails, for example for
  // lack of rights, the open below is tried and supplies the reason.
  if (!std::filesystem::exists(path, status_error) && !status_error) return missing_file_message(file);

  // On some systems a directory opens as a stream and fails only on reading, so it is recognised
  // here to give a clear message.
  if (std::filesystem::is_directory(path, status_error)) {
    return format_message(file, fmt::format("{}: '{}'", std::make_error_code(std::errc::is_a_directory).message(),
                                            file.path));
  }
  // Cleared so that an error left by an earlier call is not reported as the reason; if it is still
  // 0 after a failure, the text is "read failed".
  errno = 0;
  std::ifstream stream(path, std::ios::binary);
  std::string text;
  if (stream) text.assign(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
  if (!stream.is_open() || stream.bad()) {
    const std::string reason = errno ? std::strerror(errno) : "read failed";
    return format_message(file, fmt::format("{}: '{}'", reason, file.path));
  }

  // Checked before the byte order mark is removed, so the reported position counts from the real
  // start of the file.
  if (const auto decode_error = invalid_utf8_text(text)) return encoding_message(file, *decode_error);
  if (text.starts_with(utf8_bom)) text.erase(0, utf8_bom.size());

  auto parsed = parse_document(text);
  if (auto* error = std::get_if<std::string>(&parsed)) return format_message(file, *error);
  return std::get<YAML::Node>(parsed);
}

// ---- checks --------------------------------------------------------------

CheckResult ok() { return {}; }
CheckResult fail(std::string message) { return {false, std::move(message)}; }

// Absent keys give invalid nodes whose type must not be asked; these ask safely.
bool present(const YAML::Node& node) { return node.IsDefined() && !node.IsNull(); }
// Used before looping over "names", which may be absent; only a defined node may be asked for its
// type.
bool is_sequence(const YAML::Node& node) { return node.IsDefined() && node.IsSequence(); }

std::string kind_name(const YAML::Node& node) { return std::string(yaml_kind_name(yaml_kind(node))); }

// Steps shared by both entry kinds: a mapping with exactly one pair.
CheckResult check_entry_shape(const YAML::Node& entry) {
  if (!entry.IsMap()) {
    return fail(fmt::format(
        "特色词条应该是一个字典，不应该是{}\n有问题的词条为：{}\n注意：词条名与值之间要有空格空开，"
        "如A:B不合法，A: B和A:   B都是可以的",
        kind_name(entry), format_yaml_node(entry)));
  }
  // An empty mapping is refused here too, which single_pair depends on.
  if (entry.size() != 1) {
    return fail(fmt::format(
        "特色词条字典只能有一个元素\n有问题的词条为：{}\n- A: B # 这样是ok的\n- A1: B1\n  A2: B2 "
        "# 像这样词条有多个key value是不支持的，请按照其他词条的示例格式来填写",
        format_yaml_node(entry)));
  }
  return ok();
}

CheckResult check_entry_value(const YAML::Node& name, const YAML::Node& value) {
  std::string error;
  // The test asks whether there is a value, not whether it is non-zero, so an entry of 0 passes.
  if (evaluate_setting_value(value, &error)) return ok();
  return fail(fmt::format(
      "词条的值有问题，请检查对应词条\n出错的词条与其值为：{}: {}\n注意只能是四则表达式或数字，"
      "请仔细检查配置表，确认是否将注释也加到双引号中了\n具体错误信息如下：\n{}",
      setting_key_text(name), setting_key_text(value), error));
}

// The single pair of an entry that passed check_entry_shape.
std::pair<YAML::Node, YAML::Node> single_pair(const YAML::Node& entry) {
  // Dereferencing begin() needs at least one pair. The returned nodes are handles into the same
  // document, not deep copies.
  const auto pair = *entry.begin();
  return {pair.first, pair.second};
}

std::string item_position(std::string_view setting_name, std::size_t index) {
  // Items are counted from 1 for the user: index 0 is shown as 第1项.
  return fmt::format("配置表={}的第{}项", setting_name, index + 1);
}

// Checks the entries and fix-up sections of one item in order, each part's
// shape just before its entries, so the first failing entry is the one reported.
CheckResult check_item(std::string_view setting_name, std::size_t index, const YAML::Node& item) {
  const std::string where = item_position(setting_name, index);
  if (!item.IsMap()) {
    return fail(fmt::format("{}应该是一个字典，不应该是{}\n有问题的项为：{}", where, kind_name(item),
                            format_yaml_node(item)));
  }
  // Indexing a const node does not add the key; a missing one gives an undefined node, which
  // present() turns into "nothing to check".
  const YAML::Node entries = item["entries"];
  if (present(entries)) {
    if (!entries.IsSequence()) {
      return fail(fmt::format("{}的entries应该是一个列表，不应该是{}", where, kind_name(entries)));
    }
    for (const auto& entry : entries) {
      if (auto result = check_setting_entry(entry); !result.ok) return result;
    }
  }
  for (const CheckItem& check_item : fixup_check_list()) {
    // The loop variable hides the function of the same name within this loop.
    const YAML::Node section = item[std::string(check_item.section_name)];
    if (!present(section)) continue;
    if (!section.IsMap()) {
      return fail(fmt::format("{}的{}应该是一个字典，不应该是{}", where, check_item.section_name,
                              kind_name(section)));
    }
    for (const auto& pair : section) {
      // A key with nothing after it is accepted like an absent one, so a heading may stand in the
      // file without entries.
      if (!present(pair.second)) continue;
      if (!pair.second.IsSequence()) {
        return fail(fmt::format("{}的{}中{}的值应该是一个列表，不应该是{}", where,
                                check_item.section_name, setting_key_text(pair.first),
                                kind_name(pair.second)));
      }
      for (const auto& entry : pair.second) {
        // Fix-up entries go to the overload with a section, where the key is an index expression
        // instead of an entry name.
        if (auto result = check_setting_entry(entry, check_item); !result.ok) return result;
      }
    }
  }
  return ok();
}

// The names that look-ups rely on; checked after every entry of every file.
CheckResult check_item_names(std::string_view setting_name, std::size_t index, const YAML::Node& item) {
  const YAML::Node names = item["names"];
  bool names_ok = is_sequence(names);
  if (names_ok) {
    // One name that is not a scalar, such as a null or a nested list, spoils the whole list. An
    // empty list passes, but look-ups can never find its item.
    for (const auto& name : names) names_ok = names_ok && name.IsScalar();
  }
  if (names_ok) return ok();
  return fail(fmt::format("{}缺少names，或names不是由名字组成的列表\n有问题的项为：{}",
                          item_position(setting_name, index), format_yaml_node(item)));
}

// The pointer leads into `settings` and is valid only while that map lives. If a name occurs
// twice, the first document is used.
const YAML::Node* find_document(const SettingMap& settings, std::string_view setting_name) {
  for (const auto& setting : settings) {
    if (setting.name == setting_name) return &setting.document;
  }
  return nullptr;
}

bool names_contain(const YAML::Node& item, std::string_view item_name) {
  if (!item.IsMap()) return false;
  const YAML::Node names = item["names"];
  if (!is_sequence(names)) return false;
  for (const auto& name : names) {
    // The comparison is exact and uses the scalar's text, so an unquoted 123 in the file matches
    // "123".
    if (name.IsScalar() && name.Scalar() == item_name) return true;
  }
  return false;
}

std::shared_ptr<const SettingMap> current_settings() {
  // The lock covers only the copy of the pointer. The copy keeps its map alive even if another one
  // is published meanwhile.
  std::lock_guard lock(g_setting_mutex);
  return g_setting;
}

}  // namespace

const std::vector<SettingFile>& default_settings() {
  // The list order is the reading order, so it also decides which of several broken files is
  // reported. Paths are relative to the working directory given to read_settings.
  static const std::vector<SettingFile> files = {
      {std::string(setting_styles), "setting/styles.yaml"},
      {std::string(setting_creatures), "setting/creatures.yaml"},
      {std::string(setting_account_other_bonus_attributes),
       "setting/account_other_bonus_attributes.yaml"},
  };
  return files;
}

const std::vector<CheckItem>& fixup_check_list() {
  // The slot section shares the index table of the buf section, so the same keys are valid in
  // both.
  static const std::vector<CheckItem> items = {
      {fixup_section_deal, deal_entry_index_to_name},
      {fixup_section_buf, buf_entry_index_to_name},
      {fixup_section_slot, buf_entry_index_to_name},
  };
  return items;
}

SettingsLoadOutcome read_settings(const std::filesystem::path& working_directory,
                                  const std::vector<SettingFile>& files) {
  auto settings = std::make_shared<SettingMap>();
  for (const SettingFile& file : files) {
    auto document = read_setting_file(working_directory, file);
    // The first unreadable file ends the load; no partly filled map leaves this function.
    if (auto* message = std::get_if<std::string>(&document)) return failure(std::move(*message));
    settings->push_back({file.name, std::get<YAML::Node>(document)});
  }
  // Contents are checked after all files have been read, so an unreadable later file is reported
  // before a bad entry in an earlier one.
  if (const CheckResult check = check_settings(*settings); !check.ok) {
    return failure(fmt::format("配置表填写有误：\n{}", check.message));
  }
  SettingsLoadOutcome outcome;
  outcome.ok = true;
  outcome.settings = std::move(settings);
  return outcome;
}

CheckResult check_settings(const SettingMap& settings) {
  for (const LoadedSetting& setting : settings) {
    const YAML::Node& document = setting.document;
    // A null document has no items and counts as valid.
    if (!present(document)) continue;
    if (!document.IsSequence()) {
      return fail(fmt::format("配置表={}的内容应该是一个列表，不应该是{}", setting.name,
                              kind_name(document)));
    }
    std::size_t index = 0;
    for (const auto& item : document) {
      // The index restarts with each document and is raised in the call, so messages give the
      // position within the file.
      if (auto result = check_item(setting.name, index++, item); !result.ok) return result;
    }
  }
  for (const LoadedSetting& setting : settings) {
    if (!present(setting.document)) continue;
    std::size_t index = 0;
    // The first pass has already shown that the document is a sequence of mappings, so names can
    // be looked up without asking again.
    for (const auto& item : setting.document) {
      if (auto result = check_item_names(setting.name, index++, item); !result.ok) return result;
    }
  }
  return ok();
}

CheckResult check_setting_entry(const YAML::Node& entry) {
  // The shape must be checked first, because single_pair below reads the first pair without a
  // check. The name comes next and the value last, which decides the message for an entry with
  // several mistakes.
  if (auto shape = check_entry_shape(entry); !shape.ok) return shape;
  const auto [name, value] = single_pair(entry);
  const std::string name_text = setting_key_text(name);
  if (!find_entry_name_indexes(name_text)) {
    return fail(fmt::format("词条名不合法，请确定词条【{}】在配置文件开头列出的词条集合中\n有问题的词条为：{}",
                            name_text, format_yaml_node(entry)));
  }
  return check_entry_value(name, value);
}

CheckResult check_setting_entry(const YAML::Node& entry, const CheckItem& section) {
  if (auto shape = check_entry_shape(entry); !shape.ok) return shape;
  const auto [name, value] = single_pair(entry);
  const int index = evaluate_fixup_index(name);
  // The valid range is 0 to the table size minus 1: with 10 names, 9 passes and 10 fails. The -1
  // of a key that could not be evaluated is caught by the same test.
  if (index < 0 || index >= static_cast<int>(section.index_to_name.size())) {
    return fail(fmt::format(
        "子配置项{}中的某个词条名不合法，请确定词条【{}】在velk_calc/const中列举的词条名称变量集合中，"
        "形如index_buf_xxx, index_deal_xxx\n有问题的词条为：{}",
        section.section_name, setting_key_text(name), format_yaml_node(entry)));
  }
  return check_entry_value(name, value);
}

void load_settings(bool main_process, const std::vector<SettingFile>& files,
                   const std::filesystem::path& working_directory) {
  SettingsLoadOutcome outcome = read_settings(working_directory, files);
  if (!outcome.ok) {
    notify_error(true, outcome.message);
    // std::exit does not return, so the code below runs only with a complete, checked map.
    std::exit(outcome.exit_status);
  }
  publish_settings(outcome.settings);
  // Publishing happens in each process that calls this; only the main one logs, which also spares
  // the others from formatting the whole document.
  if (main_process) {
    LOG_INFO("setting loaded");
    LOG_DEBUG("setting={}", format_settings(*outcome.settings));
  }
}

void publish_settings(std::shared_ptr<const SettingMap> settings) {
  // Null becomes an empty map, which keeps the promise that current_settings() can be
  // dereferenced.
  if (!settings) settings = std::make_shared<const SettingMap>();
  std::lock_guard lock(g_setting_mutex);
  // After the swap the parameter holds the old map. It is destroyed after the lock, so freeing a
  // large document does not hold up readers.
  g_setting.swap(settings);
}

// The caller gets a snapshot and must ask again to see settings published later.
std::shared_ptr<const SettingMap> all_settings() { return current_settings(); }

std::optional<YAML::Node> get_setting(const SettingMap& settings, std::string_view setting_name,
                                      std::string_view item_name) {
  const YAML::Node* document = find_document(settings, setting_name);
  // A missing document and a null one both end here as "not found" rather than as an error.
  if (!document || !document->IsSequence()) return std::nullopt;
  for (const auto& item : *document) {
    // The first item listing the name wins. The node shares its document's memory, so it stays
    // usable after the map is gone, but changing it would change the shared document.
    if (names_contain(item, item_name)) return item;
  }
  return std::nullopt;
}

std::optional<YAML::Node> get_setting(std::string_view setting_name, std::string_view item_name) {
  // The temporary snapshot lives until the end of this statement, long enough for the search.
  return get_setting(*current_settings(), setting_name, item_name);
}

std::vector<std::string> setting_names(const SettingMap& settings, std::string_view setting_name) {
  std::vector<std::string> names;
  const YAML::Node* document = find_document(settings, setting_name);
  if (!document || !document->IsSequence()) return names;
  for (const auto& item : *document) {
    // Items without a usable name list are skipped, so this also works on a map that was published
    // without being checked.
    if (!item.IsMap() || !is_sequence(item["names"])) continue;
    for (const auto& name : item["names"]) {
      // Names keep their file order, and an item with several names adds each of them; duplicates
      // are not removed.
      if (name.IsScalar()) names.push_back(name.Scalar());
    }
  }
  return names;
}

// The list is built anew from the current snapshot on each call, so it follows a later publish.
std::vector<std::string> styles() { return setting_names(*current_settings(), setting_styles); }

std::vector<std::string> creatures() { return setting_names(*current_settings(), setting_creatures); }

std::string setting_key_text(const YAML::Node& node) { return yaml_decimal_text(node); }

std::optional<double> evaluate_setting_value(const YAML::Node& value, std::string* error) {
  // The value is evaluated from its text, so a plain number and a quoted expression take the same
  // path.
  const ExpressionResult result = evaluate_expression(setting_key_text(value));
  std::string reason;
  if (!result.ok) {
    // Two failures are told apart: the expression could not be evaluated, or it gave infinity or
    // NaN, which is refused as not being a number.
    reason = result.error;
  } else if (!std::isfinite(result.value)) {
    reason = fmt::format("词条计算值最终结果应该为数字，而不是{}", format_double(result.value));
  } else {
    return result.value;
  }
  // `error` may be null when the caller needs only the result; on success it is left untouched.
  if (error) *error = std::move(reason);
  return std::nullopt;
}

int evaluate_fixup_index(const YAML::Node& key) {
  // Passing the index constants lets a key be written by its constant's name; values in
  // evaluate_setting_value get no such names.
  const ExpressionResult result = evaluate_expression(setting_key_text(key), &index_constant_values());
  if (!result.ok || !std::isfinite(result.value)) return -1;
  // Fractions and negative results are refused, so 3.0 gives 3 but 2.5 gives -1. The upper limit
  // keeps the cast to int in range; whether the index fits its table is left to the caller.
  if (result.value != std::trunc(result.value) || result.value < 0 || result.value > 1e6) return -1;
  return static_cast<int>(result.value);
}

std::string format_setting_node(const YAML::Node& node) { return format_yaml_node(node); }

std::string format_settings(const SettingMap& settings) {
  // Builds one line of the form {'name': document, 'name': document}; an empty map gives {}.
  std::string out = "{";
  for (std::size_t i = 0; i < settings.size(); ++i) {
    if (i > 0) out += ", ";
    out += fmt::format("'{}': {}", settings[i].name, format_yaml_node(settings[i].document));
  }
  return out + "}";
}

}  // namespace velk
