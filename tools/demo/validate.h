// Loads a generated installation back through the project's readers
// (configuration, settings, game data, save workbook) and decodes every
// picture. Each check returns the problems it found, empty when all is well.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tools/demo/catalog.h"

namespace velk::demo {

using Problems = std::vector<std::string>;

// Every picture of "image", "set_name" and "ext_img" decodes; god GIFs have
// several frames; the fixed pictures have their sizes.
Problems check_pictures(const std::filesystem::path& install_dir);

// Every grid code has a name in the game data and both pictures; every set
// index shown has both set pictures.
Problems check_grid(const Catalog& catalog, const std::filesystem::path& install_dir);

// The configuration, settings files and both workbooks load with the
// project's readers.
Problems check_readers(const std::filesystem::path& install_dir);

}  // namespace velk::demo
