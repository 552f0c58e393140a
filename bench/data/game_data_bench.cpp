// Reading a game data workbook of realistic size: 1,500 rows of sheet "one"
// with 51 columns, 1,500 rows of "buf", 20 rows of "buflvl".
#include <benchmark/benchmark.h>

#include <filesystem>

#include "game_data.h"
#include "xlsx_new.h"

namespace {

namespace fs = std::filesystem;

// The static local runs its initializer on the first call only; later calls return the same path.
// Both benchmarks therefore read one file and pay for writing it once per process, before their
// timed loops begin.
fs::path realistic_workbook() {
  static const fs::path path = [] {
    fs::path file = fs::temp_directory_path() / "velk_game_data_bench.xlsx";
    velk::xlsx::NewWorkbook workbook(file);
    velk::xlsx::NewSheet one = workbook.add_sheet("one");
    velk::xlsx::NewSheet lvl = workbook.add_sheet("lvl");
    velk::xlsx::NewSheet set = workbook.add_sheet("set");
    velk::xlsx::NewSheet buf = workbook.add_sheet("buf");
    velk::xlsx::NewSheet buflvl = workbook.add_sheet("buflvl");
    // Sheets "one" and "buf" get the same codes, 10001 to 11500, so a row in one has its partner
    // in the other. The numbers vary by row and column: row 2, column 3 holds 3.02 in "one" and
    // 3.5 in "buf".
    for (int row = 1; row <= 1500; ++row) {
      std::string code = std::to_string(10000 + row);
      one.write_text(row, 1, code);
      one.write_text(row, 2, "装备名称" + code);
      for (int column = 3; column <= 51; ++column) one.write_number(row, column, row * 0.01 + column);
      buf.write_text(row, 1, code);
      buf.write_text(row, 2, "装备名称" + code);
      for (int column = 3; column <= 30; ++column) buf.write_number(row, column, row + column * 0.5);
    }
    // Codes run from 101 to 200, and column 2 stays unwritten.
    for (int row = 1; row <= 100; ++row) {
      set.write_text(row, 1, std::to_string(100 + row));
      for (int column = 3; column <= 25; ++column) set.write_number(row, column, column);
    }
    for (int row = 1; row <= 20; ++row) {
      buflvl.write_text(row, 1, "技能" + std::to_string(row));
      for (int column = 2; column <= 41; ++column) buflvl.write_number(row, column, row * column);
    }
    for (int row = 1; row <= 60; ++row) {
      lvl.write_text(row, 1, "职业" + std::to_string(row));
      lvl.write_text(row, 2, "光剑|短剑");
      for (int column = 3; column <= 27; ++column) lvl.write_number(row, column, column * 0.1);
    }
    // Must come before the path is handed out, since the loaders read the file from disk.
    workbook.save();
    return file;
  }();
  return path;
}

void BM_CalculationLoad(benchmark::State& state) {
  fs::path path = realistic_workbook();
  for (auto _ : state) {
    // Declared inside the loop, so destroying the loaded tables is part of each measured
    // iteration.
    std::optional<velk::CalcGameData> data = velk::load_calc_game_data(path);
    benchmark::DoNotOptimize(data);
  }
}
BENCHMARK(BM_CalculationLoad)->Unit(benchmark::kMillisecond);

void BM_StartupLoad(benchmark::State& state) {
  fs::path path = realistic_workbook();
  for (auto _ : state) {
    std::optional<velk::StartupGameData> data = velk::load_startup_game_data(path);
    benchmark::DoNotOptimize(data);
  }
}
BENCHMARK(BM_StartupLoad)->Unit(benchmark::kMillisecond);

}  // namespace
