/*
 * Turns a TOML file into a Config and publishes it as the snapshot that the whole process reads. A
 * load runs in a fixed order: read the bytes, check the encoding, bound the nesting, parse, apply
 * the table to a copy of a base Config, check expressions and ranges, then set the log level.
 * Applying follows the for_each_field lists of the records: the type of a field selects a take
 * overload, which recurses into sections and lists. Failures travel as exceptions up to
 * apply_config_file, which turns them into a ConfigLoadOutcome, so the shared snapshot is replaced
 * only after a complete load. The same field lists drive append_text, which renders a Config for
 * the log.
 */
#include "config.h"
#include "utf8.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <concepts>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <thread>
#include <tuple>

#include <toml++/toml.h>

#include <fmt/format.h>

#include "common.h"
#include "expression.h"
#include "number_format.h"

namespace velk {

namespace {

// A load failure reported with the generic message.
class ConfigError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Selects the section overloads of take and append_text. SlotOrder does not derive from
// ConfigInterface, so it is not a record and has overloads of its own.
template <class R>
concept ConfigRecord = std::derived_from<R, ConfigInterface>;

// The pairs of `table` in file order; toml++ itself iterates keys sorted.
std::vector<std::pair<const toml::key*, const toml::node*>> in_file_order(const toml::table& table) {
  // The pairs point into the table, so it has to outlive the returned vector and stay unmodified
  // while the vector is in use.
  std::vector<std::pair<const toml::key*, const toml::node*>> pairs;
  for (auto&& [key, value] : table) pairs.emplace_back(&key, &value);
  std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) {
    const toml::source_position& first = a.first->source().begin;
    const toml::source_position& second = b.first->source().begin;
    return std::tie(first.line, first.column) < std::tie(second.line, second.column);
  });
  return pairs;
}

// An empty path stands for the root, so a top-level key gets no leading dot: "" and "gif" give
// "gif", then "gif" and "enable" give "gif.enable".
std::string join_key(const std::string& path, std::string_view key) {
  return path.empty() ? std::string(key) : fmt::format("{}.{}", path, key);
}

std::string_view type_name(const toml::node& value) {
  switch (value.type()) {
    case toml::node_type::table: return "table";
    case toml::node_type::array: return "array";
    case toml::node_type::string: return "string";
    case toml::node_type::integer: return "integer";
    case toml::node_type::floating_point: return "float";
    case toml::node_type::boolean: return "boolean";
    case toml::node_type::date: return "date";
    case toml::node_type::time: return "time";
    case toml::node_type::date_time: return "date-time";
    default: return "nothing";
  }
}

// Being noreturn, it lets callers dereference their optional or pointer right after the failed
// test. A string given for gif.enable reads "gif.enable should be a boolean, not string".
[[noreturn]] void fail_type(const toml::node& value, std::string_view expected,
                            const std::string& path) {
  throw ConfigError(fmt::format("{} should be {}, not {}", path, expected, type_name(value)));
}

// ---------------------------------------------------------------------------
// List literals of a block: "[1, 2,]" and "[(11, 1), (13, 0)]".

class LiteralReader {
 public:
  // Keeps a view and a reference, not copies, so both arguments must outlive the reader. The parse
  // functions below use it as a temporary within one statement.
  LiteralReader(std::string_view text, const std::string& path) : text_(text), path_(path) {}

  // '[' element (',' element)* ','? ']' with blanks anywhere between tokens.
  template <class ReadElement>
  void read_list(ReadElement&& read_element) {
    // The callback must consume exactly one element; commas and brackets are handled here. In "[1,
    // 2,]" the comma after 2 is consumed, then the ']' ends the list. "[]" skips the callback,
    // while "[,]" fails because an element is read before a comma is looked for.
    expect('[');
    if (!consume(']')) {
      while (true) {
        read_element(*this);
        if (consume(',')) {
          if (consume(']')) break;
          continue;
        }
        expect(']');
        break;
      }
    }
    skip_blanks();
    // Without this test "[1] 2" would be taken as a list of one element and the rest silently
    // dropped.
    if (pos_ != text_.size()) fail("unexpected text after the list");
  }

