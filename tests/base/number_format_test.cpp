/*
 * Checks the ways a double becomes text or an integer: shortest text that reads back, fixed
 * decimals, a 64-bit integer, and whole-number text without a size limit. The last two differ in
 * what happens to huge values: one stops at the integer limits, the other writes out all digits.
 */
#include "number_format.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>

namespace velk {
namespace {

TEST(FormatDouble, MatchesPythonRepr) {
  const double inf = std::numeric_limits<double>::infinity();
  // Whole values keep ".0". Exponents take over from 1e16 upwards and below 0.0001, with a sign
  // and at least two digits, as in "1e-05".
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {10.0, "10.0"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {0.5, "0.5"},
      {-2.25, "-2.25"},
      {0.1 + 0.2, "0.30000000000000004"},
      {21.000000000000014, "21.000000000000014"},
      {123456789.0, "123456789.0"},
      {1e15, "1000000000000000.0"},
      {9999999999999998.0, "9999999999999998.0"},
      {1e16, "1e+16"},
      {-1.5e16, "-1.5e+16"},
      {1.2345e100, "1.2345e+100"},
      {1e22, "1e+22"},
      {0.0001, "0.0001"},
      {0.00012, "0.00012"},
      {1e-05, "1e-05"},
      {-1.5e-7, "-1.5e-07"},
      {5e-324, "5e-324"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
      {inf, "inf"},
      {-inf, "-inf"},
      {std::nan(""), "nan"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(format_double(c.value), c.text) << c.text;
  }
}

TEST(FormatDouble, ReadsBackAsTheSameValue) {
  std::mt19937_64 random(7);
  // Random bit patterns reach tiny and huge exponents alike; a uniform range of doubles would
  // hardly ever produce small ones.
  std::uniform_int_distribution<std::uint64_t> bits;
  for (int i = 0; i < 20000; ++i) {
    double value;
    const std::uint64_t raw = bits(random);
    std::memcpy(&value, &raw, sizeof value);
    // NaN never equals itself, so it could not pass the comparison below.
    if (!std::isfinite(value)) continue;
    const std::string text = format_double(value);
    EXPECT_EQ(std::strtod(text.c_str(), nullptr), value) << text;
  }
}

TEST(FormatFixed, RoundsTheExactBinaryValue) {
  // Rounding sees the stored value, not the decimal literal: -1.005 is held slightly closer to
  // zero and gives "-1.00". True ties go to the even digit, so 1.5 and 2.5 both become "2".
  const struct {
    double value;
    int decimals;
    const char* text;
  } cases[] = {
      {2.675, 2, "2.67"},  // 2.67499999... in binary
      {0.125, 2, "0.12"},  // exact tie, half-even
      {0.375, 2, "0.38"},
      {1.5, 0, "2"},
      {2.5, 0, "2"},
      {-1.005, 2, "-1.00"},
      {1234.5678, 3, "1234.568"},
      {3.0, 1, "3.0"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(format_fixed(c.value, c.decimals), c.text) << c.value;
  }
}

TEST(TruncateToInt, TowardZeroAndSaturatesOutsideTheRange) {
  const double inf = std::numeric_limits<double>::infinity();
  const auto max = std::numeric_limits<std::int64_t>::max();
  const auto min = std::numeric_limits<std::int64_t>::min();
  // Converting an out-of-range double to an integer is undefined in C++, so the limits have to be
  // handled before the cast. NaN has no nearest limit and becomes 0.
  const struct {
    double value;
    std::int64_t expected;
  } cases[] = {
      {2.9, 2}, {-2.9, -2}, {0.999, 0}, {-0.5, 0}, {1e15 + 0.5, 1000000000000000},
      {1e300, max}, {-1e300, min}, {inf, max}, {-inf, min}, {std::nan(""), 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(truncate_to_int(c.value), c.expected) << c.value;
  }
}

// Whole-number texts never wrap or saturate: every double has one.
TEST(WholeNumberText, FullDigitsOrTheNameOfTheValue) {
  const double inf = std::numeric_limits<double>::infinity();
  // The double nearest to 1e308 is not exactly that power of ten, which is why nonzero digits
  // follow the first zeros.
  const std::string e308 =  // int(1e308) in Python
      "1000000000000000010979063629440455417404923096773118463368106829031575854049114915371633289784946888"
      "9906124966972117251561159028374314008832830700919814604603127166450293302718569748969958855904333838"
      "4466165001178426897626212945177628091195786707458122783970171784415105291802893207873272974885715430223118336";
  // A fraction cut to zero loses its minus sign, and so does a negative NaN, while -inf keeps it.
  const struct {
    double value;
    std::string expected;
  } cases[] = {
      {0.0, "0"}, {-0.5, "0"}, {2.9, "2"}, {-2.9, "-2"}, {35928.7, "35928"},
      {9.3e18, "9300000000000000000"}, {-9.3e18, "-9300000000000000000"},  // beyond 64 bits
      {1e308, e308}, {-1e308, "-" + e308}, {std::numeric_limits<double>::max(), fmt::format("{:.0f}", 1.7976931348623157e308)},
      {inf, "inf"}, {-inf, "-inf"}, {std::nan(""), "nan"}, {-std::nan(""), "nan"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(whole_number_text(c.value), c.expected) << c.value;
  }
  // Guards the expected text itself, which is joined from three pieces: 1e308 has 309 digits.
  EXPECT_EQ(e308.size(), 309u);
}

}  // namespace
}  // namespace velk
