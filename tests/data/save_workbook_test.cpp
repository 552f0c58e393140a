/*
 * Exercises the preset workbook from start-up to saving. The upkeep completes the equipment codes
 * in column A of sheet "one" and returns the slot names from column E of "custom". Slot s keeps
 * its ticks in column 2 + s beside the codes and its thirteen choices in rows 1301 to 1313 of that
 * column. Loading turns those cells into a tick map and window choices, with defaults for what is
 * empty or no longer offered, and saving writes them back. The remaining tests cover renaming
 * slots, the whole numbers in H1 to H6 and the job renames.
 */
#include "save_workbook.h"

#include <gtest/gtest.h>

#include <fstream>

#include "log_capture.h"
#include "save_fixture.h"
#include "common.h"

namespace velk {
namespace {

using test::num;
using test::txt;
namespace fs = std::filesystem;

// Captures the error boxes of notify_error.
class ErrorBoxes {
 public:
  // The hook keeps a pointer to this object, so the object must stay in place while the hook is
  // set. The destructor removes it before the messages go away.
  ErrorBoxes() {
    set_error_box_hook([this](const std::string&, const std::string& message) { messages.push_back(message); });
  }
  ~ErrorBoxes() { set_error_box_hook(nullptr); }
  std::vector<std::string> messages;
};

// Opens the file on each call, so a check sees what was saved to disk and not a workbook still in
// memory.
xlsx::CellValue cell(const fs::path& path, std::string_view sheet, int row, int column) {
  xlsx::Workbook workbook = xlsx::Workbook::open(path);
  return workbook.sheet(sheet).cell(row, column);
}

TEST(SaveUpkeep, FillsFreeRowsClearsWeaponsAndReadsNames) {
  const fs::path dir = test::test_directory();
  const fs::path path = test::write_save_workbook(
      dir,
      {{1, 1, txt("11010")}, {1, 2, num(1)},
       {5, 1, txt("111001")}, {5, 2, num(1)}, {5, 3, num(0)},  // weapon code row
       {6, 1, txt("")},                                         // free row
       {7, 1, txt("13010")},
       {10, 1, txt("备注")}},                                   // six bytes, two characters
      {{1, 5, txt("本号")}, {2, 5, txt("小号")}, {3, 5, txt("")}});

  SaveUpkeepInputs inputs{path, 4, {"11010", "12010", "13010", "14010", "15010", "21160"}, {}, {}};
  // E3 is empty and E4 was not written. Both slots get a name with their one-based number.
  EXPECT_EQ(prepare_save_workbook(inputs),
            (std::vector<std::string>{"本号", "小号", "存档3", "存档4"}));

  xlsx::Workbook workbook = xlsx::Workbook::open(path);
  const xlsx::Sheet& one = workbook.sheet("one");
  // Missing codes in ascending order into rows 2, 3, 4, 5 (the cleared weapon
  // row keeps its ticks), 6; no duplicate of a present code.
  const std::vector<std::string> column_a = {"11010", "12010", "14010", "15010", "21160", "", "13010"};
  // Four codes are missing: 12010, 14010, 15010 and 21160. They take rows 2 to 5, so row 6 stays
  // empty although it was free from the start.
  for (int row = 1; row <= 7; ++row) EXPECT_EQ(one.cell(row, 1).to_text(), column_a[row - 1]) << row;
  // The ticks belong to the row, so 21160 now has the 1 and 0 that stood beside the weapon code.
  EXPECT_EQ(one.cell(5, 2), num(1));
  EXPECT_EQ(one.cell(5, 3), num(0));
  EXPECT_TRUE(one.cell(8, 1).is_absent());
  // A weapon code is six characters long, and this note is six bytes in UTF-8. Measuring bytes
  // would make it look like a weapon row.
  EXPECT_EQ(one.cell(10, 1), txt("备注"));
}

TEST(SaveUpkeep, LeavesAnUpToDateFileUntouched) {
  const fs::path dir = test::test_directory();
  const fs::path path = test::write_save_workbook(dir, {{1, 1, txt("11010")}});
  const auto written = fs::last_write_time(path);
  // Setting the time back an hour makes a rewrite visible even where file times are coarse. The
  // two slot names are missing here, so default names are returned without being written.
  fs::last_write_time(path, written - std::chrono::hours(1));
  prepare_save_workbook({path, 2, {"11010"}, {}, {}});
  EXPECT_EQ(fs::last_write_time(path), written - std::chrono::hours(1));
}

TEST(SaveUpkeep, UnreadableWorkbookIsReportedAtStart) {
  const fs::path dir = test::test_directory();
  ErrorBoxes boxes;
  // No workbook was written at this path, while the next case is a file that exists but is not a
  // workbook. Both give the same message up to err=, where the error's own text follows.
  EXPECT_FALSE(prepare_save_workbook_on_start({dir / "preset.xlsx", 3, {}, {}, {}}));
  const fs::path broken = dir / "broken.xlsx";
  std::ofstream(broken) << "not a workbook";
  EXPECT_FALSE(prepare_save_workbook_on_start({broken, 3, {}, {}, {}}));
  ASSERT_EQ(boxes.messages.size(), 2u);
  for (const std::string& message : boxes.messages) {
    EXPECT_TRUE(message.starts_with("preset.xlsx文件不见了或格式不对，请检查后再使用,err=")) << message;
  }

  const fs::path good = test::write_save_workbook(dir, {}, {{2, 5, txt("小号")}});
  EXPECT_EQ(prepare_save_workbook_on_start({good, 2, {}, {}, {}}),
            (std::vector<std::string>{"存档1", "小号"}));
}

// The weapons depend on the job, so a stored job has to be renamed and resolved before the stored
// weapons can be checked against the list.
SaveChoiceLists choice_lists() {
  return {{"剑魂", "极诣·剑魂", "归元·气功师"},
          {"称号甲", "称号乙"},
          {"宠物甲", "宠物乙"},
          [](const std::string& job) {
            if (job == "归元·气功师") return std::vector<std::string>{"手套-甲", "手套-乙"};
            return std::vector<std::string>{"光剑-甲", "光剑-乙", "太刀-甲"};
          }};
}

// Offsets count from 1 as the rows do, so {3, x} stands for row 1303, the job. Offsets not given
// stay empty texts.
SaveAreaTexts area(std::initializer_list<std::pair<int, std::string>> values) {
  SaveAreaTexts texts;
  for (const auto& [offset, value] : values) texts[offset - 1] = value;
  return texts;
}

TEST(SaveArea, LoadRulesAndDefaults) {
  const std::vector<std::string> others = {"小号", "三号"};
  MainWindowChoices defaults;
  defaults.job = "剑魂";
  defaults.weapons = {"光剑-甲"};
  defaults.title = "称号甲";
  defaults.pet = "宠物甲";
  // An empty area gives the first job, that job's first weapon, and the first title and pet. The
  // other fields keep the initial values of MainWindowChoices.
  EXPECT_EQ(resolve_save_area(area({}), choice_lists(), others), defaults);

  struct Case {
    const char* name;
    SaveAreaTexts texts;
    std::function<void(MainWindowChoices&)> change;
  };
  const std::vector<Case> cases = {
      {"old job name", area({{3, "剑神"}}), [](auto& c) { c.job = "极诣·剑魂"; }},
      {"job renamed by the last rename",
       area({{3, "极诣·气功师（男）"}}),
       [](auto& c) { c.job = "归元·气功师"; c.weapons = {"手套-甲"}; }},
      {"job placeholder", area({{3, "职业选择"}}), [](auto&) {}},
      {"weapon placeholder", area({{2, "选择武器"}}), [](auto&) {}},
      {"stored weapons in stored order, unknown ones skipped", area({{2, "太刀-甲,手套-甲,光剑-乙"}}),
       [](auto& c) { c.weapons = {"太刀-甲", "光剑-乙"}; }},
      {"unknown title and pet", area({{5, "旧称号"}, {6, "宠物乙"}}),
       [](auto& c) { c.pet = "宠物乙"; }},
      {"options as stored",
       area({{4, "60秒(觉醒占比↓)"}, {7, "O(打开)"}, {8, "快速"}, {9, "Yes(拥有百变怪)"},
             {10, "材料够升级两件"}, {12, "3"}, {13, "加入备选池"}}),
       [](auto& c) {
         c.fight_time = "60秒(觉醒占比↓)";
         c.cd = "O(打开)";
         c.speed = "快速";
         c.has_baibianguai = "Yes(拥有百变怪)";
         c.can_upgrade_work_uniforms_nums = "材料够升级两件";
         c.max_transfer_count = "3";
         c.use_pulei_legend_by_default = "加入备选池";
       }},
      {"transfer accounts the picker offers", area({{11, "三号,本号,小号"}}),
       [](auto& c) { c.transfer_from = {"三号", "小号"}; }},
  };
  // Each case changes a copy of the defaults, so a field it does not mention must still come out
  // as the default.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MainWindowChoices expected = defaults;
    c.change(expected);
    EXPECT_EQ(resolve_save_area(c.texts, choice_lists(), others), expected);
  }
}

TEST(SaveArea, WeaponsOfTheJobFromTheGameData) {
  StartupGameData data;
  data.jobs = {"剑魂", "狂战士"};
  data.weapon_names = {"光剑-甲", "太刀-甲", "巨剑-甲"};
  data.opt_job_allowed_weapon_types = {{"剑魂", {"太刀", "光剑"}}, {"狂战士", {"巨剑"}}};
  const SaveChoiceLists lists = save_choice_lists(data, {"称号甲"}, {"宠物甲"});
  // The job allows 太刀 before 光剑, yet the default is 光剑-甲: the order of weapon_names decides, not
  // the order of the allowed types.
  EXPECT_EQ(resolve_save_area(area({}), lists, {}).weapons, (std::vector<std::string>{"光剑-甲"}));
  // Stored weapons are filtered by the stored job, so 光剑-甲 is dropped and 巨剑-甲 stays.
  EXPECT_EQ(resolve_save_area(area({{3, "狂战士"}, {2, "光剑-甲,巨剑-甲"}}), lists, {}).weapons,
            (std::vector<std::string>{"巨剑-甲"}));
}

TEST(SaveArea, CellTexts) {
  EXPECT_EQ(save_area_cell_text(num(1)), "1");
  EXPECT_EQ(save_area_cell_text(num(3)), "3");
  // A numeric 0 reads as empty, just like an absent cell, so loading treats it as nothing stored.
  EXPECT_EQ(save_area_cell_text(num(0)), "");
  EXPECT_EQ(save_area_cell_text(xlsx::CellValue{}), "");
  EXPECT_EQ(save_area_cell_text(txt("中速")), "中速");
}

TEST(SaveSlot, LoadReadsTicksAndChoices) {
  const fs::path dir = test::test_directory();
  const fs::path path = test::write_save_workbook(
      dir,
      {{1, 1, txt("11010")}, {1, 3, num(1)},
       {2, 1, txt("12010")}, {2, 3, txt("1")},  // the text "1" is no tick
       {3, 1, txt("99990")}, {3, 3, num(1)},    // no grid button
       {4, 1, txt("13010")}, {4, 3, num(1)},
       {9, 1, txt("13010")}, {9, 3, num(0)},    // the last row of a code wins
       {1303, 3, txt("剑神")}, {1312, 3, num(2)}, {1311, 3, txt("存档1")}},
      {{2, 5, txt("小号")}});
  // 14010 has no row in the sheet, so its 1 must survive the load. 99990 and 13010 have rows but
  // no entry here, and the load adds them.
  TickStateMap ticks = {{"tg11010", 0}, {"tg12010", 1}, {"tg14010", 1}};
  const std::vector<std::string> names = {"存档1", "小号"};

  const MainWindowChoices choices = load_save_slot(path, 1, ticks, choice_lists(), names);
  EXPECT_EQ(ticks, (TickStateMap{{"tg11010", 1}, {"tg12010", 0}, {"tg14010", 1},
                                 {"tg99990", 1}, {"tg13010", 0}}));
  EXPECT_EQ(choices.job, "极诣·剑魂");
  EXPECT_EQ(choices.max_transfer_count, "2");
  EXPECT_EQ(choices.transfer_from, (std::vector<std::string>{"存档1"}));
}

TEST(SaveSlot, SaveThenLoadGivesTheSameState) {
  const fs::path dir = test::test_directory();
  const fs::path path = test::write_save_workbook(
      dir, {{1, 1, txt("11010")}, {2, 1, txt("12010")}, {3, 1, txt("13010")}, {3, 2, num(1)},
            {2, 2, num(1)}, {1, 3, num(1)}});
  // 15010 has no row in column A. Saving does not add one, which is why the map loaded at the end
  // lacks it.
  TickStateMap ticks = {{"tg11010", 1}, {"tg12010", 0}, {"tg15010", 1}};
  MainWindowChoices choices = resolve_save_area(area({{3, "归元·气功师"}}), choice_lists(), {});
  // The reverse of the list's order, to show that the chosen order survives saving and loading.
  choices.weapons = {"手套-乙", "手套-甲"};
  choices.transfer_from = {"小号"};
  choices.speed = "慢速";

  testing::LogCapture log;
  save_save_slot(path, 0, ticks, to_save_area_texts(choices, "本号"));
  EXPECT_EQ(log.text(), "save_checklist(本号) success\n");

  EXPECT_EQ(cell(path, "one", 1, 2), num(1));
  EXPECT_EQ(cell(path, "one", 2, 2), num(0));
  EXPECT_EQ(cell(path, "one", 3, 2), num(1));  // no entry: kept
  EXPECT_EQ(cell(path, "one", 1, 3), num(1));  // other slot untouched
  EXPECT_EQ(cell(path, "one", 1301, 1), txt("存档名"));
  EXPECT_EQ(cell(path, "one", 1301, 2), txt("本号"));
  EXPECT_EQ(cell(path, "one", 1302, 2), txt("手套-乙,手套-甲"));
  EXPECT_EQ(cell(path, "one", 1313, 1), txt("是否默认将普雷传说装备加入备选池"));

  TickStateMap loaded;
  // 小号 must be among the names passed in, because a transfer account that is not another slot's
  // name is dropped on load.
  EXPECT_EQ(load_save_slot(path, 0, loaded, choice_lists(), {"本号", "小号"}), choices);
  EXPECT_EQ(loaded, (TickStateMap{{"tg11010", 1}, {"tg12010", 0}, {"tg13010", 1}}));
}

TEST(SaveSlot, RenameWritesBothNameCells) {
  const fs::path dir = test::test_directory();
  const fs::path path = test::write_save_workbook(dir, {{1301, 1, txt("存档名")}}, {{1, 5, txt("本号")}});
  testing::LogCapture log;
  // Slot index 2 has its name in two places: E3 of "custom" and D1301 of "one".
  rename_save_slot(path, 2, "存档3", "三号");
  EXPECT_EQ(log.text(), "change save name 存档3 => 三号\n");
  EXPECT_EQ(cell(path, "custom", 3, 5), txt("三号"));
  EXPECT_EQ(cell(path, "one", 1301, 4), txt("三号"));
  EXPECT_EQ(cell(path, "one", 1301, 1), txt("存档名"));

  rename_save_slot(path, 0, "本号", "");
  xlsx::Workbook workbook = xlsx::Workbook::open(path);
  // Renaming to an empty text gives slot 0 its numbered name again, the same as slot 1, which was
  // never named.
  EXPECT_EQ(read_save_names(workbook, 3), (std::vector<std::string>{"存档1", "存档2", "三号"}));

  EXPECT_FALSE(check_new_save_name("本号", "三号").has_value());
  EXPECT_EQ(check_new_save_name("本号", "本号")->message, "存档名并未改变，无需操作");
  EXPECT_FALSE(check_new_save_name("本号", "本号")->is_error);
  // The transfer accounts are stored in one cell joined by commas, so a name with a comma would be
  // split on load. Keeping the old name is only a notice, not an error.
  EXPECT_EQ(check_new_save_name("本号", "a,b")->message, "存档名不允许使用 ,（英文小写逗号）");
  EXPECT_TRUE(check_new_save_name("本号", "a,b")->is_error);

  EXPECT_EQ(mistaken_save_warning("本号", "三号"),
            "你上次执行读档的存档名为本号\n本次执行存档的读档名为三号\n"
            "两者不一致，执行存档后，前者(本号)的内容与上次读档、本次存档之间的操作改动将覆盖到存档三号中\n"
            "你确定要这样做吗？");
}

TEST(BufCustomData, ReadsWholeNumbersOfH1ToH6) {
  const fs::path dir = test::test_directory();
  const fs::path path = test::write_save_workbook(
      dir, {}, {{1, 8, num(120)}, {2, 8, txt(" 2 ")}, {3, 8, num(3.9)}, {4, 8, num(-1.5)},
                {5, 8, txt("4")}, {6, 8, num(300)}});
  // The first field is the sum H2 + H4 + H5. H4 holds -1.5, which is cut to -1, so the sum is 2 -
  // 1 + 4 = 5. Then come H3 (3.9 cut to 3), H6 and H1.
  EXPECT_EQ(load_buf_custom_data(path), (CustomBufData{2 - 1 + 4, 3, 300, 120}));

  ErrorBoxes boxes;
  const fs::path empty_h5 = test::write_save_workbook(
      test::test_directory(), {}, {{1, 8, num(1)}, {2, 8, num(1)}, {3, 8, num(1)}, {4, 8, num(1)}, {6, 8, num(1)}});
  // One cell without a whole number, here the absent H5, discards the whole result and shows a
  // single box.
  EXPECT_FALSE(load_buf_custom_data(empty_h5).has_value());
  EXPECT_EQ(boxes.messages,
            (std::vector<std::string>{
                "preset.xlsx中custom表单中奶妈相关参数需要为整数，指H1->H6，请仔细检查，是否填空值了"}));
}

TEST(BufCustomData, WholeNumberCells) {
  // Numbers are cut toward zero, so -3.9 gives -3. Texts are stricter: spaces or tabs around them
  // and one sign are accepted, but "1.0" is refused although the number 3.9 is not.
  const std::vector<std::pair<xlsx::CellValue, std::optional<long long>>> cases = {
      {num(3.9), 3}, {num(-3.9), -3}, {txt("12"), 12}, {txt("-7"), -7}, {txt("+7"), 7},
      {txt(" 8\t"), 8}, {txt("1.0"), std::nullopt}, {txt(""), std::nullopt},
      {txt("+-1"), std::nullopt}, {txt("x1"), std::nullopt}, {xlsx::CellValue{}, std::nullopt}};
  for (const auto& [value, expected] : cases) {
    EXPECT_EQ(parse_whole_number(value), expected) << value.to_text();
  }
}

TEST(JobRenames, AppliedInOrder) {
  EXPECT_EQ(apply_job_renames("(奶系)奶妈"), "(奶系)炽天使");
  EXPECT_EQ(apply_job_renames("极诣·街霸（男）"), "归元·街霸");
  // The migration list lacks the rename that the full list applies to this job, so a converted
  // file can still hold the name and the load has to rename it.
  EXPECT_EQ(apply_job_renames("极诣·街霸（男）", migration_job_renames), "极诣·街霸（男）");
  EXPECT_EQ(apply_job_renames("铁血教父"), "铁血统帅");
  EXPECT_EQ(apply_job_renames("天帝"), "极诣·阿修罗");
}

}  // namespace
}  // namespace velk