  std::int64_t read_integer(std::int64_t min, std::int64_t max) {
    skip_blanks();
    std::int64_t value = 0;
    const char* begin = text_.data() + pos_;
    const char* end = text_.data() + text_.size();
    // from_chars would accept a minus sign, so testing for a digit first keeps signed numbers out
    // whatever min is.
    if (begin == end || *begin < '0' || *begin > '9') fail("expected a decimal integer");
    // The digits are the code: "011" would silently become 11.
    if (*begin == '0' && begin + 1 != end && begin[1] >= '0' && begin[1] <= '9')
      fail("leading zero in an integer");
    // Parsing stops at the first character that is not a digit. For "12a" the value is 12 and the
    // 'a' is left for the caller's next expect, which rejects it.
    auto [next, error] = std::from_chars(begin, end, value);
    // The error code covers digits that overflow 64 bits, where value keeps its initial 0 and
    // could pass the range test. pos_ has not moved yet, so the message points at the start of the
    // number.
    if (error != std::errc() || value < min || value > max) fail("integer out of range");
    pos_ += static_cast<std::size_t>(next - begin);
    return value;
  }

  void expect(char wanted) {
    if (!consume(wanted)) fail(fmt::format("expected '{}'", wanted));
  }

  // Blanks are skipped even when the character does not match, so a following fail reports the
  // position of the offending token and not of the blank before it.
  bool consume(char wanted) {
    skip_blanks();
    if (pos_ < text_.size() && text_[pos_] == wanted) {
      ++pos_;
      return true;
    }
    return false;
  }

 private:
  void skip_blanks() {
    while (pos_ < text_.size() && std::strchr(" \t\r\n", text_[pos_]) != nullptr) ++pos_;
  }

  // The position is a zero-based byte offset into the literal, not a line or column of the file.
  [[noreturn]] void fail(std::string_view reason) const {
    throw ConfigError(fmt::format("{} is not a valid list \"{}\": {} at position {}", path_,
                                  text_, reason, pos_));
  }

  std::string_view text_;
  const std::string& path_;
  std::size_t pos_ = 0;
};

// Collects into a local vector, so a literal that fails half way throws before the caller's field
// is assigned.
std::vector<std::int64_t> parse_equips(std::string_view text, const std::string& path) {
  std::vector<std::int64_t> equips;
  LiteralReader(text, path).read_list([&](LiteralReader& reader) {
    equips.push_back(reader.read_integer(0, std::numeric_limits<std::int64_t>::max()));
  });
  return equips;
}

std::vector<SlotOrder> parse_slot_orders(std::string_view text, const std::string& path) {
  constexpr std::int64_t max_int = std::numeric_limits<int>::max();
  std::vector<SlotOrder> orders;
  LiteralReader(text, path).read_list([&](LiteralReader& reader) {
    // Each element is exactly a pair: "(11, 1)" gives slot 11 and god 1, while "(11, 1,)" fails
    // because ')' is expected after the second number.
    reader.expect('(');
    SlotOrder order;
    // The upper bound of max_int makes both narrowing casts lossless.
    order.slot = static_cast<int>(reader.read_integer(0, max_int));
    reader.expect(',');
    order.god = static_cast<int>(reader.read_integer(0, max_int));
    reader.expect(')');
    orders.push_back(order);
  });
  return orders;
}

// ---------------------------------------------------------------------------
// Applying a TOML table to a record: every field type knows how to take a value.

template <ConfigRecord R>
void auto_update_config(R& record, const toml::table& table, const std::string& path);

// value_exact does no conversion, so the integer 1 is rejected here and not read as true.
void take(const toml::node& value, bool& field, const std::string& path) {
  auto flag = value.value_exact<bool>();
  if (!flag) fail_type(value, "a boolean", path);
  field = *flag;
}

// Integers; a float is taken only when it is a whole number.
void take(const toml::node& value, int& field, const std::string& path) {
  constexpr double min = std::numeric_limits<int>::min();
  constexpr double max = std::numeric_limits<int>::max();
  if (auto whole = value.value_exact<std::int64_t>()) {
    // Both int limits are exact in a double, so the comparison is precise at the edges: 2147483647
    // is accepted and 2147483648 is out of range.
    if (*whole < min || *whole > max) throw ConfigError(fmt::format("{} is out of range", path));
    field = static_cast<int>(*whole);
    return;
  }
  auto number = value.value_exact<double>();
  if (!number || *number != static_cast<double>(static_cast<std::int64_t>(*number)))
    fail_type(value, "an integer", path);
  if (*number < min || *number > max) throw ConfigError(fmt::format("{} is out of range", path));
  field = static_cast<int>(*number);
}

void take(const toml::node& value, double& field, const std::string& path) {
  // Integers are accepted too, so a file may say frame_rate = 10 without a decimal point.
  if (auto whole = value.value_exact<std::int64_t>()) {
    field = static_cast<double>(*whole);
  } else if (auto number = value.value_exact<double>()) {
    field = *number;
  } else {
    fail_type(value, "a number", path);
  }
}

