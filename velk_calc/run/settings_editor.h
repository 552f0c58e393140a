// Starting the bonus-attributes settings editor from the calculator.
//
// The editor is a program of its own in the folder "velk_calc_quennet_py"
// beside the calculator; it is started in that folder, without a shell, and not
// tracked: the call returns at once, several editors may run together, and a
// running editor stays open when the calculator ends.
//
// Threads: any thread. Errors: none thrown; a failed start is a log line only.
#pragma once

#include <filesystem>
#include <string_view>

namespace velk {

inline constexpr std::string_view quennet_folder = "velk_calc_quennet_py";
inline constexpr std::string_view quennet_program = "quennet";

// Starts <install_dir>/velk_calc_quennet_py/quennet with that folder as its
// working directory. False, with a warning line, when the folder or the
// program is missing or the start fails.
bool open_quennet(const std::filesystem::path& install_dir = std::filesystem::current_path());

}  // namespace velk
