// Runs the demo generator into a temporary folder and checks the installation
// with the project's readers: names and pictures of every grid code, jobs and
// weapons, and the tick columns of the demo save slots.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "config.h"
#include "game_data.h"
#include "setting.h"
#include "xlsx.h"

namespace {

namespace fs = std::filesystem;
using velk::xlsx::Workbook;

// Checks one generated installation from several sides. The generator runs once for the whole
// suite in a shell, and its folder and exit status are shared by the tests, which read the files
// back and change none of them. Expected codes come from the default block layout, so names and
// pictures are compared with what the grid would show. Save slots are read from the column 2 +
// slot, with piece ticks in the upper rows and the slot's other values from row 1301 on.
const fs::path kGenerator = fs::path(VELK_BINARY_DIR) / "tools" / "make_demo";

// Returns the raw status of std::system, which callers compare only with 0. The arguments go
// through the shell as they are, so callers put paths in single quotes. The offscreen platform
// lets Qt start without a display.
int run(const std::string& arguments) {
  std::string command = "QT_QPA_PLATFORM=offscreen '" + kGenerator.string() + "' " + arguments + " 2>&1";
  return std::system(command.c_str());
}

// Every piece code of a block layout, nested windows included.
void collect_codes(const std::vector<velk::EquipBlockInfoConfig>& blocks, std::vector<std::string>& codes,
                   std::vector<std::string>& set_indexes) {
  // Results are appended, which lets the recursion share both lists. For set 28, a column with
  // slot 11 and god 1 yields set index "128" and code "11281". A type other than the two named
  // ones is treated as a nested window: its own set index is added, then its inner blocks are
  // walked.
  for (const auto& block : blocks) {
    if (block.type == "set_block") {
      for (int set = block.set_code_start; set <= block.set_code_end; ++set) {
        char set_index[8];
        std::snprintf(set_index, sizeof set_index, "1%02d", set);
        set_indexes.push_back(set_index);
        for (const auto& column : block.slot_orders) {
          char code[8];
          std::snprintf(code, sizeof code, "%02d%02d%d", column.slot, set, column.god);
          codes.push_back(code);
        }
      }
    } else if (block.type == "single_block") {
      set_indexes.push_back(block.set_index);
      for (auto code : block.equips) codes.push_back(std::to_string(code));
    } else {
      set_indexes.push_back(block.set_index);
      collect_codes(block.nested_block.equip_block_infos, codes, set_indexes);
    }
  }
}

class DemoInstallTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The process id keeps test processes that run at the same time out of each other's folder.
    dir_ = fs::temp_directory_path() / ("velk_demo_test_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    // A missing generator leaves -1 here, and SetUp then skips each test instead of failing it.
    status_ = fs::exists(kGenerator) ? run("'" + dir_.string() + "'") : -1;
  }
  static void TearDownTestSuite() {
    fs::remove_all(dir_);
    fs::remove_all(fs::path(dir_.string() + ".new"));
  }
  void SetUp() override {
    // This must come before the status check, because the status is also nonzero when the
    // generator isn't built.
    if (!fs::exists(kGenerator)) GTEST_SKIP() << "make_demo is not built: " << kGenerator;
    ASSERT_EQ(status_, 0) << "make_demo failed";
  }

  // Opens and parses the workbook anew on each call, so no test depends on data another one
  // loaded.
  static velk::StartupGameData startup_data() {
    Workbook workbook = Workbook::open(dir_ / "DATA.xlsx");
    return velk::read_startup_game_data(workbook);
  }

  static fs::path dir_;
  static int status_;
};

fs::path DemoInstallTest::dir_;
int DemoInstallTest::status_ = -1;

TEST_F(DemoInstallTest, WritesEveryPartOfTheInstallation) {
  for (const char* entry : {"DATA.xlsx", "preset.xlsx", "config.toml", "setting/styles.yaml",
                            "setting/creatures.yaml", "setting/account_other_bonus_attributes.yaml",
                            "image", "set_name", "ext_img", "使用说明"})
    EXPECT_TRUE(fs::exists(dir_ / entry)) << entry;
  EXPECT_EQ(run("--verify '" + dir_.string() + "'"), 0);
  // The failing case shows that --verify really looks at the folder and doesn't just return 0.
  EXPECT_NE(run("--verify '" + (dir_ / "nothing-here").string() + "'"), 0);
}