void take(const toml::node& value, std::string& field, const std::string& path) {
  auto text = value.value_exact<std::string>();
  if (!text) fail_type(value, "a string", path);
  field = std::move(*text);
}

// The reference points into the parsed document, so it is valid only as long as that table lives.
const toml::array& as_array(const toml::node& value, const std::string& path) {
  const toml::array* array = value.as_array();
  if (array == nullptr) fail_type(value, "an array", path);
  return *array;
}

void take(const toml::node& value, std::vector<std::string>& field, const std::string& path) {
  // The field is replaced as a whole, and only after each element has converted. Errors name the
  // list as "exclude_slot[]" without an index, unlike lists of records.
  std::vector<std::string> texts;
  for (const toml::node& element : as_array(value, path)) {
    texts.emplace_back();
    take(element, texts.back(), path + "[]");
  }
  field = std::move(texts);
}

void take(const toml::node& value, RgbColour& field, const std::string& path) {
  const toml::array& array = as_array(value, path);
  RgbColour colour{};
  // A wrong length, a component that is not an integer and one outside 0 to 255 end in the same
  // message. For [32, 34, 256] the loop clears valid at the third component, and field keeps its
  // former colour.
  bool valid = array.size() == colour.size();
  for (std::size_t i = 0; valid && i < colour.size(); ++i) {
    auto component = array[i].value_exact<std::int64_t>();
    valid = component && *component >= 0 && *component <= 255;
    if (valid) colour[i] = static_cast<int>(*component);
  }
  if (!valid) throw ConfigError(fmt::format("{} should be three integers 0 to 255", path));
  field = colour;
}

void take(const toml::node& value, std::vector<SlotOrder>& field, const std::string& path) {
  // The file holds this list as text, so a native TOML array is rejected with "should be a string
  // holding a list, not array".
  auto text = value.value_exact<std::string>();
  if (!text) fail_type(value, "a string holding a list", path);
  field = parse_slot_orders(*text, path);
}

void take(const toml::node& value, std::vector<std::int64_t>& field, const std::string& path) {
  auto text = value.value_exact<std::string>();
  if (!text) fail_type(value, "a string holding a list", path);
  field = parse_equips(*text, path);
}

// Updates the existing record in place: keys missing from the table leave their fields as they
// were. This is what lets a file state just the settings it changes.
template <ConfigRecord R>
void take(const toml::node& value, R& record, const std::string& path) {
  const toml::table* table = value.as_table();
  if (table == nullptr) fail_type(value, "a table", path);
  auto_update_config(record, *table, path);
}

// A list of records is rebuilt from fresh records, one per table.
template <ConfigRecord R>
void take(const toml::node& value, std::vector<R>& records, const std::string& path) {
  // Unlike a single section, a list does not merge with its old contents. Keys missing from an
  // element take the struct defaults, not the values of the previous list, and an empty array
  // clears the list.
  std::vector<R> rebuilt;
  for (const toml::node& element : as_array(value, path)) {
    rebuilt.emplace_back();
    // The size already counts the new record, so size minus 1 is its zero-based index: the second
    // table is reported as "save_name_configs[1]" under its parent path.
    take(element, rebuilt.back(), fmt::format("{}[{}]", path, rebuilt.size() - 1));
  }
  records = std::move(rebuilt);
}

// Section-specific steps after the common rule.
template <ConfigRecord R>
void after_apply(R&) {}

void after_apply(MultiThreadingConfig& section) {
  // Runs once the whole section has been applied, so default_max_thread may stand before or after
  // max_thread in the file. With default_max_thread = 6 and max_thread = 0 the result is 6. This
  // overload is preferred to the empty template for its section.
  if (section.max_thread == 0) section.max_thread = section.default_max_thread;
}

template <ConfigRecord R>
void auto_update_config(R& record, const toml::table& table, const std::string& path) {
  // Going in file order means that, with several bad values in a table, the one reported is the
  // first in the file.
  for (const auto& [key, value] : in_file_order(table)) {
    R::for_each_field(record, [&](std::string_view name, auto& field) {
      // A key that matches no field name is ignored without an error. The path is built only for a
      // match and serves the error messages.
      if (name == key->str()) take(*value, field, join_key(path, name));
    });
  }
  after_apply(record);
}

// ---------------------------------------------------------------------------
// Text forms for the debug log.

