/*
 * Checks character counting and the search for the first bad UTF-8 sequence, which reports byte
 * position, reason, line and column.
 */
#include "utf8.h"

#include <gtest/gtest.h>

namespace velk {
namespace {

TEST(Utf8, AcceptsValidTextIncludingChinese) {
  EXPECT_FALSE(find_invalid_utf8("abc\n所有账号共用\xF0\x9F\x98\x80").has_value());
}

TEST(Utf8, LengthCountsCharacters) {
  EXPECT_EQ(utf8_length(""), 0u);
  EXPECT_EQ(utf8_length("111001"), 6u);
  EXPECT_EQ(utf8_length("武器"), 2u);
  EXPECT_EQ(utf8_length("a\xF0\x9F\x98\x80"), 2u);
}

TEST(Utf8, ReportsFirstInvalidSequenceWithPlace) {
  struct Case {
    std::string text;
    std::size_t position;
    std::string reason;
    std::size_t line, column;
  };
  const Case cases[] = {
      {"ab\xFF", 2, "invalid start byte", 1, 3},
      {"a\n\xC3(", 2, "invalid continuation byte", 2, 1},
      {"\xE6\x89", 0, "unexpected end of data", 1, 1},
      {"\xC0\xAF", 0, "invalid start byte", 1, 1},          // overlong
      {"x\xED\xA0\x80", 1, "invalid continuation byte", 1, 2},  // surrogate
      {"\xF4\x90\x80\x80", 0, "invalid continuation byte", 1, 1},  // beyond U+10FFFF
  };
  for (const Case& c : cases) {
    const auto error = find_invalid_utf8(c.text);
    ASSERT_TRUE(error.has_value()) << c.text;
    EXPECT_EQ(error->position, c.position);
    EXPECT_EQ(error->reason, c.reason);
    EXPECT_EQ(error->line, c.line);
    EXPECT_EQ(error->column, c.column);
  }
}

}  // namespace
}  // namespace velk
