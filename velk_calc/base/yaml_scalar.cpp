/*
 * Decides which YAML 1.1 kind a yaml-cpp node has and writes its value as text in the style of
 * Python's printing. yaml_kind combines the tag with patterns for the text, and yaml_decimal_text
 * picks the converter for that kind. Sequences and mappings recurse through format_yaml_node,
 * which differs only in quoting strings. Separately, yaml_expansion_beyond works on raw text: it
 * feeds parser events to ExpansionCounter, which adds up nodes as if each alias were written out,
 * without building them.
 */
#include "yaml_scalar.h"

#include "number_format.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <regex>
#include <sstream>
#include <unordered_map>
#include <vector>

#include <yaml-cpp/eventhandler.h>

namespace velk {
namespace {

constexpr std::string_view tag_prefix = "tag:yaml.org,2002:";

const std::regex& bool_pattern() {
  // Compiled once, on first use. Callers match the whole text, so "yes" is a boolean while "yes
  // please" and "yEs" are strings.
  static const std::regex pattern(
      "yes|Yes|YES|no|No|NO|true|True|TRUE|false|False|FALSE|on|On|ON|off|Off|OFF");
  return pattern;
}

const std::regex& int_pattern() {
  // In order: binary, octal, decimal, hexadecimal and base 60. "08" fits none of them, as 8 is no
  // octal digit and a decimal may not start with 0, so it stays a string.
  static const std::regex pattern(
      "[-+]?0b[0-1_]+|[-+]?0[0-7_]+|[-+]?(0|[1-9][0-9_]*)|[-+]?0x[0-9a-fA-F_]+"
      "|[-+]?[1-9][0-9_]*(:[0-5]?[0-9])+");
  return pattern;
}

const std::regex& float_pattern() {
  // An exponent needs both a dot before it and a sign: "1.5e+3" is a float, but "1e5" and "1.5e3"
  // are strings.
  static const std::regex pattern(
      "[-+]?([0-9][0-9_]*)\\.[0-9_]*([eE][-+][0-9]+)?|\\.[0-9_]+([eE][-+][0-9]+)?"
      "|[-+]?[0-9][0-9_]*(:[0-5]?[0-9])+\\.[0-9_]*|[-+]?\\.(inf|Inf|INF)|\\.(nan|NaN|NAN)");
  return pattern;
}

bool is_null_text(const std::string& text) {
  return text.empty() || text == "~" || text == "null" || text == "Null" || text == "NULL";
}

YamlKind resolve_plain(const std::string& text) {
  if (is_null_text(text)) return YamlKind::null;
  if (std::regex_match(text, bool_pattern())) return YamlKind::boolean;
  if (std::regex_match(text, int_pattern())) return YamlKind::integer;
  if (std::regex_match(text, float_pattern())) return YamlKind::floating;
  return YamlKind::string;
}

std::optional<YamlKind> resolve_tag(const std::string& tag) {
  // Tags outside the standard prefix and names not listed give nullopt, which yaml_kind treats as
  // a string.
  if (!tag.starts_with(tag_prefix)) return std::nullopt;
  const std::string_view name = std::string_view(tag).substr(tag_prefix.size());
  if (name == "str") return YamlKind::string;
  if (name == "int") return YamlKind::integer;
  if (name == "float") return YamlKind::floating;
  if (name == "bool") return YamlKind::boolean;
  if (name == "null") return YamlKind::null;
  return std::nullopt;
}

std::string without_underscores(std::string text) {
  std::erase(text, '_');
  return text;
}

// Splits a leading sign off `text`; returns true for "-".
bool take_sign(std::string& text) {
  const bool negative = !text.empty() && text.front() == '-';
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) text.erase(0, 1);
  return negative;
}

// Digits in base 60 separated by ':' (190:20:30); nullopt on overflow.
std::optional<double> sexagesimal_value(const std::string& text) {
  double value = 0;
  std::size_t start = 0;
  // The <= also visits an empty part after a final ':', which then fails to parse. After the last
  // part, start is size + 1 and the loop ends.
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find(':', start), text.size());
    double part = 0;
    const auto [ptr, error] = std::from_chars(text.data() + start, text.data() + end, part);
    if (error != std::errc() || ptr != text.data() + end) return std::nullopt;
    // For 190:20:30 this gives 190, then 190 * 60 + 20 = 11420, then 11420 * 60 + 30 = 685230.
    value = value * 60 + part;
    start = end + 1;
  }
  return value;
}

