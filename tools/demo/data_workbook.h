// Writes the game data workbook "DATA.xlsx" of the demo installation:
// sheets "one", "lvl", "set", "buf" and "buflvl".
#pragma once

#include <filesystem>

#include "tools/demo/catalog.h"

namespace velk::demo {

void write_data_workbook(const Catalog& catalog, const std::filesystem::path& path);

}  // namespace velk::demo
