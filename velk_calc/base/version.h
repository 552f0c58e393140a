// Build constants, fixed when the program is built.
#pragma once

#include <string_view>

namespace velk {

inline constexpr std::string_view now_version = "4.0.2";
inline constexpr std::string_view ver_time = "2020-07-30";
inline constexpr std::string_view RUN_ENV = "debug";

constexpr bool is_debug_mode() { return RUN_ENV == "debug"; }

}  // namespace velk
