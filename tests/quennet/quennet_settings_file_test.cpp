/*
 * Checks the storage layer under the editor: reading the YAML list of items, looking items up by
 * name, formatting them, and replacing the file with backups. The usual path is write a text,
 * readyaml it, change nodes in memory, writeyaml them and compare what is then on disk. Failures
 * come back as a status or a failure text, which the tests inspect beside the files left in the
 * folder.
 */
#include "quennet/settings_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "alias_bomb.h"

namespace velk::quennet {
namespace {

namespace fs = std::filesystem;

// Gives each test its own folder, named after the test, so backups and leftovers of one test
// cannot reach another.
class SettingsFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("quennet_settings_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
            "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A run that was killed never reached TearDown, so its folder may still be there.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    path_ = dir_ / "account_other_bonus_attributes.yaml";
  }
  void TearDown() override { fs::remove_all(dir_); }
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // next call reads it.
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
  // An item may have several names, of which find_names gives the first, and an entries key
  // without a value is accepted.
  write(path_, "# 说明\n- names: [所有账号共用]\n- names: [甲, 乙]\n  entries:\n");
  const auto read = readyaml(path_);
  ASSERT_EQ(read.status, ReadResult::Status::ok);
  EXPECT_EQ(find_names(read.items), (std::vector<std::string>{"所有账号共用", "甲"}));

  // A file without any item is valid and empty, unlike an absent one.
  write(path_, "# only a remark\n");
  EXPECT_EQ(readyaml(path_).status, ReadResult::Status::ok);
  EXPECT_TRUE(readyaml(path_).items.empty());

  write(path_, "- names: [a\n");
  EXPECT_EQ(readyaml(path_).status, ReadResult::Status::invalid);
  // The top level has to be a list; a single map is refused although it is well-formed YAML.
  write(path_, "names: [a]\n");
  EXPECT_EQ(readyaml(path_).status, ReadResult::Status::invalid);
  write(path_, alias_bomb(4));
  EXPECT_EQ(readyaml(path_).status, ReadResult::Status::invalid);
  // The refusal has to state the number 100000 in its text, which the window passes on to the
  // user.
  EXPECT_NE(readyaml(path_).error.find("100000"), std::string::npos);
  // Kept apart from invalid because the window shows a different message for each.
  EXPECT_EQ(readyaml(dir_ / "absent.yaml").status, ReadResult::Status::missing);
}

TEST_F(SettingsFileTest, NameLookUps) {
  write(path_,
        "- names: [甲, 共]\n- names: [乙]\n- names: [甲]\n- names: [丙, 共]\n- entries: []\n");
  const auto items = readyaml(path_).items;
  // An item without names gives an empty string, so positions in this list stay equal to item
  // indexes.
  EXPECT_EQ(find_names(items), (std::vector<std::string>{"甲", "乙", "甲", "丙", ""}));
  // 甲 is the first name of items 0 and 2, and the later one wins.
  EXPECT_EQ(find_index(items, "甲"), 2u);
  // find_index compares first names only; 共 stands second in both of its items. find_last_named
  // looks at every name and so finds item 3.
  EXPECT_EQ(find_index(items, "共"), std::nullopt);
  EXPECT_EQ(find_last_named(items, "共"), 3u);
  EXPECT_EQ(find_last_named(items, "丁"), std::nullopt);
}

TEST_F(SettingsFileTest, RemovingAnItemKeepsTheOthersAsTheyWere) {
  write(path_, "- names: [甲]\n- names: [乙]\n- names: [丙]\n- names: [丁]\n");
  const auto items = readyaml(path_).items;
  EXPECT_EQ(find_names(without_item(items, 1)), (std::vector<std::string>{"甲", "丙", "丁"}));
  // yaml-cpp nodes are handles, and assigning one over another changes what its copies see.
  // Erasing from a plain copy of the vector shifts nodes by assignment and could alter the
  // caller's list, so the source is checked as well.
  EXPECT_EQ(find_names(items), (std::vector<std::string>{"甲", "乙", "丙", "丁"}));
}

TEST_F(SettingsFileTest, WritesSortedBlockYamlWithTextsKeptAsStrings) {
  write(path_,
        "- names: ['123', 所有账号共用]\n"
        "  zeta: keep\n"
        "  deal_equip_fixup:\n"
        "    21150: [{index_deal_extra_dark_resistance: 5}]\n"
        "    '11150': [{1: '2*3'}]\n");
  auto items = readyaml(path_).items;
  // Mixes a number with texts that YAML would read as a number, a null or a boolean if they were
  // left unquoted.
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
  // One key is a plain number and the other a quoted text, in reverse order in the input, yet they
  // sort together.
  EXPECT_LT(at("11150"), at("21150"));
  EXPECT_NE(at("所有账号共用"), std::string::npos);
  EXPECT_NE(at("- '12'"), std::string::npos) << text;
  EXPECT_NE(at("- ''"), std::string::npos) << text;
  EXPECT_NE(at("- 'yes'"), std::string::npos) << text;
  EXPECT_NE(at("- 2\n"), std::string::npos) << text;
  EXPECT_NE(at("- '123'"), std::string::npos) << text;
  EXPECT_NE(at("strength_and_intelligence: 44"), std::string::npos) << text;
  // The input has flow maps in deal_equip_fixup, so their style must not carry over into the
  // output.
  EXPECT_EQ(at("{"), std::string::npos) << "block style only:\n" << text;
  EXPECT_EQ(at("\\u"), std::string::npos);

  // Reading it back gives the same values with the same kinds.
  ASSERT_FALSE(writeyaml(path_, items).failure);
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
  // The inner key was the number 1 and is found again as text, and the expression 2*3 is kept
  // unevaluated.
  EXPECT_EQ(again[0]["deal_equip_fixup"]["11150"][0]["1"].as<std::string>(), "2*3");
}

TEST_F(SettingsFileTest, BackupsKeepTheOriginalAndTheVersionBeforeTheLatestWrite) {
  const std::string original = "- names: [甲]\n";
  write(path_, original);
  auto items = readyaml(path_).items;
  items[0]["entries"] = entries_node({{"extra_dark_resistance", 1}});
  const WriteResult first = writeyaml(path_, items);
  ASSERT_FALSE(first.failure) << *first.failure;
  EXPECT_EQ(first.text, read(path_));
  // The first write makes both copies from the same original. Later writes leave the backup alone
  // and move only the previous version forward.
  EXPECT_EQ(read(backup_path(path_)), original);
  EXPECT_EQ(read(previous_version_path(path_)), original);

  items[0]["entries"] = entries_node({{"extra_dark_resistance", 2}});
  ASSERT_FALSE(writeyaml(path_, items).failure);
  EXPECT_EQ(read(backup_path(path_)), original);
  EXPECT_EQ(read(previous_version_path(path_)), first.text);
  EXPECT_NE(read(path_).find("extra_dark_resistance: 2"), std::string::npos);

  // Writing what the file already holds keeps the version before it.
  ASSERT_FALSE(writeyaml(path_, items).failure);
  // Were the previous version renewed here, it would equal the current file and the last real
  // change could not be undone.
  EXPECT_EQ(read(previous_version_path(path_)), first.text);
}

TEST_F(SettingsFileTest, FailedWriteLeavesTheFileAndTheFolderAsTheyWere) {
  const std::string original = "- names: [甲]\n";
  write(path_, original);
  auto items = readyaml(path_).items;
  items[0]["entries"] = entries_node({{"extra_dark_resistance", 1}});
  ASSERT_FALSE(writeyaml(path_, items).failure);  // backups made
  const std::string saved = read(path_);
  // Differs from the saved value, so there is something new to write. The shift is done in 64 bits
  // because 1 << 40 does not fit an int.
  items[0]["entries"] = entries_node({{"extra_dark_resistance", std::int64_t{1} << 40}});

  // A full disk, as a file size limit: every write beyond 8 bytes fails.
  rlimit limit{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit), 0);
  // By default SIGXFSZ ends the process; ignored, it lets the write return EFBIG.
  const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = limit;
  // Only the soft limit drops, so an ordinary user can raise it again.
  small.rlim_cur = 8;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const WriteResult full = writeyaml(path_, items);
  // Restored before any check: a failed ASSERT returns at once and would leave the limit on for
  // later tests.
  setrlimit(RLIMIT_FSIZE, &limit);
  std::signal(SIGXFSZ, old_handler);