void append_quoted(std::string& out, std::string_view text) {
  out += '\'';
  for (char c : text) {
    // A backslash or quote gets a backslash in front and a newline becomes the two characters \n,
    // so it's prints as 'it\'s' and a text with line feeds stays on one log line.
    if (c == '\\' || c == '\'') out += '\\';
    if (c == '\n') {
      out += "\\n";
      continue;
    }
    out += c;
  }
  out += '\'';
}

void append_text(std::string& out, bool value) { out += value ? "True" : "False"; }
void append_text(std::string& out, int value) { out += std::to_string(value); }
void append_text(std::string& out, std::int64_t value) { out += std::to_string(value); }
void append_text(std::string& out, double value) { out += format_double(value); }
void append_text(std::string& out, const std::string& value) { append_quoted(out, value); }
// Same spelling as in the file, so a printed list such as [(11, 1), (13, 0)] is also what
// parse_slot_orders reads.
void append_text(std::string& out, const SlotOrder& value) {
  out += fmt::format("({}, {})", value.slot, value.god);
}

// Declared ahead because the two templates call each other: a record prints its list fields
// through this one, and a list prints its records through the one below. Strings have begin() too,
// but the non-template overload above wins for them.
template <class Range>
  requires requires(const Range& range) { range.begin(); }
void append_text(std::string& out, const Range& elements);

template <ConfigRecord R>
void append_text(std::string& out, const R& record) {
  out += '{';
  bool first = true;
  R::for_each_field(record, [&](std::string_view name, const auto& field) {
    if (!first) out += ", ";
    first = false;
    append_quoted(out, name);
    out += ": ";
    append_text(out, field);
  });
  out += '}';
}

template <class Range>
  requires requires(const Range& range) { range.begin(); }
void append_text(std::string& out, const Range& elements) {
  out += '[';
  bool first = true;
  for (const auto& element : elements) {
    if (!first) out += ", ";
    first = false;
    append_text(out, element);
  }
  out += ']';
}

// Walks the parsed document instead of a record, so it also shows keys that match no field and
// leaves out defaults the file does not mention.
void append_node_text(std::string& out, const toml::node& node) {
  if (const toml::table* table = node.as_table()) {
    out += '{';
    bool first = true;
    for (const auto& [key, value] : in_file_order(*table)) {
      if (!first) out += ", ";
      first = false;
      append_quoted(out, key->str());
      out += ": ";
      append_node_text(out, *value);
    }
    out += '}';
  } else if (const toml::array* array = node.as_array()) {
    out += '[';
    for (std::size_t i = 0; i < array->size(); ++i) {
      if (i != 0) out += ", ";
      append_node_text(out, (*array)[i]);
    }
    out += ']';
  } else if (auto text = node.value_exact<std::string>()) {
    append_quoted(out, *text);
  } else if (auto flag = node.value_exact<bool>()) {
    append_text(out, *flag);
  } else if (auto whole = node.value_exact<std::int64_t>()) {
    append_text(out, *whole);
  } else if (auto number = node.value_exact<double>()) {
    append_text(out, *number);
  } else {
    std::ostringstream stream;  // dates and times
    // The lambda is generic because visit instantiates it for each node type, although only the
    // types not handled above reach it at run time.
    node.visit([&](const auto& leaf) { stream << leaf; });
    out += stream.str();
  }
}

// ---------------------------------------------------------------------------
// Reading and checking the file.

constexpr std::string_view utf8_bom = "\xEF\xBB\xBF";

std::string read_file(const std::string& path) {
  // Binary mode keeps the bytes as they are on disk, so the byte positions in encoding messages
  // match the file.
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) throw ConfigError(fmt::format("{}: '{}'", std::strerror(errno), path));
  std::string text;
  char buffer[65536];
  std::size_t count = 0;
  while ((count = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, count);
  // fread returns 0 both at the end and on an error, so ferror has to tell them apart, and it must
  // be asked before fclose ends the use of the stream.
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) throw ConfigError(fmt::format("cannot read '{}'", path));
  return text;
}

// The decoder's error text when `text` is not valid UTF-8 or starts with a
// byte-order mark directly followed by "#".
std::optional<std::string> encoding_problem(std::string_view text) {
  if (const auto error = find_invalid_utf8(text)) {
    return fmt::format("'utf-8' codec can't decode byte 0x{:02x} in position {}: {}", error->byte,
                       error->position, error->reason);
  }
  // Only the mark followed by '#' is refused here; a mark before other text goes on to the parser.
  if (text.starts_with(std::string(utf8_bom) + "#")) {
    return "Found invalid character in key name: '#'. Try quoting the key name. "
           "(line 1 column 2 char 1)";
  }
  return std::nullopt;
}

