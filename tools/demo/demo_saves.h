// Writes the save workbook "preset.xlsx" of the demo installation: the tick
// columns and save areas of every slot in sheet "one" and the save names and
// custom values in sheet "custom".
#pragma once

#include <filesystem>
#include <vector>

#include "tools/demo/accounts.h"
#include "tools/demo/catalog.h"

namespace velk::demo {

inline constexpr int kMaxSaveCount = 61;
inline constexpr int kSaveAreaFirstRow = 1301;

void write_save_workbook(const Catalog& catalog, const std::vector<DemoAccount>& accounts,
                         const std::filesystem::path& path);

}  // namespace velk::demo
