// The usage-notes entry "使用说明": a folder with a short Chinese guide.
#pragma once

#include <filesystem>

namespace velk::demo {

void write_usage_notes(const std::filesystem::path& install_dir);

}  // namespace velk::demo