// Every level of nesting in a TOML document needs one of '.', '[' or '{', so
// their count bounds the depth. The parser recurses per level (about 230 bytes
// of stack each); this keeps it within a few MB of stack. Real configuration
// files hold a few hundred of these characters.
constexpr std::size_t max_nesting_characters = 10000;

void check_nesting(std::string_view text) {
  // Counts the characters inside strings and comments as well, so the count can exceed the real
  // depth but not fall below it. Exactly 10000 passes and 10001 fails. It must run before
  // parse_toml, since the recursion it bounds happens there.
  const auto count = static_cast<std::size_t>(std::count_if(
      text.begin(), text.end(), [](char c) { return c == '.' || c == '[' || c == '{'; }));
  if (count > max_nesting_characters) {
    throw ConfigError(fmt::format(
        "the file is too complex: {} of the characters '.', '[' and '{{' (at most {})", count,
        max_nesting_characters));
  }
}

toml::table parse_toml(std::string_view text, const std::string& path) {
  try {
    // The path serves toml++ as the name of the source; the text has already been read.
    return toml::parse(text, path);
  } catch (const toml::parse_error& error) {
    // The description alone carries no position, so line and column are added while the toml++
    // error is still at hand.
    throw ConfigError(fmt::format("{} (line {} column {})", error.description(),
                                  error.source().begin.line, error.source().begin.column));
  }
}

// ---------------------------------------------------------------------------
// Root steps.

void check_expression(const std::string& text, const std::string& path) {
  // The check is a real evaluation, so whatever evaluate_expression reports as not ok fails the
  // load.
  const ExpressionResult result = evaluate_expression(text);
  if (!result.ok) {
    throw ConfigError(fmt::format("{} is not a valid expression \"{}\": {}", path, text,
                                  result.error));
  }
}

void check_expressions(const Config& config) {
  const TwentySecondsDamageConfig& damage = config.twenty_seconds_damage;
  // Checks the final values, including defaults and those inherited from the base. The messages
  // say "20s_damage" even when the file used the key twenty_seconds_damage.
  check_expression(damage.score_to_damage_rate, "20s_damage.score_to_damage_rate");
  for (std::size_t i = 0; i < damage.save_name_configs.size(); ++i) {
    check_expression(damage.save_name_configs[i].score_to_damage_rate,
                     fmt::format("20s_damage.save_name_configs[{}].score_to_damage_rate", i));
  }
  check_expression(config.initital_data.physical_and_mental, "initital_data.physical_and_mental");
  check_expression(config.initital_data.intelligence, "initital_data.intelligence");
}

void on_config_update(const Config& config, const toml::table& table, bool main_process) {
  static constexpr std::array<std::string_view, 5> levels{"debug", "info", "warning", "error",
                                                          "critical"};
  // Tested before set_console_level, so an unknown level throws and leaves the console level
  // alone. The comparison is exact: "Info" is rejected.
  if (std::find(levels.begin(), levels.end(), config.log_level) == levels.end()) {
    throw ConfigError(fmt::format(
        "log_level should be one of debug, info, warning, error, critical, not '{}'",
        config.log_level));
  }
  // Set before the lines below are logged, so the new level already applies to them. Processes
  // other than the main one stop after this step, which keeps the load from being logged once per
  // process.
  set_console_level(config.log_level);
  if (!main_process) return;
  LOG_INFO("config loaded");
  LOG_INFO("log level change to {}", config.log_level);
  LOG_INFO("max thread is set to {}", config.multi_threading.max_thread);
  std::string raw;
  append_node_text(raw, table);
  LOG_DEBUG("raw_config={}", raw);
  LOG_DEBUG("config={}", config_to_text(config));
}

void check_ranges(Config& config, bool main_process) {
  // Too many save slots fail the load, whereas too many threads are just reduced further down.
  if (config.max_save_count > kMaxSaveCount) {
    throw ConfigError(fmt::format("max_save_count = {} is more than the {} save slots that preset.xlsx can hold "
                                  "(one column each)",
                                  config.max_save_count, kMaxSaveCount));
  }
  int& max_thread = config.multi_threading.max_thread;
  // hardware_concurrency may return 0 when the count is unknown; max_thread_limit_for treats that
  // as one processor.
  const int limit = max_thread_limit_for(std::thread::hardware_concurrency());
  if (max_thread > limit) {
    if (main_process) {
      LOG_WARNING("max_thread = {} is more than this machine can sensibly run, {} worker processes are started",
                  max_thread, limit);
    }
    // The reference writes into the Config, so each process cuts the value while only the main one
    // warns. On 4 logical processors the limit is 16, and max_thread = 20 becomes 16.
    max_thread = limit;
  }
}

