/*
 * Converts preset workbooks with two older save-area layouts and checks that the values land in
 * rows 1301 to 1313 of sheet "one", one column per slot from B on. The start-up upkeep converts
 * the second layout, loading a slot converts the first. Both conversions rename old jobs, replace
 * empty or unknown values with defaults and blank the old cells, which removes the marker texts
 * that would start the conversion again.
 */
#include "save_migration.h"

#include <gtest/gtest.h>

#include "save_fixture.h"
#include "save_workbook.h"

namespace velk {
namespace {

using test::num;
using test::txt;
namespace fs = std::filesystem;

const std::vector<std::string> styles = {"称号甲", "称号乙"};
const std::vector<std::string> creatures = {"宠物甲", "宠物乙"};

// The thirteen current save-area values of a slot as texts.
std::vector<std::string> current_area(xlsx::Workbook& workbook, int slot) {
  std::vector<std::string> values;
  for (int row = 1301; row <= 1313; ++row) {
    values.push_back(workbook.sheet("one").cell(row, 2 + slot).to_text());
  }
  return values;
}

// These are rows 1302 to 1313, so index 1 is the job of row 1303. The title and pet defaults are
// the first entries of the two lists above.
const std::vector<std::string> default_area_after_names = {
    "", "职业选择", "20秒(觉醒占比↑)", "称号甲", "宠物甲", "X(纯伤害)", "中速",
    "No(没有百变怪)", "材料够升级零件", "", "0", "不加入备选池"};

// Takes the list by value, so the shared defaults stay unchanged when the name is put in front as
// row 1301.
std::vector<std::string> with_name(const std::string& name, std::vector<std::string> rest) {
  rest.insert(rest.begin(), name);
  return rest;
}

TEST(SecondLayout, ConvertedByTheStartUpUpkeep) {
  const fs::path dir = test::test_directory();
  // An old cell moves down by 1000 rows in its own column: the job in B303 goes to B1303. Slot 0
  // has an unknown title and a 0 in row 313, and both must end as defaults, while slot 1 has
  // nothing but a job.
  test::Cells one = {{302, 1, txt("武器")}, {303, 1, txt("职业选择")},
                     {302, 2, txt("光剑-甲")}, {303, 2, txt("剑神")},
                     {305, 2, txt("旧称号")}, {306, 2, txt("宠物乙")}, {308, 2, txt("快速")},
                     {312, 2, num(2)}, {313, 2, num(0)},
                     {303, 3, txt("极诣·气功师（男）")},
                     {1, 1, txt("11010")}};
  for (int row = 301; row <= 313; ++row) one.emplace_back(row, 4, txt("x"));  // slot 2's old cells
  const fs::path path = test::write_save_workbook(dir, one, {{1, 5, txt("本号")}});

  // Three slots are configured, but only E1 of "custom" holds a name, so slot 1 gets the numbered
  // name 存档2.
  prepare_save_workbook({path, 3, {"11010", "12010"}, styles, creatures});

  xlsx::Workbook workbook = xlsx::Workbook::open(path);
  const xlsx::Sheet& sheet = workbook.sheet("one");
  EXPECT_EQ(current_area(workbook, 0),
            with_name("本号", {"光剑-甲", "极诣·剑魂", "20秒(觉醒占比↑)", "称号甲", "宠物乙",
                               "X(纯伤害)", "快速", "No(没有百变怪)", "材料够升级零件", "", "2",
                               "不加入备选池"}));
  EXPECT_EQ(sheet.cell(1312, 2), num(2));  // numbers are carried over as numbers
  // Only the first thirteen renames: the load applies the rest.
  std::vector<std::string> slot1 = default_area_after_names;
  slot1[1] = "极诣·气功师（男）";
  EXPECT_EQ(current_area(workbook, 1), with_name("存档2", slot1));
  EXPECT_EQ(current_area(workbook, 2)[1], "x");
  EXPECT_EQ(sheet.cell(1302, 1), txt("武器"));
  EXPECT_EQ(sheet.cell(1313, 1), txt("是否默认将普雷传说装备加入备选池"));

  // The old area is blank; the missing code went to the first free row.
  EXPECT_EQ(sheet.cell(2, 1), txt("12010"));
  // The whole old block is blanked, labels in column A and row 301 included. The cells then hold
  // an empty text.
  for (int row = 301; row <= 313; ++row) {
    for (int column = 1; column <= 4; ++column) EXPECT_EQ(sheet.cell(row, column), txt("")) << row;
  }
  EXPECT_FALSE(has_second_layout(workbook));
}

TEST(FirstLayout, ConvertedOnceWhenASlotIsLoaded) {
  const fs::path dir = test::test_directory();
  // Here the labels are in column N and slot s is column 15 + s. Row r goes to row 1300 + r,
  // column 2 + s: O3 becomes B1303, and X3 of slot 9 becomes K1303.
  test::Cells one = {{2, 14, txt("武器")}, {3, 14, txt("职业选择")},
                     {3, 15, txt("(奶系)奶爸")}, {5, 15, txt("称号乙")}, {2, 15, txt("光剑-甲")},
                     {1, 1, txt("11010")}, {1, 2, num(1)},
                     {3, 24, txt("剑帝")}};  // slot 9, beyond the three configured slots
  const fs::path path = test::write_save_workbook(dir, one);
  const std::vector<std::string> names = {"本号", "存档2", "存档3"};
  SaveChoiceLists lists{{"剑魂", "(奶系)神思者"}, styles, creatures, {}};

  TickStateMap ticks;
  MainWindowChoices choices = load_save_slot(path, 0, ticks, lists, names);
  EXPECT_EQ(ticks.at("tg11010"), 1);
  EXPECT_EQ(choices.job, "(奶系)神思者");
  EXPECT_EQ(choices.title, "称号乙");

  // The file is opened afresh, so these checks see what the load wrote to disk. Slot 9 is
  // converted too, under the numbered name 存档10.
  xlsx::Workbook workbook = xlsx::Workbook::open(path);
  EXPECT_EQ(current_area(workbook, 0)[2], "(奶系)神思者");
  EXPECT_EQ(current_area(workbook, 9), with_name("存档10", [] {
              auto rest = default_area_after_names;
              rest[1] = "极诣·流浪武士";
              return rest;
            }()));
  for (int row = 1; row <= 13; ++row) {
    for (int column = 14; column <= 24; ++column) {
      EXPECT_EQ(workbook.sheet("one").cell(row, column), txt("")) << row << "," << column;
    }
  }
  EXPECT_EQ(workbook.sheet("one").cell(1, 2), num(1));

  // A second load finds no marker and keeps the converted values.
  workbook.set_text("one", 1303, 2, "剑魂");
  // The load takes a path and reads the file, so the edit has to be saved first. A repeated
  // conversion would overwrite this job.
  workbook.save();
  EXPECT_EQ(load_save_slot(path, 0, ticks, lists, names).job, "剑魂");
}

TEST(FirstLayout, UnknownTitleBecomesTheFirstStyle) {
  const fs::path dir = test::test_directory();
  const fs::path path =
      test::write_save_workbook(dir, {{2, 14, txt("武器")}, {5, 16, txt("旧称号")}, {6, 16, num(0)}});
  xlsx::Workbook workbook = xlsx::Workbook::open(path);
  ASSERT_TRUE(has_first_layout(workbook));
  // Works on the open workbook without saving it, so the checks below read the same object. Column
  // 16 is slot 1, whose name comes from the list passed in.
  transfer_old_custom_save(workbook, {{"本号", "小号"}, styles, creatures});
  EXPECT_EQ(workbook.sheet("one").cell(1305, 3), txt("称号甲"));
  EXPECT_EQ(workbook.sheet("one").cell(1306, 3), txt("宠物甲"));
  EXPECT_EQ(workbook.sheet("one").cell(1301, 3), txt("小号"));
  EXPECT_FALSE(has_first_layout(workbook));
}

}  // namespace
}  // namespace velk
