#include "quennet/settings_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace velk::quennet {
namespace {

namespace fs = std::filesystem;

class SettingsFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("quennet_settings_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
            "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    path_ = dir_ / "account_other_bonus_attributes.yaml";
  }
  void TearDown() override { fs::remove_all(dir_); }
  void write(const fs::path& path, const std::string& text) { std::ofstream(path) << text; }
  std::string read(const fs::path& path) {
    std::stringstream text;
    text << std::ifstream(path).rdbuf();
    return text.str();
  }

  fs::path dir_;
  fs::path path_;
};

TEST_F(SettingsFileTest, ReadsItemsAndTellsMissingFromInvalid) {
  write(path_, "# 说明\n- names: [所有账号共用]\n- names: [甲, 乙]\n  entries:\n");
  const auto read = readyaml(path_);
  ASSERT_EQ(read.status, ReadResult::Status::ok);
  EXPECT_EQ(find_names(read.items), (std::vector<std::string>{"所有账号共用", "甲"}));

  write(path_, "# only a remark\n");
  EXPECT_EQ(readyaml(path_).status, ReadResult::Status::ok);
  EXPECT_TRUE(readyaml(path_).items.empty());

  write(path_, "- names: [a\n");
  EXPECT_EQ(readyaml(path_).status, ReadResult::Status::invalid);
  write(path_, "names: [a]\n");
  EXPECT_EQ(readyaml(path_).status, ReadResult::Status::invalid);
  EXPECT_EQ(readyaml(dir_ / "absent.yaml").status, ReadResult::Status::missing);
}

TEST_F(SettingsFileTest, NameLookUps) {
  write(path_,
        "- names: [甲, 共]\n- names: [乙]\n- names: [甲]\n- names: [丙, 共]\n- entries: []\n");
  const auto items = readyaml(path_).items;
  EXPECT_EQ(find_names(items), (std::vector<std::string>{"甲", "乙", "甲", "丙", ""}));
  EXPECT_EQ(find_index(items, "甲"), 2u);
  EXPECT_EQ(find_index(items, "共"), std::nullopt);
  EXPECT_EQ(find_last_named(items, "共"), 3u);
  EXPECT_EQ(find_last_named(items, "丁"), std::nullopt);
}

TEST_F(SettingsFileTest, WritesSortedBlockYamlWithTextsKeptAsStrings) {
  write(path_,
        "- names: ['123', 所有账号共用]\n"
        "  zeta: keep\n"
        "  deal_equip_fixup:\n"
        "    21150: [{index_deal_extra_dark_resistance: 5}]\n"
        "    '11150': [{1: '2*3'}]\n");
  auto items = readyaml(path_).items;
  items[0]["gui_config"] = gui_config_node({std::int64_t{2}, std::string("12"), std::string(""),
                                            std::string("甲"), std::string("yes")});
  items[0]["entries"] = entries_node({{"strength_and_intelligence", 44}});
  const std::string text = format_items(items);

  // Keys sorted, nothing escaped, numeric-looking texts quoted, numbers plain.
  const auto at = [&](const char* part) { return text.find(part); };
  EXPECT_LT(at("deal_equip_fixup"), at("entries"));
  EXPECT_LT(at("entries"), at("gui_config"));
  EXPECT_LT(at("gui_config"), at("names"));
  EXPECT_LT(at("names"), at("zeta"));
  EXPECT_LT(at("11150"), at("21150"));
  EXPECT_NE(at("所有账号共用"), std::string::npos);
  EXPECT_NE(at("- '12'"), std::string::npos) << text;
  EXPECT_NE(at("- ''"), std::string::npos) << text;
  EXPECT_NE(at("- 'yes'"), std::string::npos) << text;
  EXPECT_NE(at("- 2\n"), std::string::npos) << text;
  EXPECT_NE(at("- '123'"), std::string::npos) << text;
  EXPECT_NE(at("strength_and_intelligence: 44"), std::string::npos) << text;
  EXPECT_EQ(at("{"), std::string::npos) << "block style only:\n" << text;
  EXPECT_EQ(at("\\u"), std::string::npos);

  // Reading it back gives the same values with the same kinds.
  ASSERT_TRUE(writeyaml(path_, items));
  const auto again = readyaml(path_).items;
  ASSERT_EQ(again.size(), 1u);
  const auto gui = gui_config_of(again[0]);
  ASSERT_TRUE(gui.has_value());
  const std::vector<std::optional<GuiValue>> expected{
      GuiValue{std::int64_t{2}}, GuiValue{std::string("12")}, GuiValue{std::string("")},
      GuiValue{std::string("甲")}, GuiValue{std::string("yes")}};
  EXPECT_EQ(*gui, expected);
  EXPECT_EQ(item_names(again[0]), (std::vector<std::string>{"123", "所有账号共用"}));
  EXPECT_EQ(again[0]["zeta"].as<std::string>(), "keep");
  EXPECT_EQ(again[0]["deal_equip_fixup"]["11150"][0]["1"].as<std::string>(), "2*3");
}

TEST_F(SettingsFileTest, BackupIsMadeOnceBeforeTheFirstWrite) {
  const std::string original = "- names: [甲]\n";
  write(path_, original);
  auto items = readyaml(path_).items;
  items[0]["entries"] = entries_node({{"extra_dark_resistance", 1}});
  ASSERT_TRUE(writeyaml(path_, items));
  EXPECT_EQ(read(backup_path(path_)), original);

  items[0]["entries"] = entries_node({{"extra_dark_resistance", 2}});
  ASSERT_TRUE(writeyaml(path_, items));
  EXPECT_EQ(read(backup_path(path_)), original);
  EXPECT_NE(read(path_).find("extra_dark_resistance: 2"), std::string::npos);
}

TEST_F(SettingsFileTest, FailedWriteLeavesTheFileUntouched) {
  const std::string original = "- names: [甲]\n";
  write(path_, original);
  write(backup_path(path_), original);
  auto items = readyaml(path_).items;
  items[0]["entries"] = entries_node({{"extra_dark_resistance", 1}});

  // The temporary file cannot be made where a directory of its name stands.
  fs::create_directories(dir_ / "account_other_bonus_attributes.yaml.tmp" / "blocker");
  EXPECT_FALSE(writeyaml(path_, items));
  EXPECT_EQ(read(path_), original);
  fs::remove_all(dir_ / "account_other_bonus_attributes.yaml.tmp");

  // Without a backup and without a file to copy, nothing is written either.
  fs::remove(backup_path(path_));
  fs::remove(path_);
  EXPECT_FALSE(writeyaml(path_, items));
  EXPECT_FALSE(fs::exists(path_));
}

TEST(ReadsAsNonString, Yaml11Scalars) {
  for (const char* text : {"12", "-3", "+4", "0x1F", "017", "1_000", "1.5", ".5", "1e3", "1.0e+3",
                           "1:30", ".inf", ".NaN", "yes", "No", "on", "OFF", "true", "~", "null",
                           ""}) {
    EXPECT_TRUE(reads_as_non_string(text)) << text;
  }
  for (const char* text : {"甲", "12a", "a12", "1 2", "--1", "yesno", "十二"}) {
    EXPECT_FALSE(reads_as_non_string(text)) << text;
  }
}

}  // namespace
}  // namespace velk::quennet