void apply_root(Config& config, const toml::table& table, bool main_process) {
  auto_update_config(config, table, "");
  // No field carries this name, so the common rule has skipped the key. Being applied second, it
  // wins over twenty_seconds_damage wherever both set the same field, whatever their order in the
  // file.
  if (const toml::node* damage = table.get("20s_damage")) {
    take(*damage, config.twenty_seconds_damage, "20s_damage");
  }
  // The checks need both spellings of the section applied, and on_config_update comes last so that
  // it logs the max_thread already cut and a file rejected earlier leaves the log level unchanged.
  check_expressions(config);
  check_ranges(config, main_process);
  on_config_update(config, table, main_process);
}

// ---------------------------------------------------------------------------
// Default layout.

struct IconWidths {
  // Filled by position in the layouts below, so the order of these members matters: {71, 30, 31}
  // means set icon width 71, height 30 and equip icon width 31.
  int set_icon_width;
  int set_equip_icon_height;
  int equip_icon_width;
};

EquipBlockInfoConfig block_at(std::string name, std::string type, int x, int y) {
  // Fields not set by the block builders keep the struct defaults. A single block thus still
  // carries set codes 1 to 15, and a set block the default equips.
  EquipBlockInfoConfig block;
  block.name = std::move(name);
  block.type = std::move(type);
  block.topleft_x = x;
  block.topleft_y = y;
  return block;
}

void set_icon_widths(EquipBlockInfoConfig& block, IconWidths widths) {
  block.set_icon_width = widths.set_icon_width;
  block.set_equip_icon_height = widths.set_equip_icon_height;
  block.equip_icon_width = widths.equip_icon_width;
}

// last_set is included, so 51 and 55 cover five sets and equal numbers cover one.
EquipBlockInfoConfig set_block(std::string name, int x, int y, int first_set, int last_set,
                               std::vector<SlotOrder> slot_orders, IconWidths widths) {
  EquipBlockInfoConfig block = block_at(std::move(name), "set_block", x, y);
  block.set_code_start = first_set;
  block.set_code_end = last_set;
  block.slot_orders = std::move(slot_orders);
  set_icon_widths(block, widths);
  return block;
}

EquipBlockInfoConfig single_block(std::string name, int x, int y, std::string set_index,
                                  std::vector<std::int64_t> equips, IconWidths widths) {
  EquipBlockInfoConfig block = block_at(std::move(name), "single_block", x, y);
  block.set_index = std::move(set_index);
  block.equips = std::move(equips);
  set_icon_widths(block, widths);
  return block;
}

LayoutConfig nested_window(std::string title, int width, int height, int x, int y,
                           std::vector<EquipBlockInfoConfig> blocks) {
  LayoutConfig window;
  window.title = std::move(title);
  window.window_width = width;
  window.window_height = height;
  window.window_x_offset = x;
  window.window_y_offset = y;
  // The struct defaults to a fixed size; windows opened by nested blocks are made resizable here.
  window.window_width_resizable = true;
  window.window_height_resizable = true;
  window.equip_block_infos = std::move(blocks);
  return window;
}

EquipBlockInfoConfig nested_block(std::string name, int x, int y, std::string set_index,
                                  LayoutConfig window) {
  EquipBlockInfoConfig block = block_at(std::move(name), "nested_block", x, y);
  block.set_index = std::move(set_index);
  block.show_on_startup = false;
  // The left side is the record's field, not this function of the same name.
  block.nested_block = std::move(window);
  return block;
}

// These lists are initialised at start-up, so the default layout must not be built from a static
// initialiser in another source file, which may run before them.
const std::vector<SlotOrder> armour_slots{{11, 0}, {13, 0}, {12, 0}, {15, 0}, {14, 0}};
const std::vector<SlotOrder> jewellery_slots{{22, 0}, {21, 0}, {23, 0}};
const std::vector<SlotOrder> special_slots{{31, 0}, {32, 0}, {33, 0}};