// Decimal text of a YAML 1.1 integer; `text` when it does not fit 64 bits.
std::string integer_text(const std::string& original) {
  // Underscores and sign go first so that the prefix tests see the base marker at the front:
  // "-0x1F" becomes "0x1F", is read as 31 and returns "-31".
  std::string text = without_underscores(original);
  const bool negative = take_sign(text);
  const std::string sign = negative ? "-" : "";
  int base = 10;
  std::string digits = text;
  if (text.find(':') != std::string::npos) {
    const auto value = sexagesimal_value(text);
    // Up to 9.0e15, below 2^53, a double holds every whole number exactly, so the cast loses
    // nothing.
    if (!value || *value > 9.0e15) return original;
    return sign + std::to_string(static_cast<std::int64_t>(*value));
  }
  if (text.starts_with("0b")) {
    base = 2;
    digits = text.substr(2);
  } else if (text.starts_with("0x")) {
    base = 16;
    digits = text.substr(2);
  } else if (text.size() > 1 && text.front() == '0') {
    // A lone "0" stays decimal; "017" is read as octal 17 and gives "15".
    base = 8;
    digits = text.substr(1);
  }
  // Decimal digits are copied without parsing, so their number is not limited. Zero drops its
  // sign: "-0" gives "0".
  if (base == 10) return (digits == "0") ? "0" : sign + digits;
  std::uint64_t value = 0;
  const auto [ptr, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
  // Covers values beyond 64 bits and prefixes without digits, such as "0b_"; the text then comes
  // back as written, underscores included.
  if (error != std::errc() || ptr != digits.data() + digits.size()) return original;
  return (value == 0) ? "0" : sign + std::to_string(value);
}

std::string float_text(const std::string& original) {
  std::string text = without_underscores(original);
  // Lower case lets one comparison cover .inf, .Inf and .INF.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  // The sign is taken off here because from_chars does not accept a leading '+'; it is put back on
  // the final value, which also serves "-.inf".
  const bool negative = take_sign(text);
  double value = 0;
  if (text == ".inf") {
    value = std::numeric_limits<double>::infinity();
  } else if (text == ".nan") {
    value = std::numeric_limits<double>::quiet_NaN();
  } else if (text.find(':') != std::string::npos) {
    const auto sexagesimal = sexagesimal_value(text);
    if (!sexagesimal) return original;
    value = *sexagesimal;
  } else {
    const auto [ptr, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // A value out of double's range, such as "1.0e+999", keeps its original text instead of
    // becoming infinity.
    if (error != std::errc() || ptr != text.data() + text.size()) return original;
  }
  return format_double(negative ? -value : value);
}

std::string boolean_text(const std::string& text) {
  static constexpr std::array<std::string_view, 9> true_words = {
      "yes", "Yes", "YES", "true", "True", "TRUE", "on", "On", "ON"};
  // Expects text already resolved as boolean, since any word not in the list comes out as "False".
  const bool is_true = std::find(true_words.begin(), true_words.end(), text) != true_words.end();
  return is_true ? "True" : "False";
}

// Quoted like a printed string: 'text', or "text" when it holds ' but no ".
std::string quoted(const std::string& text) {
  const bool use_double = text.find('\'') != std::string::npos && text.find('"') == std::string::npos;
  const char quote = use_double ? '"' : '\'';
  std::string out(1, quote);
  for (const char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        // Only the chosen quote is escaped. Text with both kinds uses single quotes: it's "x"
        // becomes 'it\'s "x"'.
        if (c == quote) out += '\\';
        out += c;
    }
  }
  out += quote;
  return out;
}

std::string format_sequence(const YAML::Node& node) {
  std::string out = "[";
  bool first = true;
  for (const auto& item : node) {
    if (!first) out += ", ";
    first = false;
    // Strings are quoted at this level and nesting recurses: [1, a, [~]] becomes [1, 'a', [None]].
    out += format_yaml_node(item);
  }
  return out + "]";
}

std::string format_mapping(const YAML::Node& node) {
  std::string out = "{";
  bool first = true;
  for (const auto& pair : node) {
    if (!first) out += ", ";
    first = false;
    // Keys go through the same formatting as values, so {a: yes} becomes {'a': True}.
    out += format_yaml_node(pair.first) + ": " + format_yaml_node(pair.second);
  }
  return out + "}";
}

}  // namespace

YamlKind yaml_kind(const YAML::Node& node) {
  switch (node.Type()) {
    case YAML::NodeType::Sequence: return YamlKind::sequence;
    case YAML::NodeType::Map: return YamlKind::mapping;
    case YAML::NodeType::Scalar: break;
    default: return YamlKind::null;
  }
  const std::string& tag = node.Tag();
  // yaml-cpp reports "?" for a plain scalar without a tag; only then does the text alone decide.
  if (tag == "?") return resolve_plain(node.Scalar());
  // An explicit tag counts only when the text fits it (!!int 12, not !!int abc).
  const auto explicit_kind = resolve_tag(tag);
  if (explicit_kind == YamlKind::string) return YamlKind::string;
  const YamlKind plain = resolve_plain(node.Scalar());
  // Whole numbers fit a float tag: !!float 12 is floating and prints as "12.0".
  if (explicit_kind == YamlKind::floating && plain == YamlKind::integer) return YamlKind::floating;
  if (explicit_kind && plain == *explicit_kind) return *explicit_kind;
  // Quoted scalars end here too: yaml-cpp tags them "!", so "12" in quotes stays a string.
  return YamlKind::string;
}

