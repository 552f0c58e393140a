#include "game_data.h"

#include <gtest/gtest.h>

#include <cmath>

#include "common.h"
#include "limited_child.h"
#include "xlsx_new.h"

namespace velk {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

// Sheet "one" of the fixture holds, for a row with base b, the value b + c in
// column c (C = 3 ... AY = 51), except where noted below.
const fs::path kFixture = fs::path(VELK_TEST_DATA_DIR) / "lo_game_data.xlsx";

std::string message_of(const auto& call) {
  try {
    call();
  } catch (const std::exception& error) {
    return error.what();
  }
  return "(no error)";
}

class GameDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::path(VELK_BINARY_DIR) / "game_data_test" /
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    set_error_box_hook([this](const std::string& title, const std::string& message) {
      boxes_.push_back(title + "|" + message);
    });
  }
  void TearDown() override { set_error_box_hook(nullptr); }
  fs::path dir_;
  Strings boxes_;
};

TEST_F(GameDataTest, StartupTablesOfSheetsOneAndLvl) {
  std::optional<StartupGameData> data = load_startup_game_data(kFixture);
  ASSERT_TRUE(data.has_value()) << (boxes_.empty() ? "" : boxes_[0]);

  // Row 4 has an empty column A; row 10 has no cells; 11360 is stored as a number.
  EXPECT_EQ(data->equip_indexes,
            (Strings{"编号", "11360", "11011", "111001", "111002", "111003", "101", "1012", "22190"}));
  EXPECT_EQ(data->equip_index_to_realname.at("11360"), "传说上衣");
  EXPECT_EQ(data->equip_index_to_realname.at("101"), "套装一");
  EXPECT_EQ(data->equip_index_to_row_index.at("11360"), 2);
  EXPECT_EQ(data->equip_index_to_row_index.at("22190"), 11);
  EXPECT_FALSE(data->equip_index_to_realname.count(""));
  // AW: 1 for 11360 and 111002, 2 for 11011.
  EXPECT_EQ(data->need_save_equip_indexes, (std::set<std::string>{"11360", "111002"}));

  EXPECT_EQ(data->weapon_names, (Strings{"光剑-神剑", "短剑-小刀", "夜雨黑瞳武器-黑刀"}));
  EXPECT_EQ(data->weapon_name_to_index.at("短剑-小刀"), "111002");

  // Header rows "职业", "下标" and "20/60s" are skipped.
  EXPECT_EQ(data->jobs, (Strings{"剑魂", "(奶系)神思者", "极诣·鬼泣"}));
  EXPECT_EQ(data->opt_job_allowed_weapon_types.at("剑魂"), (Strings{"光剑", "短剑"}));
  EXPECT_TRUE(data->opt_job_allowed_weapon_types.at("(奶系)神思者").empty());
  EXPECT_EQ(data->opt_job_ele.at("剑魂").checked_values(), (std::vector<double>{10, 0}));
  const NumberRow& coefficients = data->opt_job.at("剑魂");
  ASSERT_EQ(coefficients.values.size(), 23u) << "columns E to AA";
  EXPECT_DOUBLE_EQ(coefficients.at(0), 1.0);   // E
  EXPECT_DOUBLE_EQ(coefficients.at(11), 2.1);  // P
  EXPECT_DOUBLE_EQ(coefficients.at(22), 3.2);  // AA
}

TEST_F(GameDataTest, JobWeapons) {
  StartupGameData data = *load_startup_game_data(kFixture);
  struct Case {
    std::string job;
    Strings weapons;
  };
  for (const Case& c : {Case{"剑魂", {"光剑-神剑", "短剑-小刀", "夜雨黑瞳武器-黑刀"}},
                        {"(奶系)神思者", {"夜雨黑瞳武器-黑刀"}} /* empty weapon-type cell */,
                        {"极诣·鬼泣", {"短剑-小刀", "夜雨黑瞳武器-黑刀"}},
                        {"unknown", {"夜雨黑瞳武器-黑刀"}}}) {
    EXPECT_EQ(get_job_weapons(data, c.job), c.weapons) << c.job;
  }
  EXPECT_EQ(weapon_type_of("原初之梦武器（输出改5/奶系改3）-光剑-x"), "原初之梦武器（输出改5/奶系改3）");
  EXPECT_EQ(weapon_type_of("无分隔"), "无分隔");
}