LayoutConfig wisdom_window() {
  // Positions are worked out by hand. The armour blocks start at y 85 and the blocks below them at
  // 245, which leaves 160 pixels for five sets; the two columns start at x 10 and 290.
  constexpr IconWidths widths{102, 30, 31};
  return nested_window(
      "各类智慧产物及85ss和95鸟背特殊首饰", 560, 310, 750, 0,
      {single_block("普通智慧产物", 10, 5, "139",
                    {13390150, 22390240, 21390340, 23390450, 31390540, 32390650, 33390750,
                     11390850, 12390950, 13391050, 14391150, 15391250},
                    widths),
       single_block("85ss智慧产物", 10, 45, "140",
                    {22400150, 22400250, 22400350, 22400450, 22400550, 21400640, 31400750,
                     31400850, 31400950, 31401050, 31401150, 32401240, 32401340, 32401440},
                    widths),
       set_block("85ss-防具A", 10, 85, 51, 55, armour_slots, widths),
       set_block("万物的生灭", 10, 245, 56, 56, special_slots, widths),
       set_block("85ss-防具B", 290, 85, 57, 61, armour_slots, widths),
       set_block("85ss-首饰", 290, 245, 62, 63, jewellery_slots, widths),
       set_block("江山如画", 10, 275, 64, 64, jewellery_slots, widths)});
}

LayoutConfig rebirth_window() {
  constexpr IconWidths widths{102, 30, 31};
  return nested_window(
      "轮回系列", 560, 120, 750, 350,
      {single_block("轮回防具", 10, 5, "141",
                    {11410100, 11410110, 11410120, 11410130, 11410140, 11410150, 13410, 12410,
                     15410, 14410},
                    widths),
       single_block("轮回首饰", 10, 45, "142",
                    {21420100, 21420110, 21420120, 21420130, 21420140, 21420150, 22420, 23420},
                    widths),
       single_block("轮回特殊装备", 10, 85, "143",
                    {33430100, 33430110, 33430120, 33430130, 33430140, 33430150, 31430, 32430},
                    widths)});
}

// A window of three set blocks (armour, jewellery, special) stacked 40 pixels apart.
LayoutConfig three_set_window(std::string title, int x, std::string armour_name,
                              std::string jewellery_name, std::string special_name,
                              int first_set) {
  // The three blocks take consecutive set codes: first_set 44 gives armour 44, jewellery 45 and
  // special 46.
  constexpr IconWidths widths{102, 30, 31};
  return nested_window(
      std::move(title), 275, 120, x, 510,
      {set_block(std::move(armour_name), 10, 5, first_set, first_set, armour_slots, widths),
       set_block(std::move(jewellery_name), 10, 45, first_set + 1, first_set + 1,
                 jewellery_slots, widths),
       set_block(std::move(special_name), 10, 85, first_set + 2, first_set + 2, special_slots,
                 widths)});
}

// ---------------------------------------------------------------------------
// The process-wide configuration.

std::atomic<std::shared_ptr<const Config>>& current_config() {
  // A function-local static is created on first use under the language's own locking, so config()
  // works even during static initialisation and starts with a non-null default Config.
  static std::atomic<std::shared_ptr<const Config>> instance{std::make_shared<const Config>()};
  return instance;
}

// Carries exit status 0, whereas generic_failure uses -1; load_config passes the value straight to
// std::exit.
ConfigLoadOutcome encoding_failure(const std::string& path, const std::string& error) {
  return {false,
          fmt::format("{}的编码格式有问题，应为utf-8，如果使用系统自带记事本的话，请下载vscode或"
                      "notepad++等文本编辑器\n错误信息：{}\n",
                      path, error),
          0};
}

ConfigLoadOutcome generic_failure(const std::string& path, const std::string& error) {
  return {false, fmt::format("读取{}文件出错，是否直接在压缩包中打开了？\n具体出错为：{}", path, error),
          -1};
}

}  // namespace

int default_max_thread_for(unsigned logical_processors) {
  // The inner max covers an unknown count of 0: 0 gives 2, 8 gives 16, and from 16 processors on
  // the result stays 32.
  return static_cast<int>(std::min(2U * std::max(logical_processors, 1U), 32U));
}

int max_thread_limit_for(unsigned logical_processors) {
  // At least as large as default_max_thread_for for the same count, so the built-in default is not
  // cut: 4 processors give a default of 8 and a limit of 16.
  return static_cast<int>(std::min(4U * std::max(logical_processors, 1U), 32U));
}

// max_thread is initialised from default_max_thread, which works because the header declares
// default_max_thread first. Swapping the two declarations would read an uninitialised member.
MultiThreadingConfig::MultiThreadingConfig()
    : default_max_thread(default_max_thread_for(std::thread::hardware_concurrency())),
      max_thread(default_max_thread) {}

