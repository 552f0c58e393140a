// Meaning of YAML nodes as a YAML 1.1 reader sees them: the kind of a plain
// scalar (null, bool, int, float or string), its decimal text and a printed form
// of whole nodes for user messages and logs. yaml-cpp keeps every scalar as
// text; these functions resolve it. Pure; any thread (const access only).
#pragma once

#include <yaml-cpp/yaml.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velk {

enum class YamlKind { null, boolean, integer, floating, string, sequence, mapping };

// Kind of a node. Plain scalars resolve by the YAML 1.1 rules (yes/no/on/off
// are booleans, 017 is octal, 1_000 is 1000, a float needs a dot); quoted
// scalars are strings; explicit standard tags (!!str, !!int, ...) are honoured.
YamlKind yaml_kind(const YAML::Node& node);

// Short name of a kind for messages: NoneType, bool, int, float, str, list, dict.
std::string_view yaml_kind_name(YamlKind kind);

// The value written as text: an integer in decimal digits, a float in its
// shortest form (1000.0), a boolean as True/False, null as None, a string
// as itself; collections in their printed form.
std::string yaml_decimal_text(const YAML::Node& node);

// Printed form: strings quoted, numbers bare, collections in brackets, e.g.
// {'strength_and_intelligence': 100} or [{11150: [{'0': 5}]}].
std::string format_yaml_node(const YAML::Node& node);

// Whether the nodes of the YAML stream `text`, with every alias expanded, number
// more than `limit`: the mark where the count passed it, else nullopt. The
// loaded document shares an aliased node, but whoever walks it meets the node
// once per alias, so a few lines of nested aliases stand for billions of nodes.
// Counted on the parser's events, once per anchored node (its count is reused
// at each of its aliases), in time linear in the text; an alias of a node that
// is not complete yet (it contains itself) has no end and passes any limit.
// A parse error gives nullopt: the loader reports it.
std::optional<YAML::Mark> yaml_expansion_beyond(const std::string& text, std::uint64_t limit);

}  // namespace velk