TEST_F(GameDataTest, CalculationTables) {
  std::optional<CalcGameData> data = load_calc_game_data(kFixture);
  ASSERT_TRUE(data.has_value());

  const std::vector<int> columns = {3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18,
                                    19, 20, 21, 22, 25, 37, 41, 42, 43, 44, 45, 46, 47, 48, 50, 51};
  EXPECT_EQ(opt_one_columns(), columns);
  std::vector<double> expected;
  for (int column : columns) expected.push_back(100 + column);
  EXPECT_EQ(data->opt_one.at("11360").checked_values(), expected);
  // 11011 holds notes in W and AB and 2 in AW: none of them is read.
  EXPECT_TRUE(data->opt_one.at("11011").all_numbers());
  // Y of 22190 is a formula (Z * 0.35): its stored value counts.
  EXPECT_DOUBLE_EQ(data->opt_one.at("22190").at(20), 1026 * 0.35);

  EXPECT_EQ(data->opt_buf.at("111001").values.size(), 28u);
  EXPECT_DOUBLE_EQ(data->opt_buf.at("111001").at(27), 56);
  EXPECT_EQ(data->opt_buflvl.at("祝福").checked_values(), (std::vector<double>{0, 10, 20, 30}));
  EXPECT_DOUBLE_EQ(data->opt_buflvl.at("太阳").at(2), 2.5);
  EXPECT_EQ(data->opt_set.at("101"),
            (std::vector<xlsx::CellValue>{xlsx::CellValue::of_number(1), xlsx::CellValue::of_number(2),
                                          xlsx::CellValue::of_text("x")}));
}

TEST_F(GameDataTest, CellsWithoutNumbersFailOnlyWhenUsed) {
  CalcGameData data = *load_calc_game_data(kFixture);
  struct Case {
    const NumberRow& row;
    std::string expected;  // part of the message
  };
  for (const Case& c : {Case{data.opt_one.at("101"), "row of 101: cell C8"} /* set index with its name only */,
                        {data.opt_one.at("编号"), "row of 编号: cell C1"} /* header row */,
                        {data.opt_buf.at("1012"), "\"buf\", row of 1012: cell C3"} /* text "n/a" */,
                        {data.opt_buflvl.at("太阳"), "row of 太阳: cell D2"} /* empty level 3 */}) {
    EXPECT_FALSE(c.row.all_numbers());
    std::string message = message_of([&] { c.row.checked_values(); });
    EXPECT_NE(message.find(c.expected), std::string::npos) << message;
  }
  EXPECT_TRUE(std::isnan(data.opt_buflvl.at("太阳").values[3]));
  EXPECT_THROW(data.opt_buflvl.at("太阳").at(3), GameDataError);
  EXPECT_THROW(data.opt_buflvl.at("太阳").at(4), GameDataError);
}

TEST_F(GameDataTest, EditedValuesReachTheNextCalculation) {
  fs::path path = dir_ / "DATA.xlsx";
  fs::copy_file(kFixture, path);
  {
    xlsx::Workbook workbook = xlsx::Workbook::open(path);
    workbook.set_number("one", 2, 25, 0.7);  // Y of 11360
    workbook.save();
  }
  EXPECT_DOUBLE_EQ(load_calc_game_data(path)->opt_one.at("11360").at(20), 0.7);
}

