// Whole-file reads and replacements that never leave a half-written file.
//
// A replacement writes into a new temporary file beside the target, created
// exclusively under a random name (so a link planted at a predictable name is
// never followed), gives it the requested permission bits, flushes it to disk
// and renames it over the target. POSIX; no Qt. Any thread; when several
// writers replace one file, each rename replaces it whole and the last wins.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace velk::quennet {

// `path` as shown to the user: absolute, without "." and ".." steps.
std::string display_path(const std::filesystem::path& path);

// The file's bytes, or nullopt with the system's error text in `error`.
std::optional<std::string> read_file_bytes(const std::filesystem::path& path, std::string& error);

// Replaces the directory entry `target` (a symlink there is replaced, not
// followed) with a file holding `bytes` and `permissions`. Returns nullopt when
// done, else the reason for the user, naming the path and the system error; on
// failure `target` is as it was and the temporary file is gone.
std::optional<std::string> replace_file_contents(const std::filesystem::path& target,
                                                 std::string_view bytes,
                                                 std::filesystem::perms permissions);

}  // namespace velk::quennet
