/*
 * Writes workbooks through the streaming writer and reads them back with the package's reader to
 * check values, sheet order and refusals. Each test runs once per storage mode. The target file
 * appears or changes at save(), so the tests look at the folder before and after that call.
 */
#include "xlsx_new.h"

#include <gtest/gtest.h>

namespace velk::xlsx {
namespace {

namespace fs = std::filesystem;

class NewWorkbookTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    // one folder per case: ctest runs the cases side by side
    const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // Parameterised test names end in a slash and an index, which would create a nested folder, so
    // that part is cut off and replaced by the mode.
    dir_ = fs::path(VELK_BINARY_DIR) / "xlsx_new_test" / (name.substr(0, name.find('/')) +
                                                          (GetParam() ? "_constant_memory" : "_shared_strings"));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  fs::path dir_;
};

// Both storage modes of the writer (shared-string table, inline strings) read back.
TEST_P(NewWorkbookTest, WrittenValuesReadBack) {
  fs::path path = dir_ / "排行结果.xlsx";
  {
    NewWorkbook workbook(path, {.constant_memory = GetParam()});
    NewSheet ranking = workbook.add_sheet("伤害排行");
    ranking.write_text(1, 1, "排行");
    ranking.write_number(1, 2, 0.25);
    // The last argument is the stored result, 0.25 * 4 = 1, and that is what the reader returns
    // for C1 below.
    ranking.write_formula(1, 3, "=B1*4", 1);
    ranking.write_boolean(1, 4, true);
    // Digits given as text must stay text, not turn into a number.
    ranking.write_value(3, 2, CellValue::of_text("11360"));
    ranking.write_value(3, 3, CellValue{});
    // Column 30 is AD: 26 single letters, then AA to AD.
    workbook.add_sheet("second").write_number(2, 30, 7);
    EXPECT_FALSE(fs::exists(path)) << "nothing appears before save()";
    workbook.save();
  }
  // Exactly one entry in the folder means the workbook alone is there.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator{}), 1) << "no temporary left";

  Workbook workbook = Workbook::open(path);
  EXPECT_EQ(workbook.sheet_names(), (std::vector<std::string>{"伤害排行", "second"}));
  const Sheet& ranking = workbook.sheet("伤害排行");
  EXPECT_EQ(ranking.cell("A1"), CellValue::of_text("排行"));
  EXPECT_EQ(ranking.cell("B1"), CellValue::of_number(0.25));
  EXPECT_EQ(ranking.cell("C1"), CellValue::of_number(1));
  EXPECT_EQ(ranking.cell("D1"), CellValue::of_boolean(true));
  EXPECT_EQ(ranking.cell("B3"), CellValue::of_text("11360"));
  EXPECT_EQ(ranking.max_row(), 3);
  EXPECT_EQ(workbook.sheet("second").cell("AD2"), CellValue::of_number(7));
  EXPECT_EQ(workbook.sheet("second").max_column(), 30);
}

TEST_P(NewWorkbookTest, ReplacesAnExistingFileOnlyOnSave) {
  fs::path path = dir_ / "out.xlsx";
  {
    NewWorkbook first(path, {.constant_memory = GetParam()});
    first.add_sheet("a").write_number(1, 1, 1);
    first.save();
  }
  {
    // Leaves scope without save(), so the file from the first block must survive.
    NewWorkbook abandoned(path, {.constant_memory = GetParam()});
    abandoned.add_sheet("b");
  }
  EXPECT_TRUE(Workbook::open(path).has_sheet("a")) << "a workbook dropped without save() changes nothing";
  {
    NewWorkbook second(path, {.constant_memory = GetParam()});
    second.add_sheet("b").write_number(1, 1, 2);
    second.save();
    // A workbook can be saved once; a second call throws.
    EXPECT_THROW(second.save(), XlsxError);
  }
  Workbook reopened = Workbook::open(path);
  EXPECT_EQ(reopened.sheet_names(), std::vector<std::string>{"b"});
}

// Sheet names must be unique and free of slashes, and rows and columns count from 1. Column 16385
// is one past the format's limit of 16384. Error values can be read but not written.
TEST_P(NewWorkbookTest, InvalidInputIsRefused) {
  NewWorkbook workbook(dir_ / "bad.xlsx", {.constant_memory = GetParam()});
  NewSheet sheet = workbook.add_sheet("s");
  EXPECT_THROW(workbook.add_sheet("s"), XlsxError);
  EXPECT_THROW(workbook.add_sheet("a/b"), XlsxError);
  EXPECT_THROW(sheet.write_number(0, 1, 1), XlsxError);
  EXPECT_THROW(sheet.write_number(1, 16385, 1), XlsxError);
  EXPECT_THROW(sheet.write_value(1, 1, CellValue::of_error("#N/A")), XlsxError);
}

// Runs each test with false, then true, for constant_memory.
INSTANTIATE_TEST_SUITE_P(Modes, NewWorkbookTest, ::testing::Bool());

}  // namespace
}  // namespace velk::xlsx
