/*
 * Builds small rankings by hand, exports them to a workbook in a temporary directory and reads the
 * cells back. The entry builders supply the records, the fixture turns them into a request, and
 * the request carries the function that makes one row of cells from one entry. Other tests follow
 * the export through a failure and through its background thread, with a hook standing in for the
 * message box, and the last one calls the row and JSON functions directly.
 */
#include "export.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fmt/format.h>

#include <fstream>

#include "const.h"
#include "xlsx.h"

namespace velk {
namespace {

namespace fs = std::filesystem;
using CodeList = std::vector<std::string>;

// Five codes have 01 as their third and fourth digits, three have 02 and three 03, which yields
// the set counts 5, 3 and 3 in the summary cell. The stored order differs from the column order:
// 21020 is second here but lands in the sixth equipment column, and 33030 is third but lands in
// the last.
const CodeList kCombination = {"11010", "21020", "33030", "12010", "13010", "14010",
                               "15010", "22020", "23020", "31030", "32030"};

// Each piece is named after its own code, so a cell read back shows which code was put there.
EquipNameMap name_map() {
  EquipNameMap names = {{"111001", "武器-光剑"}, {"101", "套装一"}, {"102", "套装二"}, {"103", "套装三"},
                        {"21240", "切装手镯"}, {"11150", "工作服上衣"}, {"14030", "百变腰带"}};
  for (const std::string& code : kCombination) names[code] = "件" + code;
  return names;
}

// The weapon goes in front of the 11 pieces. Of the four overview texts, the last lands in column
// 3 and the first three in columns 21 to 23, so their order matters.
ResultEntry buf_entry(double score, CodeList switched = {}) {
  ResultEntry entry;
  entry.score = score;
  entry.tie_breaker = 0.5;
  entry.record.equips = {"111001"};
  entry.record.equips.insert(entry.record.equips.end(), kCombination.begin(), kCombination.end());
  entry.record.overview_texts = {"1300(1000)/ 671(516)\n图内=2700(20级) 站街面板 = 2176", "2275 [2663(25级)]",
                                 "527  (25级)", "21985/18576/25000"};
  entry.record.overview_values = {3575, 671};
  entry.record.baibianguai = "14030";
  entry.record.not_owned_equips = {"11150"};
  entry.record.huanzhuang_equips = std::move(switched);
  return entry;
}

// The two marked values sit at the ends of the block of stat columns: index 0 shows up in column
// 19 and index 31 in column 50. A shift by one would put a zero under either heading.
ResultEntry deal_entry(double score) {
  ResultEntry entry;
  entry.score = score;
  entry.record.equips = buf_entry(0).record.equips;
  entry.record.base_array.assign(deal_entry_count, 0.0);
  entry.record.base_array[0] = 123.5;
  entry.record.base_array[31] = 7;
  entry.record.baibianguai = "14030";
  return entry;
}

class ExportTest : public ::testing::Test {
 protected:
  // The tests of one run share this directory name, so TearDown has to remove it with its contents
  // for the next test to start empty.
  void SetUp() override {
    dir_ = fs::temp_directory_path() / fmt::format("velk_export_{}", ::testing::UnitTest::GetInstance()->random_seed());
    fs::create_directories(dir_);
    path_ = dir_ / "排行结果.xlsx";
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Gives every buffer sheet the same entries, with scores falling by 1 from 12345.6. Only the
  // first entry has a switched piece, so rows with and without one can be compared.
  ExportRequest buf_request(int ranks) const {
    ExportRequest request;
    request.col_names = buf_col_names();
    request.job_name = "(奶系)炽天使";
    request.cool = "X(纯伤害)";
    request.equip_index_to_realname = name_map();
    request.custom_buf_data = {3, 2, 150, 100};
    request.extract_rank_cols_func = extract_buf_rank_cols;
    for (const std::string& sheet : buf_export_sheet_names()) {
      ExportRanking ranking{sheet, {}};
      for (int i = 0; i < ranks; ++i) ranking.entries.push_back(buf_entry(12345.6 - i, i == 0 ? CodeList{"21240"} : CodeList{}));
      request.rankings.push_back(std::move(ranking));
    }
    return request;
  }

  fs::path dir_;
  fs::path path_;
};

TEST_F(ExportTest, BufferSheetsReadBack) {
  write_export_workbook(buf_request(37), path_);
  xlsx::Workbook book = xlsx::Workbook::open(path_);
  EXPECT_EQ(book.sheet_names(), buf_export_sheet_names());
  for (const std::string& name : buf_export_sheet_names()) {
    const xlsx::Sheet& sheet = book.sheet(name);
    // 37 entries plus the heading row.
    EXPECT_EQ(sheet.max_row(), 38);
    EXPECT_EQ(sheet.max_column(), 27);
  }
  const xlsx::Sheet& bless = book.sheet("祝福排行");
  for (int c = 1; c <= 27; ++c) EXPECT_EQ(bless.cell(1, c).to_text(), buf_col_names()[c - 1]);
  ASSERT_EQ(buf_col_names().size(), 27u);
  EXPECT_EQ(bless.cell(2, 1), xlsx::CellValue::of_number(1));
  EXPECT_EQ(bless.cell(2, 2), xlsx::CellValue::of_number(1234));  // 12345.6 / 10, rounded down
  EXPECT_EQ(bless.cell(2, 3).to_text(), "21985/18576/25000");
  EXPECT_EQ(bless.cell(2, 4).to_text(), "(奶系)炽天使");
  EXPECT_EQ(bless.cell(2, 5).to_text(), "武器-光剑 | 套装一-5 | 套装二-3 | 套装三-3 | (之后为祝福切装) | 切装手镯");
  EXPECT_EQ(bless.cell(2, 6).to_text(), "武器-光剑");
  EXPECT_EQ(bless.cell(2, 7).to_text(), "件11010");   // 上衣
  EXPECT_EQ(bless.cell(2, 12).to_text(), "件21020");  // 手镯, display order
  EXPECT_EQ(bless.cell(2, 17).to_text(), "件33030");  // 耳环
  EXPECT_EQ(bless.cell(2, 18).to_text(), "切装手镯");
  EXPECT_EQ(bless.cell(3, 18).to_text(), "");
  EXPECT_EQ(bless.cell(2, 19).to_text(), "百变腰带");
  EXPECT_EQ(bless.cell(2, 20).to_text(), "工作服上衣");
  EXPECT_EQ(bless.cell(2, 21).to_text(), "1300(1000)/ 671(516)\n图内=2700(20级) 站街面板 = 2176");
  EXPECT_EQ(bless.cell(2, 22).to_text(), "2275 [2663(25级)]");
  EXPECT_EQ(bless.cell(2, 23).to_text(), "527  (25级)");
  // Columns 24 to 27 take the four custom buffer numbers; the first and the last are checked.
  EXPECT_EQ(bless.cell(2, 24), xlsx::CellValue::of_number(3));
  EXPECT_EQ(bless.cell(2, 27), xlsx::CellValue::of_number(100));
  EXPECT_EQ(bless.cell(38, 1), xlsx::CellValue::of_number(37));
  // The panel ranking keeps its score as stored.
  EXPECT_EQ(book.sheet("太阳适用面板排行").cell(2, 2), xlsx::CellValue::of_number(12345.6));
}

TEST_F(ExportTest, DealSheetReadsBack) {
  ExportRequest request;
  request.ele_skill = 20;
  request.col_names = deal_col_names();
  request.job_name = "剑魂";
  request.cool = "O(打开)";
  request.equip_index_to_realname = name_map();
  request.extract_rank_cols_func = extract_deal_rank_cols;
  request.rankings = {{"伤害排行", {deal_entry(1.2345), deal_entry(1.1)}}};
  write_export_workbook(request, path_);

  xlsx::Workbook book = xlsx::Workbook::open(path_);
  EXPECT_EQ(book.sheet_names(), deal_export_sheet_names());
  const xlsx::Sheet& sheet = book.sheet("伤害排行");
  // Stops the test on a wrong count, because the loop below indexes the headings up to 52.
  ASSERT_EQ(deal_col_names().size(), 53u);
  EXPECT_EQ(sheet.max_row(), 3);
  EXPECT_EQ(sheet.max_column(), 53);
  for (int c = 1; c <= 53; ++c) EXPECT_EQ(sheet.cell(1, c).to_text(), deal_col_names()[c - 1]);
  EXPECT_EQ(sheet.cell(1, 19).to_text(), "力智");
  EXPECT_EQ(sheet.cell(1, 50).to_text(), "暴击时，增加X%的伤害（爆伤）");
  // 1.2345 x 100 = 123.45 is cut to a whole percentage.
  EXPECT_EQ(sheet.cell(2, 2).to_text(), "123%");
  EXPECT_EQ(sheet.cell(2, 4).to_text(), "武器-光剑 | 套装一-5 | 套装二-3 | 套装三-3");
  EXPECT_EQ(sheet.cell(2, 17).to_text(), "百变腰带");
  EXPECT_EQ(sheet.cell(2, 19), xlsx::CellValue::of_number(123.5));
  EXPECT_EQ(sheet.cell(2, 50), xlsx::CellValue::of_number(7));
  EXPECT_EQ(sheet.cell(2, 51).to_text(), "O(打开)");
  EXPECT_EQ(sheet.cell(2, 52), xlsx::CellValue::of_number(20));
  // 100 x (1.05 / 1.14 - 1) = -7.894...
  EXPECT_EQ(sheet.cell(2, 53).to_text(), "-7.9%");
  EXPECT_EQ(sheet.cell(3, 2).to_text(), "110%");
}

TEST_F(ExportTest, FailureLeavesTheEarlierFileAndShowsNoBox) {
  { std::ofstream(path_) << "earlier"; }
  ExportRequest request = buf_request(3);
  // The bad code sits in the second entry of the third ranking, so the failure comes after other
  // rows could already be handled. The export must report it by returning false, not by throwing,
  // and leave the file at the target path as it was.
  request.rankings[2].entries[1].record.huanzhuang_equips = {"99999"};  // no display name
  std::vector<std::string> shown;
  // The hook holds a reference to a local vector and stays set beyond this test, so it has to be
  // replaced before the vector goes away.
  set_export_info_hook([&](const std::string& title, const std::string&) { shown.push_back(title); });
  ExportResultAsExcelConfig settings;
  settings.enable = true;
  settings.export_file_name = path_.string();
  EXPECT_FALSE(run_export(request, settings));
  std::ifstream in(path_);
  std::string content;
  in >> content;
  EXPECT_EQ(content, "earlier");
  EXPECT_TRUE(shown.empty());
  EXPECT_EQ(fs::directory_iterator(dir_)->path(), path_);  // no temporary left
  set_export_info_hook({});
}

TEST_F(ExportTest, ExportThreadWritesAndShowsTheBox) {
  std::vector<std::string> shown;
  set_export_info_hook([&](const std::string& title, const std::string& text) { shown.push_back(title + "|" + text); });
  ExportResultAsExcelConfig settings;
  settings.export_file_name = path_.string();
  // A switched-off export hands back a future without a state; calling get on it would be an
  // error, hence the check of valid first.
  EXPECT_FALSE(export_result(buf_request(2), settings).valid());  // switched off
  EXPECT_FALSE(fs::exists(path_));

  settings.enable = true;
  std::future<bool> done = export_result(buf_request(2), settings);
  ASSERT_TRUE(done.valid());
  // get waits for the export to finish, so the file and the recorded messages may only be looked
  // at after it.
  EXPECT_TRUE(done.get());
  EXPECT_TRUE(fs::exists(path_));
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], "排行结果已导出|前1000排行数据已导出到当前目录下的" + path_.string() + "，可打开进行查看");
  set_export_info_hook({});
}

TEST(ExportRows, ColumnMismatchAndJson) {
  ResultEntry entry = buf_entry(100);
  // One overview text too few, like one base value too few below, leaves a row that no longer
  // matches the headings; both row functions throw then.
  entry.record.overview_texts.pop_back();
  EXPECT_THROW(extract_buf_rank_cols(0, "", "", name_map(), {}, "祝福排行", 0, entry), std::runtime_error);
  ResultEntry deal = deal_entry(1);
  deal.record.base_array.pop_back();
  EXPECT_THROW(extract_deal_rank_cols(0, "", "", name_map(), {}, "伤害排行", 0, deal), std::runtime_error);

  // The JSON keeps the stored equipment order, appends the overview numbers to the texts in one
  // list, and escapes the line break while leaving the Chinese characters as they are.
  const ResultEntry json_entry = buf_entry(2.5, {"21240"});
  EXPECT_EQ(buf_entry_json(json_entry),
            "{\"score\": 2.5, \"equips\": [\"111001\", \"11010\", \"21020\", \"33030\", \"12010\", \"13010\", "
            "\"14010\", \"15010\", \"22020\", \"23020\", \"31030\", \"32030\"], \"overview\": "
            "[\"1300(1000)/ 671(516)\\n图内=2700(20级) 站街面板 = 2176\", \"2275 [2663(25级)]\", "
            "\"527  (25级)\", \"21985/18576/25000\", 3575, 671], \"baibianguai\": \"14030\", "
            "\"not_owned\": [\"11150\"], \"huanzhuang\": [\"21240\"]}");
}

}  // namespace
}  // namespace velk
