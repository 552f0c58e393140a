/*
 * Converts doubles to text or integers, with defined answers for NaN, infinities and values out of
 * range. format_double takes the shortest round-trip digits and the exponent from std::to_chars,
 * lets plain_form or exponent_form place the point, and puts the sign in front.
 */
#include "number_format.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string_view>

namespace velk {
namespace {

// Python's repr switches to the exponent form outside [1e-4, 1e16).
constexpr int kSmallestPlainExponent = -4;
// 1e15 still prints as "1000000000000000.0", while 1e16 prints as "1e+16".
constexpr int kFirstExponentFormExponent = 16;

std::string plain_form(std::string_view digits, int exponent) {
  // With digits "15", exponent -2 gives "0.015", exponent 0 gives "1.5" and exponent 3 gives
  // "1500.0".
  const int point = exponent + 1;  // digits before the decimal point
  std::string text;
  if (point <= 0) {
    text = "0." + std::string(static_cast<std::size_t>(-point), '0') + std::string(digits);
  } else if (static_cast<std::size_t>(point) >= digits.size()) {
    text = std::string(digits) + std::string(point - digits.size(), '0') + ".0";
  } else {
    text = std::string(digits.substr(0, point)) + "." + std::string(digits.substr(point));
  }
  return text;
}

std::string exponent_form(std::string_view digits, int exponent) {
  std::string text(digits.substr(0, 1));
  if (digits.size() > 1) {
    text += '.';
    text += digits.substr(1);
  }
  // Pads the exponent to at least two digits, as in "1e-05".
  return text + fmt::format("e{}{:02d}", exponent < 0 ? '-' : '+', std::abs(exponent));
}

}  // namespace

std::string format_double(double value) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";

  // Shortest round-trip digits in the form "d.ddde±x".
  char buffer[64];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value),
                                 std::chars_format::scientific).ptr;
  const std::string_view scientific(buffer, end - buffer);
  const std::size_t e_pos = scientific.find('e');
  std::string digits(scientific.substr(0, e_pos));
  if (digits.size() > 1) digits.erase(1, 1);  // drop the decimal point
  int exponent = 0;
  // from_chars accepts a leading minus but not a plus, so a plus is stepped over.
  std::from_chars(scientific.data() + e_pos + 1 + (scientific[e_pos + 1] == '+'),
                  scientific.data() + scientific.size(), exponent);

  // signbit also sees the sign of negative zero, which prints as "-0.0".
  const std::string sign = std::signbit(value) ? "-" : "";
  if (exponent < kSmallestPlainExponent || exponent >= kFirstExponentFormExponent) {
    return sign + exponent_form(digits, exponent);
  }
  return sign + plain_form(digits, exponent);
}

std::string format_fixed(double value, int decimals) {
  return fmt::format("{:.{}f}", value, decimals < 0 ? 0 : decimals);
}

std::string whole_number_text(double value) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  const double whole = std::trunc(value);
  if (whole == 0) return "0";  // no "-0"
  return fmt::format("{:.0f}", whole);  // exact digits of the binary value
}

std::int64_t truncate_to_int(double value) {
  using Limits = std::numeric_limits<std::int64_t>;
  if (std::isnan(value)) return 0;
  // 2^63 is exact as a double; anything at or beyond it saturates.
  constexpr double kLimit = 9223372036854775808.0;
  if (value >= kLimit) return Limits::max();
  // The comparison is strict because -2^63 itself fits. With both ends handled, the cast below is
  // defined; out of range it would not be.
  if (value < -kLimit) return Limits::min();
  return static_cast<std::int64_t>(value);
}

}  // namespace velk