std::vector<EquipBlockInfoConfig> default_equip_block_infos() {
  // The six set blocks cover codes 1 to 35 without gaps: 1-15, 16-19, 20-23, 24-27, 28-31 and
  // 32-35. Each begins with a column whose god flag is 1.
  constexpr IconWidths main_widths{71, 30, 31};
  return {
      nested_block("各类智慧产物及85ss和95鸟背特殊首饰", 302, 510, "139", wisdom_window()),
      nested_block("轮回系列", 410, 510, "141", rebirth_window()),
      nested_block("时空系列", 518, 510, "144",
                   three_set_window("时空系列", 750, "时空防具", "时空首饰", "时空特殊装备", 44)),
      nested_block("超界普雷", 302, 540, "147",
                   three_set_window("超界普雷系列", 1035, "超界板甲", "普雷首饰", "普雷特殊", 47)),
      set_block("防具五件套", 29, 100, 1, 15,
                {{11, 1}, {11, 0}, {13, 0}, {12, 0}, {15, 0}, {14, 0}}, main_widths),
      set_block("首饰", 287, 100, 16, 19, {{21, 1}, {22, 0}, {21, 0}, {23, 0}}, main_widths),
      set_block("特殊装备", 483, 100, 20, 23, {{33, 1}, {31, 0}, {32, 0}, {33, 0}}, main_widths),
      set_block("散件（中）", 225, 570, 24, 27, {{21, 1}, {12, 0}, {21, 0}, {32, 0}}, main_widths),
      set_block("散件（左）", 29, 570, 28, 31, {{11, 1}, {11, 0}, {22, 0}, {31, 0}}, main_widths),
      set_block("散件（右）", 421, 570, 32, 35, {{33, 1}, {15, 0}, {23, 0}, {33, 0}}, main_widths),
  };
}

void LayoutConfig::use_default_equip_block_infos() {
  equip_block_infos = default_equip_block_infos();
}

std::shared_ptr<const Config> config() { return current_config().load(); }

ConfigFileResult apply_config_file(const std::string& path, const Config& base,
                                   bool main_process) {
  // Starts as a successful outcome with a full copy of the base, so keys absent from the file keep
  // the base's values. After a failure the copy may be partly updated and must not be published.
  ConfigFileResult result{{}, base};
  try {
    const std::string text = read_file(path);
    // Returned directly and not thrown, because the catch blocks below would replace its message
    // and exit status with the generic ones.
    if (auto problem = encoding_problem(text)) {
      result.outcome = encoding_failure(path, *problem);
      return result;
    }
    check_nesting(text);
    const toml::table table = parse_toml(text, path);
    apply_root(result.config, table, main_process);
    LayoutConfig& main_layout = result.config.ui.layout;
    // Looks at the result and not at the file, so equip_block_infos = [] also brings the defaults,
    // while a reload keeps blocks already in the base. It runs after apply_root, so the
    // configuration logged there can still show an empty list.
    if (main_layout.equip_block_infos.empty()) main_layout.use_default_equip_block_infos();
  } catch (const std::exception& error) {
    result.outcome = generic_failure(path, error.what());
  } catch (...) {
    result.outcome = generic_failure(path, "unknown error");
  }
  return result;
}

ConfigLoadOutcome try_load_config(const std::string& path, bool main_process) {
  // The snapshot returned by config() lives until this call has finished, so the base can't be
  // freed meanwhile. Because the base is the current configuration, deleting a key from the file
  // and reloading keeps its earlier value.
  ConfigFileResult result = apply_config_file(path, *config(), main_process);
  if (result.outcome.ok) {
    // Reading the base and storing the result are separate steps, so of two loads running at once
    // the later store would discard the other's changes.
    current_config().store(std::make_shared<const Config>(std::move(result.config)));
  }
  return result.outcome;
}

// The snapshot must not be null: config() would hand it out, and the next load dereferences it to
// get its base.
void publish_config(std::shared_ptr<const Config> snapshot) { current_config().store(std::move(snapshot)); }

void load_config(const std::string& path, bool main_process) {
  const ConfigLoadOutcome outcome = try_load_config(path, main_process);
  if (outcome.ok) return;
  notify_error(true, outcome.message);
  // std::exit does not unwind the stack, so destructors of the callers' local objects do not run.
  std::exit(outcome.exit_status);
}

std::string config_to_text(const Config& config) {
  std::string text;
  if (config.error_report.key.empty()) {
    append_text(text, config);
  } else {
    // Masks a copy, since the caller's Config is const and may be the shared snapshot. The copy is
    // made only when there is a key to hide.
    Config masked = config;
    masked.error_report.key = "***";
    append_text(text, masked);
  }
  return text;
}

}  // namespace velk
