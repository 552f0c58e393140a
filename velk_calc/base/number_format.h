// Number texts used in logs, overviews, exports and JSON. Pure; any thread.
#pragma once

#include <cstdint>
#include <string>

namespace velk {

// Shortest text that reads back as the same double, with ".0" for whole values
// (10.0, 0.5, 21.000000000000014, 1e+16, inf, nan).
std::string format_double(double value);

// Fixed number of decimals, round-half-even on the exact binary value ("{:.2f}").
std::string format_fixed(double value, int decimals);

// Conversion to a whole number that truncates toward zero (saturating at the
// ends of the range, NaN gives 0): for arithmetic, not for texts.
std::int64_t truncate_to_int(double value);

// Text of the value truncated toward zero, for every double: the full decimal
// digits however large (1e308 gives all 309 of them, -0.5 gives "0"), "inf",
// "-inf" and "nan" for the values without digits.
std::string whole_number_text(double value);

}  // namespace velk