TEST_F(GameDataTest, FailureMessages) {
  fs::path missing = dir_ / "DATA.xlsx";
  EXPECT_FALSE(load_startup_game_data(missing).has_value());
  EXPECT_FALSE(load_calc_game_data(missing).has_value());
  ASSERT_EQ(boxes_.size(), 2u);
  EXPECT_TRUE(boxes_[0].starts_with("出错啦|data.xlsx文件不见了或格式不对，可能是未解压，请解压后再使用,err=")) << boxes_[0];
  EXPECT_NE(boxes_[0].find("DATA.xlsx"), std::string::npos) << "the error's description follows err=";
  EXPECT_TRUE(boxes_[1].starts_with("出错啦|data.xlsx文件不见啦，可能是未解压，请解压后再使用,err=")) << boxes_[1];

  // A workbook without sheets "lvl" and "buflvl": start-up fails with its
  // message; a calculation fails as an unexpected error, without a box.
  {
    xlsx::NewWorkbook workbook(missing);
    workbook.add_sheet("one").write_text(1, 1, "11360");
    workbook.save();
  }
  boxes_.clear();
  EXPECT_FALSE(load_startup_game_data(missing).has_value());
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_NE(boxes_[0].find("\"lvl\""), std::string::npos) << boxes_[0];
  EXPECT_THROW(load_calc_game_data(missing), xlsx::XlsxError);
  EXPECT_EQ(boxes_.size(), 1u);
}

// A game data workbook whose rows each hold a cell in the last column (XFD):
// the tables cost what the rows hold, not rows x 16384 columns.
TEST_F(GameDataTest, FarRightCellsCostNoMemory) {
  const fs::path path = dir_ / "DATA.xlsx";
  constexpr int kRows = 1000;
  constexpr int kLastColumn = 16384;
  {
    xlsx::NewWorkbook workbook(path, {.constant_memory = true});
    auto add = [&](const std::string& name, auto fill) {
      xlsx::NewSheet sheet = workbook.add_sheet(name);
      for (int row = 1; row <= kRows; ++row) {
        fill(sheet, row);
        sheet.write_number(row, kLastColumn, 1);
      }
    };
    add("one", [](xlsx::NewSheet& sheet, int row) {
      sheet.write_text(row, 1, std::to_string(11000 + row));
      sheet.write_text(row, 2, "piece");
    });
    add("lvl", [](xlsx::NewSheet& sheet, int row) {
      sheet.write_text(row, 1, "job" + std::to_string(row));
      for (int column = 3; column <= 27; ++column) sheet.write_number(row, column, column);
    });
    add("set", [](xlsx::NewSheet& sheet, int row) {
      sheet.write_text(row, 1, std::to_string(100 + row));
      sheet.write_number(row, 3, 1);
    });
    add("buf", [](xlsx::NewSheet& sheet, int row) { sheet.write_text(row, 1, std::to_string(11000 + row)); });
    add("buflvl", [](xlsx::NewSheet& sheet, int row) {
      sheet.write_text(row, 1, "skill" + std::to_string(row));
      for (int level = 1; level <= 40; ++level) sheet.write_number(row, level + 1, level);
    });
    workbook.save();
  }
  EXPECT_TRUE(velk::testing::passes_within([&] {
    const auto startup = load_startup_game_data(path);
    const auto calc = load_calc_game_data(path);
    if (!startup || !calc || startup->jobs.size() != kRows) return false;
    const NumberRow& job = startup->opt_job.at("job7");
    const NumberRow& skill = calc->opt_buflvl.at("skill7");
    // the used columns read as before; the far cell is beyond what is read
    return job.values.size() == 23 && job.at(22) == 27 && skill.values.size() == 256 && skill.at(40) == 40 &&
           !skill.all_numbers() && calc->opt_set.at("107").size() == 49;
  }));
}

// A sheet holding more cells than any game data is refused before it is parsed,
// with a message that says so.
TEST_F(GameDataTest, SheetWithTooManyCellsIsRefusedWithItsReason) {
  const fs::path path = dir_ / "DATA.xlsx";
  {
    xlsx::NewWorkbook workbook(path, {.constant_memory = true});
    xlsx::NewSheet one = workbook.add_sheet("one");
    for (int row = 1; row <= 1001; ++row) {
      for (int column = 1; column <= 500; ++column) one.write_number(row, column, column);
    }
    workbook.add_sheet("lvl");
    workbook.save();
  }
  EXPECT_TRUE(velk::testing::passes_within([&] {
    return !load_startup_game_data(path).has_value() && boxes_.size() == 1 &&
           boxes_[0].find("data.xlsx文件不见了或格式不对") != std::string::npos &&
           boxes_[0].find("sheet \"one\" holds more than 500000 cells") != std::string::npos;
  }));
}

}  // namespace
}  // namespace velk
