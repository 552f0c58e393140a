/*
 * Checks the count of nodes that a YAML text has once every alias is written out in full. For
 * small texts a recursive walk of the loaded document gives the reference value, and generated
 * nested aliases with known totals cover larger ones. The other tests fix the edges: texts without
 * nodes, the limit at which counting stops, anchors that contain themselves and malformed input.
 */
#include "quennet/yaml_expansion.h"

#include <gtest/gtest.h>
#include <yaml-cpp/yaml.h>

#include <chrono>
#include <string>

#include "alias_bomb.h"

namespace velk::quennet {
namespace {

// Walks the loaded graph, visiting a shared node once per alias: the count the
// expansion bound must match.
std::uint64_t walked_node_count(const YAML::Node& node) {
  // Gives 1 for the null node of an empty document too, so texts without nodes are tested apart
  // from this walk.
  std::uint64_t count = 1;
  if (node.IsSequence()) {
    for (const auto& element : node) count += walked_node_count(element);
  } else if (node.IsMap()) {
    // Keys are nodes as well: {a: 1} gives 1 + 1 + 1 = 3.
    for (const auto& pair : node) count += walked_node_count(pair.first) + walked_node_count(pair.second);
  }
  return count;
}

TEST(YamlExpansion, CountsWhatAWalkOfTheLoadedDocumentVisits) {
  const char* const documents[] = {
      "a",
      "[a, b]",
      "{a: 1, b: [2, 3]}",
      "- \n- a\n",
      "- &x [a, b]\n- *x\n- *x\n",
      "[&s a, *s, *s]",
      "- &m {k: &v [1, 2]}\n- {<<: *m, other: *v}\n",
      "- names: [&n 甲]\n  entries: [{strength_and_intelligence: 1}]\n- names: [*n]\n",
  };
  for (const char* text : documents) {
    EXPECT_EQ(expanded_node_count(text), walked_node_count(YAML::Load(text))) << text;
  }
  // The list plus three times [a, b] with 3 nodes each: 1 + 3 * 3 = 10.
  EXPECT_EQ(expanded_node_count("- &x [a, b]\n- *x\n- *x\n"), 10u);
  EXPECT_EQ(expanded_node_count(alias_bomb(2)), 1234u);  // 11 + 111 + 1111 + the list
}

TEST(YamlExpansion, EmptyDocumentHasNoNodes) {
  EXPECT_EQ(expanded_node_count(""), 0u);
  EXPECT_EQ(expanded_node_count("# only a remark\n"), 0u);
}

TEST(YamlExpansion, BoundIsInclusiveAndCountingStopsPastIt) {
  const std::string ten_nodes = "[a, b, c, d, e, f, g, h, i]";
  EXPECT_EQ(expanded_node_count(ten_nodes, 10), 10u);
  EXPECT_EQ(expanded_node_count(ten_nodes, 9), 10u);
  EXPECT_EQ(expanded_node_count(ten_nodes, 5), 6u);

  // A billion nodes is refused at once.
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(within_expansion_bound(alias_bomb(9)));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  EXPECT_TRUE(within_expansion_bound(alias_bomb(3)));   // 12345 nodes
  EXPECT_FALSE(within_expansion_bound(alias_bomb(4)));  // 123456 nodes
}

TEST(YamlExpansion, AliasInsideItsOwnAnchorIsRefused) {
  // The expansion has no end, so the count stops at one past the limit.
  EXPECT_EQ(expanded_node_count("&x [a, *x]", 1000), 1001u);
  EXPECT_EQ(expanded_node_count("&m {self: *m}", 1000), 1001u);
}

TEST(YamlExpansion, ParseErrorsThrow) {
  EXPECT_THROW(expanded_node_count("[a, b"), YAML::Exception);
  EXPECT_THROW(expanded_node_count("[*unknown]"), YAML::Exception);
}

}  // namespace
}  // namespace velk::quennet