  ASSERT_TRUE(full.failure);
  EXPECT_NE(full.failure->find(strerror(EFBIG)), std::string::npos) << *full.failure;
  EXPECT_EQ(read(path_), saved);
  // The previous version must not move forward when the write fails, or it would equal the current
  // file.
  EXPECT_EQ(read(previous_version_path(path_)), original);
  // Listing the folder shows that no half-written temporary file stays behind.
  std::set<std::string> left;
  for (const auto& entry : fs::directory_iterator(dir_)) left.insert(entry.path().filename().string());
  EXPECT_EQ(left, (std::set<std::string>{path_.filename().string(),
                                         backup_path(path_).filename().string(),
                                         previous_version_path(path_).filename().string()}));

  // Without a file to copy nothing is written either.
  fs::remove(path_);
  EXPECT_TRUE(writeyaml(path_, items).failure);
  EXPECT_FALSE(fs::exists(path_));
}

TEST_F(SettingsFileTest, LinkPlantedAtAPredictableTemporaryNameIsNotFollowed) {
  write(path_, "- names: [甲]\n");
  const fs::path victim = dir_ / "victim";
  write(victim, "untouched");
  fs::path planted = path_;
  planted += ".tmp";
  // Writing to this name would go through the link into victim, and renaming the link over the
  // settings file would turn that file into a link. Both outcomes are checked below.
  fs::create_symlink(victim, planted);
  auto items = readyaml(path_).items;
  items[0]["entries"] = entries_node({{"extra_dark_resistance", 1}});
  ASSERT_FALSE(writeyaml(path_, items).failure);
  EXPECT_EQ(read(victim), "untouched");
  EXPECT_FALSE(fs::is_symlink(path_));
  EXPECT_NE(read(path_).find("extra_dark_resistance: 1"), std::string::npos);
}

TEST(ReadsAsNonString, Yaml11Scalars) {
  // YAML 1.1 reads more as non-text than later YAML: yes and on are booleans, 1:30 is a base-60
  // number, 1_000 has a digit separator, and an empty scalar is null.
  for (const char* text : {"12", "-3", "+4", "0x1F", "017", "1_000", "1.5", ".5", "1e3", "1.0e+3",
                           "1:30", ".inf", ".NaN", "yes", "No", "on", "OFF", "true", "~", "null",
                           ""}) {
    EXPECT_TRUE(reads_as_non_string(text)) << text;
  }
  // Near misses: a digit, sign or keyword within a text does not make the whole of it a number or
  // boolean.
  for (const char* text : {"甲", "12a", "a12", "1 2", "--1", "yesno", "十二"}) {
    EXPECT_FALSE(reads_as_non_string(text)) << text;
  }
}

}  // namespace
}  // namespace velk::quennet