std::string_view yaml_kind_name(YamlKind kind) {
  switch (kind) {
    case YamlKind::null: return "NoneType";
    case YamlKind::boolean: return "bool";
    case YamlKind::integer: return "int";
    case YamlKind::floating: return "float";
    case YamlKind::string: return "str";
    case YamlKind::sequence: return "list";
    case YamlKind::mapping: return "dict";
  }
  return "str";
}

std::string yaml_decimal_text(const YAML::Node& node) {
  switch (yaml_kind(node)) {
    case YamlKind::null: return "None";
    case YamlKind::boolean: return boolean_text(node.Scalar());
    case YamlKind::integer: return integer_text(node.Scalar());
    case YamlKind::floating: return float_text(node.Scalar());
    // Unquoted at the top level; inside a sequence or mapping the same string arrives through
    // format_yaml_node and gets quotes.
    case YamlKind::string: return node.Scalar();
    case YamlKind::sequence: return format_sequence(node);
    case YamlKind::mapping: return format_mapping(node);
  }
  return node.Scalar();
}

std::string format_yaml_node(const YAML::Node& node) {
  if (yaml_kind(node) == YamlKind::string) return quoted(node.Scalar());
  return yaml_decimal_text(node);
}

namespace {

// Counts the nodes of the expanded stream; throws Beyond once past the limit.
class ExpansionCounter final : public YAML::EventHandler {
 public:
  struct Beyond {
    YAML::Mark mark;
  };

  explicit ExpansionCounter(std::uint64_t limit) : limit_(limit) {}

  void OnDocumentStart(const YAML::Mark&) override {}
  void OnDocumentEnd() override {}
  void OnNull(const YAML::Mark& mark, YAML::anchor_t anchor) override { leaf(mark, anchor); }
  void OnScalar(const YAML::Mark& mark, const std::string&, YAML::anchor_t anchor, const std::string&) override {
    leaf(mark, anchor);
  }
  void OnAlias(const YAML::Mark& mark, YAML::anchor_t anchor) override {
    // An alias adds the whole size of its target in one step. If an anchored sequence of 10
    // scalars counts 11, a sequence of 10 aliases to it counts 1 + 10 * 11 = 111. A container's
    // size is stored only when it closes, so an alias inside its own target is not found.
    const auto found = sizes_.find(anchor);
    if (found == sizes_.end()) throw Beyond{mark};  // the node contains itself
    add(found->second, mark);
  }
  void OnSequenceStart(const YAML::Mark& mark, const std::string&, YAML::anchor_t anchor,
                       YAML::EmitterStyle::value) override {
    // Starts at 1 for the container itself; its children are added as they arrive.
    open_.push_back({1, anchor, mark});
  }
  void OnSequenceEnd() override { close(); }
  void OnMapStart(const YAML::Mark& mark, const std::string&, YAML::anchor_t anchor,
                  YAML::EmitterStyle::value) override {
    open_.push_back({1, anchor, mark});
  }
  void OnMapEnd() override { close(); }

 private:
  struct Open {
    std::uint64_t nodes;
    YAML::anchor_t anchor;
    YAML::Mark mark;
  };

  void leaf(const YAML::Mark& mark, YAML::anchor_t anchor) {
    // NullAnchor marks a node without an anchor, which no alias can refer to.
    if (anchor != YAML::NullAnchor) sizes_[anchor] = 1;
    add(1, mark);
  }
  void close() {
    // Copied because pop_back destroys the entry. The pop must precede add(), so that the size
    // goes to the enclosing container instead of the closed one.
    const Open done = open_.back();
    open_.pop_back();
    if (done.anchor != YAML::NullAnchor) sizes_[done.anchor] = done.nodes;
    add(done.nodes, done.mark);
  }
  // Every count stays within 2 x limit: no overflow.
  void add(std::uint64_t nodes, const YAML::Mark& mark) {
    // Counts go to the innermost open container, or to the total at the top level. Both are
    // checked against the limit, so an oversized container stops the parse before it closes.
    std::uint64_t& count = open_.empty() ? total_ : open_.back().nodes;
    count += nodes;
    if (count > limit_) throw Beyond{mark};
  }

  std::uint64_t limit_;
  std::uint64_t total_ = 0;
  std::vector<Open> open_;
  std::unordered_map<YAML::anchor_t, std::uint64_t> sizes_;
};

}  // namespace

std::optional<YAML::Mark> yaml_expansion_beyond(const std::string& text, std::uint64_t limit) {
  std::istringstream stream(text);
  ExpansionCounter counter(limit);
  try {
    YAML::Parser parser(stream);
    // All documents of the stream share one counter, so the limit applies to their sum.
    while (parser.HandleNextDocument(counter)) {
    }
  } catch (const ExpansionCounter::Beyond& beyond) {
    return beyond.mark;
  } catch (const YAML::Exception&) {
    // Text that cannot be parsed gives the same result as text within the limit, so nullopt does
    // not mean that the YAML is valid.
    return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace velk
