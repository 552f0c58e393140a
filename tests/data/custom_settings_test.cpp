/*
 * Runs saves and opens of the custom settings against two small xlsx workbooks built for the test,
 * then checks the results by reading the files back. The fixture writes a game data workbook and a
 * save workbook, reads the code-to-row map out of the former and hands both paths plus a pointer
 * to that map to the save. Message boxes are collected as strings, so a test can check the wording
 * and the number of boxes. The tests cover the cells written, the package parts left alone,
 * reading by a Python library, the element table, rollback on failure and opening with a missing
 * file or sheet.
 */
#include "custom_settings.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <fstream>
#include <map>
#include <sstream>

#include "common.h"
#include "game_data.h"
#include "log_capture.h"
#include "save_fixture.h"
#include "xlsx.h"
#include "xlsx_new.h"

namespace velk {
namespace {

namespace fs = std::filesystem;
using test::num;
using test::txt;
using xlsx::column_index;

// Order matters: codes get rows from 2 upward, so 12150 lands in row 2 and 13150 in row 3, the
// rows that write_game_data gives a special Z and Y.
const std::vector<std::string> kElementCodes = {"12150", "13150", "14150", "15150", "11570", "12570",
                                                "13570", "14570", "11530", "12530", "13530", "14530"};
// These follow the twelve element codes, from row 14 (14140) to row 34 (23170). A code the save
// looks up must have a row, or the save fails with "no row for code".
const std::vector<std::string> kOtherCodes = {"14140", "15140", "11130", "11131", "12130", "13130", "14130",
                                              "15130", "1131",  "1132",  "1133",  "11060", "12060", "13060",
                                              "14060", "15060", "1063",  "21170", "21171", "22170", "23170"};

// Binary mode keeps the bytes exactly as stored, so comparing two results detects a change of a
// single byte. A file that cannot be opened gives an empty string, not an error.
std::string read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// DATA.xlsx: sheet "one" with a header row and one row per code (Z = 8 on the
// first element row, a text Z on the second), sheet "set" with Z = 8 in row 3,
// and sheets the save never touches ("lvl" with a formula, "buf", "buflvl").
void write_game_data(const fs::path& path) {
  xlsx::NewWorkbook book(path);
  // "one" and "set" must be added first: OnlyTheEditedSheetPartsChange expects them as sheet1.xml
  // and sheet2.xml.
  xlsx::NewSheet one = book.add_sheet("one");
  one.write_text(1, 1, "编号");
  int row = 2;
  for (const auto* codes : {&kElementCodes, &kOtherCodes}) {
    for (const std::string& code : *codes) {
      one.write_text(row, 1, code);
      one.write_text(row, 2, "装备" + code);
      // Columns C to AY start at 1, so an expected 0 in column L can only come from the save
      // writing it.
      for (int c = 3; c <= 51; ++c) one.write_number(row, c, 1);
      ++row;
    }
  }
  // These cells replace the 1s of the loop above and so have to come after it. The 99 differs from
  // both the filler 1 and the computed 4, which shows that the row with a text Z was skipped.
  one.write_number(2, column_index("Z"), 8);
  one.write_text(3, column_index("Z"), "八");
  one.write_number(3, column_index("Y"), 99);
  xlsx::NewSheet set = book.add_sheet("set");
  set.write_text(3, 1, "101");
  set.write_number(3, column_index("Z"), 8);
  xlsx::NewSheet lvl = book.add_sheet("lvl");
  lvl.write_text(1, 1, "职业");
  lvl.write_text(2, 1, "剑魂");
  lvl.write_text(2, 2, "短剑");
  lvl.write_formula(2, 3, "=1+1", 2);
  xlsx::NewSheet buf = book.add_sheet("buf");
  buf.write_text(1, 1, "11060");
  for (int c = 3; c <= 30; ++c) buf.write_number(1, c, 2);
  xlsx::NewSheet buflvl = book.add_sheet("buflvl");
  buflvl.write_text(1, 1, "技能");
  buflvl.write_number(1, 2, 5);
  book.save();
}

// A set that saves without error, in field order. Entry 1 is the 50 percent used for Y, and entry
// 5 must stay a whole number because that field is parsed as an int.
CustomValues valid_values() {
  return {"光", "50", "10", "11", "英雄↑", "13", "1", "2", "3", "4", "5", "6", "7",
          "100", "200", "3", "2", "1", "0", "10", "20", "30", "40", "50", "5"};
}

class CustomSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = test::test_directory();
    data_path_ = dir_ / "DATA.xlsx";
    write_game_data(data_path_);
    // The second list fills the sheet "custom": B1, B2 and E5. The save has no field for E5, so
    // its text has to survive.
    save_path_ = test::write_save_workbook(dir_, {{1, 1, txt("编号")}},
                                           {{1, 2, txt("火")}, {2, 2, num(100)}, {5, 5, txt("存档5")}});
    xlsx::Workbook data = xlsx::Workbook::open(data_path_);
    rows_ = read_startup_game_data(data).equip_index_to_row_index;
    // The target keeps a pointer to rows_, so a test that edits the map changes what the next save
    // sees.
    target_ = {data_path_, save_path_, &rows_};
  }

