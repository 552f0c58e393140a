// The folder "set_name": the complete ("<set index>.png") and incomplete
// ("<set index>f.png") picture of every set index, openers included.
#pragma once

#include <filesystem>

#include "tools/demo/catalog.h"

namespace velk::demo {

void write_set_pictures(const Catalog& catalog, const std::filesystem::path& set_name_dir);

}  // namespace velk::demo
