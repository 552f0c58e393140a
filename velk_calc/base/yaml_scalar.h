// Meaning of YAML nodes as a YAML 1.1 reader sees them: the kind of a plain
// scalar (null, bool, int, float or string), its decimal text and a printed form
// of whole nodes for user messages and logs. yaml-cpp keeps every scalar as
// text; these functions resolve it. Pure; any thread (const access only).
#pragma once

#include <yaml-cpp/yaml.h>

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

}  // namespace velk