  // Flattens each box to "E|title|text" or "I|title|text". boxes_ grows across calls, so a test
  // that counts boxes after several saves must clear it first.
  bool save(const CustomValues& values) {
    return save_custom_settings(target_, values, [this](bool error, const std::string& title, const std::string& text) {
      boxes_.push_back((error ? "E|" : "I|") + title + "|" + text);
    });
  }
  // Pass a workbook opened after the save. A code that is not in rows_ throws from at().
  double one_cell(xlsx::Workbook& data, const std::string& code, std::string_view column) {
    return data.sheet("one").cell(rows_.at(code), column_index(column)).number;
  }

  fs::path dir_, data_path_, save_path_;
  std::unordered_map<std::string, int> rows_;
  CustomSaveTarget target_;
  std::vector<std::string> boxes_;
};

TEST_F(CustomSettingsTest, SaveWritesEveryNamedCellOfBothWorkbooks) {
  testing::LogCapture log;
  ASSERT_TRUE(save(valid_values()));
  EXPECT_EQ(boxes_, std::vector<std::string>{"I|通知|保存完成"});
  EXPECT_NE(log.text().find("save_custom(光, 50, 10, 11, 英雄↑, 13, 1, 2, 3, 4, 5, 6, 7, 100, 200, 3, 2, 1, 0, "
                            "10, 20, 30, 40, 50, 5) success"),
            std::string::npos)
      << log.text();

  xlsx::Workbook data = xlsx::Workbook::open(data_path_);
  for (const std::string& code : kElementCodes) {
    // For the element 光 the two codes 15150 and 11530 get 24, 13570 gets 12 and the other nine are
    // reset from 1 to 0.
    const double expected = code == "15150" || code == "11530" ? 24 : code == "13570" ? 12 : 0;
    EXPECT_EQ(one_cell(data, code, "L"), expected) << code;
  }
  // Y = Z x 50 / 100 in both sheets; a row with a text Z keeps its Y.
  EXPECT_EQ(one_cell(data, "12150", "Y"), 4);
  EXPECT_EQ(one_cell(data, "13150", "Y"), 99);
  EXPECT_EQ(data.sheet("set").cell(3, column_index("Y")).number, 4);
  // Entries 2 and 3 (10, 11) go to 14140 and 15140, and entries 6 to 12 (1 to 7) to the rest. Two
  // of them fill two rows each: 1 goes to 11130 and 11131, 7 to 1132 and 1133.
  const std::map<std::string, double> percents = {{"14140", 10}, {"15140", 11}, {"11130", 1}, {"11131", 1},
                                                  {"12130", 2},  {"13130", 3},  {"14130", 4}, {"15130", 5},
                                                  {"1131", 6},   {"1132", 7},   {"1133", 7}};
  for (const auto& [code, value] : percents) EXPECT_EQ(one_cell(data, code, "O"), value) << code;
  // "英雄↑" is not "传说↓": the second column of values.
  EXPECT_EQ(one_cell(data, "11060", "J"), 35);
  EXPECT_EQ(one_cell(data, "14060", "L"), 72);
  EXPECT_EQ(one_cell(data, "1063", "G"), 41);
  // One element has to spell out std::pair, since the type of the list is deduced from it.
  for (const auto& [code, column] : {std::pair{"21170", "N"}, {"21171", "N"}, {"22170", "K"}, {"23170", "E"}}) {
    EXPECT_EQ(one_cell(data, code, column), 17) << code;
  }

  xlsx::Workbook save = xlsx::Workbook::open(save_path_);
  const xlsx::Sheet& custom = save.sheet("custom");
  // The cell type counts as well as the value: B2 and B11 must be numbers, while B13, H1, H6 and
  // B19 hold their digits as text.
  EXPECT_EQ(custom.cell("B1"), txt("光"));
  EXPECT_EQ(custom.cell("B2"), num(50));
  EXPECT_EQ(custom.cell("B11"), num(7));
  EXPECT_EQ(custom.cell("B12"), txt("英雄↑"));
  EXPECT_EQ(custom.cell("B13"), txt("13"));
  EXPECT_EQ(custom.cell("H1"), txt("100"));
  EXPECT_EQ(custom.cell("H6"), txt("200"));
  EXPECT_EQ(custom.cell("B19"), txt("5"));
  EXPECT_EQ(custom.cell("E5"), txt("存档5"));
  EXPECT_EQ(read_custom_values(save_path_), valid_values());

  // The core reads the saved game data: Y is entry 20 of the vector.
  const CalcGameData calc = read_calc_game_data(data);
  // The entry cannot be found by subtracting a fixed number from the column: L is column 12 and
  // entry 9, Y is column 25 and entry 20.
  EXPECT_EQ(calc.opt_one.at("12150").at(20), 4);
  EXPECT_EQ(calc.opt_one.at("15150").at(9), 24);  // L is entry 9
  // Saving must not move a code to another row, or the map read at startup would point at wrong
  // rows on the next save.
  EXPECT_EQ(read_startup_game_data(data).equip_index_to_row_index, rows_);
}

