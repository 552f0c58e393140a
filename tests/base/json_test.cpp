/*
 * Checks JSON output and input: numbers that read back bit for bit, escaped texts, a writer that
 * builds a document call by call, and a parser that throws JsonError on bad text. Spacing is a
 * separate pass over finished text, so it has to recognise strings by itself.
 */
#include "json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace velk {
namespace {

TEST(JsonTest, NumbersReadBackAsTheSameDouble) {
  const double values[] = {0.1 + 0.2, 1.0 / 3.0, 1e300, 5e-324, -0.0, 123456789.123456789,
                           2.0, 1e21, 9007199254740993.0, -1.7976931348623157e308};
  for (double value : values) {
    const std::string text = json_number(value);
    char* end = nullptr;
    const double back = std::strtod(text.c_str(), &end);
    EXPECT_EQ(*end, '\0') << text;
    // Comparing bytes tells -0.0 from 0.0, which == would not.
    EXPECT_EQ(std::memcmp(&back, &value, sizeof value), 0) << text;
    EXPECT_EQ(text.find_first_not_of("0123456789+-.e"), std::string::npos) << text;
  }
  EXPECT_EQ(json_number(2.0), "2");
  // JSON has no notation for NaN or infinity, so both become null.
  EXPECT_EQ(json_number(std::nan("")), "null");
  EXPECT_EQ(json_number(std::numeric_limits<double>::infinity()), "null");
}

TEST(JsonTest, TextsAreEscaped) {
  EXPECT_EQ(json_string("输出排行"), "\"输出排行\"");
  EXPECT_EQ(json_string("a\"b\\c\nd\x01"), "\"a\\\"b\\\\c\\nd\\u0001\"");
}

TEST(JsonTest, WriterKeepsShortestNumbersAndRawValues) {
  JsonWriter w;
  w.start_object();
  w.key("a");
  w.start_array();
  w.number(0.1 + 0.2);
  w.number(1938.0);
  w.number(std::nan(""));
  w.integer(-7);
  // Raw values are copied as given: this integer is too long for 64 bits, and "2.0" keeps the zero
  // that number() would drop.
  w.raw_number("340282366920938463463374607431768211456");
  w.raw_value("2.0");
  w.end_array();
  w.key("s");
  w.strings({"x,y", "k:v"});
  w.end_object();
  const std::string text = w.text();
  EXPECT_EQ(text,
            "{\"a\":[0.30000000000000004,1938,null,-7,340282366920938463463374607431768211456,2.0],"
            "\"s\":[\"x,y\",\"k:v\"]}");
  // Python's layout: blanks only between values, never inside texts.
  EXPECT_EQ(json_spaced(text),
            "{\"a\": [0.30000000000000004, 1938, null, -7, 340282366920938463463374607431768211456, 2.0], "
            "\"s\": [\"x,y\", \"k:v\"]}");
  // The escaped quote does not end the string, so the comma after it gets no blank.
  EXPECT_EQ(json_spaced("[\"a\\\",b\",1]"), "[\"a\\\",b\", 1]");
}

TEST(JsonTest, ParseReadsBackAndReportsErrors) {
  const rapidjson::Document doc = parse_json("{\"k\":[1,\"\u8f93\"]}");
  ASSERT_TRUE(doc.IsObject());
  EXPECT_EQ(doc["k"][0].GetInt(), 1);
  EXPECT_STREQ(doc["k"][1].GetString(), "输");
  EXPECT_EQ(to_json_text(doc), "{\"k\":[1,\"输\"]}");
  // Truncated and empty texts both throw instead of giving a partial document.
  EXPECT_THROW(parse_json("{\"k\":"), JsonError);
  EXPECT_THROW(parse_json(""), JsonError);
}

}  // namespace
}  // namespace velk
