// Writes "config.toml" of the demo installation: every key is commented out,
// so the built-in defaults apply, and each section is explained.
#pragma once

#include <filesystem>
#include <string>

namespace velk::demo {

std::string config_file_text();
void write_config_file(const std::filesystem::path& path);

}  // namespace velk::demo