TEST_F(CustomSettingsTest, OnlyTheEditedSheetPartsChange) {
  const xlsx::Package data_before = xlsx::Package::read(data_path_);
  const xlsx::Package save_before = xlsx::Package::read(save_path_);
  ASSERT_TRUE(save(valid_values()));
  // Returns the parts that vanished or differ in content, in package order. An equal part count
  // together with no vanished part means that none was added.
  auto changed_parts = [](const xlsx::Package& before, const fs::path& path) {
    const xlsx::Package after = xlsx::Package::read(path);
    std::vector<std::string> changed;
    EXPECT_EQ(after.parts().size(), before.parts().size());
    for (const xlsx::PackagePart& part : before.parts()) {
      if (!after.has_part(part.name) || after.part(part.name) != part.data) changed.push_back(part.name);
    }
    return changed;
  };
  // "one" and "set" are the first two sheets; "lvl" with its formula stays.
  EXPECT_EQ(changed_parts(data_before, data_path_),
            (std::vector<std::string>{"xl/worksheets/sheet1.xml", "xl/worksheets/sheet2.xml"}));
  // The fixture writes "custom" first.
  EXPECT_EQ(changed_parts(save_before, save_path_), std::vector<std::string>{"xl/worksheets/sheet1.xml"});
}

// Another spreadsheet library (openpyxl) opens both saved workbooks and reads the
// changed cells and the kept formula.
TEST_F(CustomSettingsTest, SavedWorkbooksOpenInAnotherSpreadsheetLibrary) {
  if (std::system("/usr/bin/python3 -c 'import openpyxl' 2>/dev/null") != 0) GTEST_SKIP() << "python3-openpyxl is missing";
  ASSERT_TRUE(save(valid_values()));
  const int row = rows_.at("15150");
  const fs::path script = dir_ / "read_back.py";
  // The temporary stream is destroyed at the end of the statement, which flushes and closes the
  // script before Python runs it. openpyxl returns the formula text by default, hence "=1+1" and
  // not 2.
  std::ofstream(script) << "import sys, openpyxl\n"
                           "data = openpyxl.load_workbook(sys.argv[1])\n"
                           "save = openpyxl.load_workbook(sys.argv[2])\n"
                           "print(data['one'].cell(" << row << ", 12).value, data['lvl']['C2'].value,\n"
                           "      save['custom']['B1'].value, save['custom']['B2'].value)\n";
  const fs::path out = dir_ / "read_back.txt";
  // The quotes keep paths with spaces in one piece. std::system returns only a status, so the
  // output goes through a file.
  const std::string command = "/usr/bin/python3 '" + script.string() + "' '" + data_path_.string() + "' '" +
                              save_path_.string() + "' > '" + out.string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::ostringstream text;
  text << std::ifstream(out).rdbuf();
  EXPECT_EQ(text.str(), "24 =1+1 光 50\n");
}