TEST_F(DemoInstallTest, ConfigFileKeepsEveryDefault) {
  auto outcome = velk::try_load_config((dir_ / "config.toml").string(), false);
  ASSERT_TRUE(outcome.ok) << outcome.message;
  EXPECT_EQ(velk::config()->ui.layout.equip_block_infos, velk::default_equip_block_infos());
  EXPECT_EQ(velk::config()->max_save_count, 61);
}

TEST_F(DemoInstallTest, EveryGridCodeHasNameAndBothPictures) {
  velk::StartupGameData data = startup_data();
  std::vector<std::string> codes, set_indexes;
  collect_codes(velk::default_equip_block_infos(), codes, set_indexes);
  // Guards the loop below, which would pass without checking anything if the layout gave no codes.
  ASSERT_GT(codes.size(), 300u);
  for (const auto& code : codes) {
    EXPECT_TRUE(data.equip_index_to_realname.count(code)) << code;
    EXPECT_TRUE(data.need_save_equip_indexes.count(code)) << code;
    EXPECT_TRUE(fs::exists(dir_ / "image" / (code + "n.png"))) << code;
    EXPECT_TRUE(fs::exists(dir_ / "image" / (code + "d.png"))) << code;
    // Codes ending in 1, such as 11281, need an animated picture besides the two still ones.
    if (code.back() == '1') {
      EXPECT_TRUE(fs::exists(dir_ / "image" / (code + "n.gif"))) << code;
    }
  }
  for (const auto& set_index : set_indexes) {
    EXPECT_TRUE(data.equip_index_to_realname.count(set_index)) << set_index;
    EXPECT_TRUE(fs::exists(dir_ / "set_name" / (set_index + ".png"))) << set_index;
    EXPECT_TRUE(fs::exists(dir_ / "set_name" / (set_index + "f.png"))) << set_index;
  }
  for (const char* code : {"11360", "22370", "33380", "1401", "1013"})
    EXPECT_TRUE(data.equip_index_to_realname.count(code)) << code;
}

TEST_F(DemoInstallTest, JobsAndWeaponsFollowTheGameData) {
  velk::StartupGameData data = startup_data();
  ASSERT_GE(data.jobs.size(), 9u);
  EXPECT_EQ(data.jobs.front(), "极诣·剑魂");  // header rows are skipped
  for (const char* buffer : {"(奶系)神思者", "(奶系)炽天使", "(奶系)冥月女神"})
    EXPECT_NE(std::find(data.jobs.begin(), data.jobs.end(), buffer), data.jobs.end()) << buffer;
  EXPECT_GE(data.weapon_names.size(), 36u);
  for (const auto& job : data.jobs) EXPECT_GE(velk::get_job_weapons(data, job).size(), 5u) << job;
  for (const auto& name : data.weapon_names) EXPECT_NE(name.find('-'), std::string::npos) << name;
  // Weapon codes such as 111001 have six characters, so this keeps them out of the set of pieces
  // to save.
  for (const auto& code : data.need_save_equip_indexes) EXPECT_NE(code.size(), 6u) << code;

  Workbook workbook = Workbook::open(dir_ / "DATA.xlsx");
  velk::CalcGameData calc = velk::read_calc_game_data(workbook);
  const auto& bless = calc.opt_buflvl.at("hol_b_stat").values;
  // Stops the test before the indexing below if the length is wrong; 41 values cover the indexes 0
  // to 40.
  ASSERT_EQ(bless.size(), 41u);
  EXPECT_EQ(bless[0], 0);
  EXPECT_TRUE(std::is_sorted(bless.begin(), bless.end()));
  EXPECT_GT(calc.opt_one.at("1013").at(0), 0);  // set bonuses carry numbers
  EXPECT_GT(calc.opt_one.at("11280").at(28), 0);  // dark-resistance piece
}

