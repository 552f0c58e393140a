// Bound on alias expansion in a YAML document.
//
// yaml-cpp's loader shares the node an alias names instead of copying it, so a
// few lines of nested aliases load as a small graph that turns into millions of
// nodes once it is walked or written out, and an alias inside its own anchor
// loads as a cycle. `expanded_node_count` counts the nodes the document has
// with every alias expanded, from the parser's events: the count of an anchored
// node is kept by its anchor, so the count takes time linear in the text.
//
// Pure; any thread.
#pragma once

#include <cstdint>
#include <string_view>

namespace velk::quennet {

// Documents that expand beyond this many nodes are refused.
inline constexpr std::uint64_t max_expanded_yaml_nodes = 100000;

// Nodes of the first document of `text` with every alias expanded: every
// scalar, null, sequence and map, map keys included; an empty document has
// none. Counting saturates: any count above `limit`, and an alias inside the
// node it names, gives limit + 1. Throws YAML::Exception on a parse error.
std::uint64_t expanded_node_count(std::string_view text,
                                  std::uint64_t limit = max_expanded_yaml_nodes);

// True when the first document of `text` expands within the bound.
// Throws YAML::Exception on a parse error.
bool within_expansion_bound(std::string_view text);

}  // namespace velk::quennet
