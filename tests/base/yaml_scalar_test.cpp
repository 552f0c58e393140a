/*
 * Loads short YAML texts and checks three views of a node: its kind under YAML 1.1 rules, its text
 * with numbers in decimal, and its printed form, in which strings are quoted and lists and
 * mappings are bracketed.
 */
#include "yaml_scalar.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velk {
namespace {

// The value of key "v" in a one-line mapping.
YAML::Node value_of(const std::string& text) { return YAML::Load("v: " + text)["v"]; }

TEST(YamlScalar, PlainScalarsResolveAsYaml11) {
  struct Case {
    const char* text;
    YamlKind kind;
    const char* decimal_text;
    const char* printed;
  };
  // Other number bases are worked out: 017 is 1 x 8 + 7 = 15 and 3:1 is 3 x 60 + 1 = 181. 1e3 has
  // no point and stays a string. The long row of nines keeps its digits, so an integer must not be
  // squeezed into 64 bits. An int tag on text that is no number falls back to string.
  const std::vector<Case> cases = {
      {"11150", YamlKind::integer, "11150", "11150"},
      {"'11150'", YamlKind::string, "11150", "'11150'"},
      {"-12", YamlKind::integer, "-12", "-12"},
      {"+7", YamlKind::integer, "7", "7"},
      {"1_000", YamlKind::integer, "1000", "1000"},
      {"017", YamlKind::integer, "15", "15"},
      {"0x1F", YamlKind::integer, "31", "31"},
      {"0b101", YamlKind::integer, "5", "5"},
      {"3:1", YamlKind::integer, "181", "181"},
      {"99999999999999999999999", YamlKind::integer, "99999999999999999999999", "99999999999999999999999"},
      {"1.5", YamlKind::floating, "1.5", "1.5"},
      {"10.", YamlKind::floating, "10.0", "10.0"},
      {"1.0e+3", YamlKind::floating, "1000.0", "1000.0"},
      {"-.inf", YamlKind::floating, "-inf", "-inf"},
      {"1e3", YamlKind::string, "1e3", "'1e3'"},
      {"5*20", YamlKind::string, "5*20", "'5*20'"},
      {"yes", YamlKind::boolean, "True", "True"},
      {"Off", YamlKind::boolean, "False", "False"},
      {"~", YamlKind::null, "None", "None"},
      {"!!str 12", YamlKind::string, "12", "'12'"},
      {"!!float 2", YamlKind::floating, "2.0", "2.0"},
      {"!!int abc", YamlKind::string, "abc", "'abc'"},
      {"\"it's\"", YamlKind::string, "it's", "\"it's\""},
      {"'a\\b'", YamlKind::string, "a\\b", "'a\\\\b'"},
      {"称号", YamlKind::string, "称号", "'称号'"},
  };
  for (const Case& c : cases) {
    const YAML::Node node = value_of(c.text);
    EXPECT_EQ(yaml_kind(node), c.kind) << c.text;
    EXPECT_EQ(yaml_decimal_text(node), c.decimal_text) << c.text;
    EXPECT_EQ(format_yaml_node(node), c.printed) << c.text;
  }
}

// Inside a collection strings keep their quotes while numbers stay bare, a null prints None, and
// the decimal text of a list is the same as its printed form.
TEST(YamlScalar, CollectionsPrintInBrackets) {
  const YAML::Node node = YAML::Load("{names: [a, 1], entries: [{strength_and_intelligence: 100}], n: ~, e: {}}");
  EXPECT_EQ(yaml_kind(node), YamlKind::mapping);
  EXPECT_EQ(format_yaml_node(node),
            "{'names': ['a', 1], 'entries': [{'strength_and_intelligence': 100}], 'n': None, 'e': {}}");
  EXPECT_EQ(yaml_kind_name(yaml_kind(node["names"])), "list");
  EXPECT_EQ(yaml_kind_name(yaml_kind(node["n"])), "NoneType");
  EXPECT_EQ(yaml_decimal_text(node["names"]), "['a', 1]");
}

}  // namespace
}  // namespace velk