TEST_F(DemoInstallTest, SettingsLoadWithItemsForEverySave) {
  auto outcome = velk::read_settings(dir_);
  ASSERT_TRUE(outcome.ok) << outcome.message;
  const auto& settings = *outcome.settings;
  EXPECT_GE(velk::setting_names(settings, velk::setting_styles).size(), 2u);
  EXPECT_GE(velk::setting_names(settings, velk::setting_creatures).size(), 2u);
  Workbook save = Workbook::open(dir_ / "preset.xlsx");
  std::vector<std::string> items = {std::string(velk::all_accounts_item_name)};
  // Row 1301 holds the slot names. The all-accounts item comes first in the list, so items[1]
  // further down is slot 0.
  for (int slot = 0; slot < 4; ++slot) items.push_back(save.sheet("one").cell(1301, 2 + slot).to_text());
  for (const auto& name : items)
    EXPECT_TRUE(velk::get_setting(settings, velk::setting_account_other_bonus_attributes, name)) << name;
  auto main_item = velk::get_setting(settings, velk::setting_account_other_bonus_attributes, items[1]);
  ASSERT_TRUE(main_item);
  EXPECT_TRUE((*main_item)["deal_equip_fixup"].IsMap());
  // the stored title and pet of every slot are offered by the settings
  auto titles = velk::setting_names(settings, velk::setting_styles);
  auto pets = velk::setting_names(settings, velk::setting_creatures);
  // Covers all 61 slots, columns 2 to 62, and not only the four filled in by name above.
  for (int slot = 0; slot < 61; ++slot) {
    EXPECT_NE(std::find(titles.begin(), titles.end(), save.sheet("one").cell(1305, 2 + slot).to_text()), titles.end());
    EXPECT_NE(std::find(pets.begin(), pets.end(), save.sheet("one").cell(1306, 2 + slot).to_text()), pets.end());
  }
}

// Ticked codes of one save slot (column 2 + slot).
std::set<std::string> ticked(const velk::xlsx::Sheet& one, int slot) {
  std::set<std::string> codes;
  // Rows after 1300 hold other values of the slot and must not be read as ticks. Only a numeric 1
  // counts; a text "1" is ignored.
  for (int row = 1; row <= 1300; ++row) {
    const auto& tick = one.cell(row, 2 + slot);
    if (tick.is_number() && tick.number == 1) codes.insert(one.cell(row, 1).to_text());
  }
  return codes;
}

TEST_F(DemoInstallTest, SaveSlotsHoldTheDemoAccounts) {
  velk::StartupGameData data = startup_data();
  Workbook save = Workbook::open(dir_ / "preset.xlsx");
  const auto& one = save.sheet("one");
  const auto& custom = save.sheet("custom");

  auto main_account = ticked(one, 0);
  EXPECT_GE(main_account.size(), 50u);
  EXPECT_LE(main_account.size(), 70u);
  EXPECT_EQ(std::count_if(main_account.begin(), main_account.end(), [](auto& c) { return c.back() == '1'; }), 3);
  std::string weapons = one.cell(1302, 2).to_text();
  ASSERT_NE(weapons.find(','), std::string::npos);
  // Split at the first comma, so a third name would stay attached to the second and fail the
  // lookup.
  for (auto name : {weapons.substr(0, weapons.find(',')), weapons.substr(weapons.find(',') + 1)})
    EXPECT_TRUE(data.weapon_name_to_index.count(name)) << name;

  auto second = ticked(one, 1);
  EXPECT_EQ(one.cell(1311, 2).to_text(), one.cell(1301, 3).to_text());  // slot 0 borrows from slot 1
  // Slot 1 must own a piece that slot 0 lacks, or borrowing from it would add nothing.
  EXPECT_TRUE(std::any_of(second.begin(), second.end(), [&](auto& c) { return !main_account.count(c); }));

  EXPECT_EQ(one.cell(1303, 4).to_text(), "(奶系)神思者");
  EXPECT_GE(ticked(one, 2).size(), 30u);
  // Slot 3 ticks as many codes as there are pieces to save, and slot 4 ticks none, which gives a
  // full and an empty account.
  EXPECT_EQ(ticked(one, 3).size(), data.need_save_equip_indexes.size());
  EXPECT_TRUE(ticked(one, 4).empty());

  // Column 5 of the custom sheet repeats the first four slot names in rows 1 to 4, and the row
  // after them must be blank.
  for (int slot = 0; slot < 4; ++slot)
    EXPECT_EQ(custom.cell(slot + 1, 5).to_text(), one.cell(1301, 2 + slot).to_text()) << slot;
  EXPECT_TRUE(custom.cell(5, 5).is_empty());
  // Column 62 is slot 60; the names count from 1, hence 61.
  EXPECT_EQ(one.cell(1301, 62).to_text(), "存档61");
  EXPECT_EQ(one.cell(1313, 1).to_text(), "是否默认将普雷传说装备加入备选池");
  // std::stoi throws on blank or non-numeric text, so each of these cells must at least begin with
  // an integer.
  for (int row = 14; row <= 19; ++row) EXPECT_NO_THROW(std::stoi(custom.cell(row, 2).to_text())) << row;
  for (int row = 1; row <= 6; ++row) EXPECT_NO_THROW(std::stoi(custom.cell(row, 8).to_text())) << row;
}

}  // namespace
