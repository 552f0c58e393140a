// Small save workbooks for the save tests, written with our workbook writer.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "xlsx.h"
#include "xlsx_new.h"

namespace velk::test {

// (row, column, value) of one sheet.
using Cells = std::vector<std::tuple<int, int, xlsx::CellValue>>;

inline xlsx::CellValue num(double value) { return xlsx::CellValue::of_number(value); }
inline xlsx::CellValue txt(std::string value) { return xlsx::CellValue::of_text(std::move(value)); }

// A fresh directory per test under the build tree.
inline std::filesystem::path test_directory() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  auto dir = std::filesystem::path(VELK_BINARY_DIR) / "save_tests" / info->test_suite_name() / info->name();
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

// Writes a "preset.xlsx" with sheets "one" and "custom" into `dir`.
inline std::filesystem::path write_save_workbook(const std::filesystem::path& dir, const Cells& one,
                                                 const Cells& custom = {}) {
  const auto path = dir / "preset.xlsx";
  xlsx::NewWorkbook workbook(path);
  for (const auto& [name, cells] : std::map<std::string, const Cells*>{{"one", &one}, {"custom", &custom}}) {
    xlsx::NewSheet sheet = workbook.add_sheet(name);
    for (const auto& [row, column, value] : *cells) sheet.write_value(row, column, value);
  }
  workbook.save();
  return path;
}

}  // namespace velk::test