TEST_F(CustomSettingsTest, ElementTableAndExperienceGrade) {
  const std::map<std::string, std::map<std::string, double>> cases = {
      {"火", {{"13150", 24}, {"12570", 12}, {"12530", 24}}},
      {"冰", {{"14150", 24}, {"11570", 12}, {"14530", 24}}},
      {"暗", {{"12150", 24}, {"14570", 12}, {"13530", 24}}},
      {"雷电", {}},
  };
  // The passes save into the same files, so each must also clear the values of the one before. 雷电
  // sorts last and has no codes, so it has to set the 24s and the 12 left by 火 back to 0.
  for (const auto& [element, nonzero] : cases) {
    CustomValues values = valid_values();
    values[cf_element] = element;
    values[cf_experience] = "传说↓";
    ASSERT_TRUE(save(values)) << element;
    xlsx::Workbook data = xlsx::Workbook::open(data_path_);
    for (const std::string& code : kElementCodes) {
      const auto it = nonzero.find(code);
      EXPECT_EQ(one_cell(data, code, "L"), it == nonzero.end() ? 0 : it->second) << element << " " << code;
    }
    // The first column of values: 68 and 40 here, against 72 and 41 for "英雄↑".
    EXPECT_EQ(one_cell(data, "14060", "L"), 68);
    EXPECT_EQ(one_cell(data, "1063", "G"), 40);
    xlsx::Workbook save = xlsx::Workbook::open(save_path_);
    EXPECT_EQ(save.sheet("custom").cell("B1"), txt(element));
  }
}

TEST_F(CustomSettingsTest, FailuresLeaveBothWorkbooksUnchanged) {
  const std::string data_bytes = read_bytes(data_path_);
  const std::string save_bytes = read_bytes(save_path_);
  auto expect_unchanged = [&](const std::string& what) {
    EXPECT_EQ(read_bytes(data_path_), data_bytes) << what;
    EXPECT_EQ(read_bytes(save_path_), save_bytes) << what;
    // The count includes just the two workbooks, so this test must not create files of its own in
    // dir_.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 2) << what;  // no temporaries
  };
  struct Case {
    int field;
    std::string text;
    std::string message;
  };
  // Each message is matched as a substring of the box text. "13.5" would pass as a float but not
  // as an int.
  const std::vector<Case> cases = {
      {cf_cooldown, "abc", "could not convert string to float: 'abc'"},
      {cf_cooldown, "", "could not convert"},
      {7, "5%", "could not convert"},
      {cf_huanghu, "13.5", "invalid literal for int()"},
  };
  for (const Case& c : cases) {
    boxes_.clear();
    CustomValues values = valid_values();
    values[c.field] = c.text;
    EXPECT_FALSE(save(values)) << c.text;
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_TRUE(boxes_[0].starts_with("E|错误|保存统一自定义出现错误，err=")) << boxes_[0];
    EXPECT_NE(boxes_[0].find(c.message), std::string::npos) << boxes_[0];
    expect_unchanged(c.text);
  }

  // A code without a row in the game data.
  const auto all_rows = rows_;
  rows_.erase("1133");
  EXPECT_FALSE(save(valid_values()));
  EXPECT_NE(boxes_.back().find("no row for code 1133"), std::string::npos);
  expect_unchanged("row");
  rows_ = all_rows;

  // The game data refuses its rename after the save workbook was replaced:
  // the save workbook is put back.
  fs::permissions(data_path_, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  EXPECT_FALSE(save(valid_values()));
  EXPECT_NE(boxes_.back().find("read-only"), std::string::npos) << boxes_.back();
  // The add option returns the owner's write bit and keeps the read bits; the default would
  // replace the whole mode.
  fs::permissions(data_path_, fs::perms::owner_write, fs::perm_options::add);
  expect_unchanged("read-only game data");
}

TEST_F(CustomSettingsTest, OpeningNeedsTheSaveWorkbookAndItsSheet) {
  std::vector<std::string> boxes;
  auto box = [&](bool error, const std::string& title, const std::string& text) {
    boxes.push_back((error ? "E|" : "I|") + title + "|" + text);
  };
  const std::optional<CustomValues> values = open_custom_settings(save_path_, box);
  ASSERT_TRUE(values.has_value());
  // The number 100 in B2 comes back as the string "100", and a blank cell as an empty string.
  EXPECT_EQ((*values)[cf_element], "火");
  EXPECT_EQ((*values)[cf_cooldown], "100");
  EXPECT_EQ((*values)[2], "");

  EXPECT_FALSE(open_custom_settings(dir_ / "missing.xlsx", box));
  xlsx::NewWorkbook no_custom(dir_ / "no_custom.xlsx");
  // The workbook is readable but lacks "custom", so this failure differs from the missing file
  // above.
  no_custom.add_sheet("one");
  no_custom.save();
  EXPECT_FALSE(open_custom_settings(dir_ / "no_custom.xlsx", box));
  // One box per failure; the successful open must show none.
  ASSERT_EQ(boxes.size(), 2u);
  for (const std::string& text : boxes) EXPECT_TRUE(text.starts_with("E|错误|打开统一自定义出现错误")) << text;

  // The field table and the count have to change together when a field is added.
  EXPECT_EQ(custom_fields().size(), static_cast<std::size_t>(custom_field_count));
}

}  // namespace
}  // namespace velk
