/*
 * Writes small YAML settings files into a directory per test, loads them from there and checks the
 * outcome: the looked-up items on success, or the exact user-facing message with exit status 0 on
 * failure. The helpers feed one another: a directory is filled with valid defaults, one file is
 * swapped for the text under test, and the read returns an outcome that holds either a map or a
 * message. Reading alone changes nothing global; a map becomes visible to look-ups without a map
 * argument once it is published. The last tests go through the process-level loader, which also
 * logs, publishes and can end the process.
 */
#include "setting.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "limited_child.h"
#include "log_capture.h"

namespace velk {
namespace {

namespace fs = std::filesystem;

// 称号B stands in two items with different values, 100 and 1, so a look-up shows which item it took.
// The last item has no entries at all, which must load as well. The comment on the first line
// counts towards the byte offset used by the truncation test.
constexpr const char* kStyles = R"(# titles
- names: [称号A, 称号B]
  entries:
    - strength_and_intelligence: 100
    - extra_percent_crit_damage: "5*20"
- names: [称号B]
  entries:
    - strength_and_intelligence: 1
- names: [无称号]
)";

// One item with one name: the concurrency test relies on this count of 1 to tell this map from one
// with two creatures.
constexpr const char* kCreatures = R"(- names: [宠物A]
  entries:
    - creature_increase_owner_attack_power: 10
)";

// Covers the accepted spellings in one file: a null entries key, a numeric and a quoted equipment
// key, and an index given either by name or as a plain number, with a negative value.
constexpr const char* kAccount = R"(- names: [所有账号共用]
  entries:
- names: [召唤]
  gui_config: [0, '', 1]
  deal_equip_fixup:
    11150:
      - index_deal_extra_percent_crit_damage: 5
    '12150':
      - 3: -2
  huanzhuang_slot_fixup:
    11:
      - index_buf_bless_lv30: 1
)";

// A directory laid out like the working directory, with "setting/" files.
class SettingDirectory {
 public:
  // Clears whatever an earlier run or an earlier object of the same name left behind. Two objects
  // with one name share one directory, so constructing the second wipes the files of the first.
  // Nothing is deleted on destruction, and the files stay on disk after the test.
  explicit SettingDirectory(const std::string& name)
      : root_(fs::path(VELK_BINARY_DIR) / "setting_test" / name) {
    fs::remove_all(root_);
    fs::create_directories(root_ / "setting");
  }
  // The stream is a temporary, so it is flushed and closed before this returns and a read may
  // follow at once. Binary mode keeps byte order marks, invalid bytes and line ends as given. An
  // existing file is replaced whole.
  void write(const std::string& file_name, const std::string& content) const {
    std::ofstream(root_ / "setting" / file_name, std::ios::binary) << content;
  }
  // These names match the three files that read_settings loads from a root, so a test that changes
  // one file starts from a set that loads.
  void write_defaults() const {
    write("styles.yaml", kStyles);
    write("creatures.yaml", kCreatures);
    write("account_other_bonus_attributes.yaml", kAccount);
  }
  const fs::path& root() const { return root_; }

 private:
  fs::path root_;
};

// Must be called while a test is running, since GoogleTest has no current test info outside one.
std::string test_name() { return ::testing::UnitTest::GetInstance()->current_test_info()->name(); }

// Loads the three files with `file_name` replaced by `content`.
SettingsLoadOutcome load_with(const std::string& file_name, const std::string& content) {
  // Uses the directory of the running test, so every call starts from a clean default set, and a
  // SettingDirectory the test already holds under the same name sees its files replaced too.
  SettingDirectory directory(test_name());
  directory.write_defaults();
  directory.write(file_name, content);
  return read_settings(directory.root());
}

// Check message of an account file holding one item with `item_body`.
std::string check_message_for(const std::string& item_body) {
  // The item header is supplied here, so item_body must be indented by two spaces to belong to the
  // same item. The expectations below are non-fatal: a load that wrongly succeeds is reported and
  // its message is still returned.
  const auto outcome = load_with("account_other_bonus_attributes.yaml", "- names: [召唤]\n" + item_body);
  EXPECT_FALSE(outcome.ok);
  EXPECT_EQ(outcome.exit_status, 0);
  return outcome.message;
}

TEST(SettingLoad, ReadsTheThreeFilesInOrderAndLooksItemsUp) {
  SettingDirectory directory(test_name());
  directory.write_defaults();
  const auto outcome = read_settings(directory.root());
  ASSERT_TRUE(outcome.ok) << outcome.message;
  EXPECT_EQ(outcome.message, "");
  const SettingMap& settings = *outcome.settings;
  // Fatal on purpose: the indexing that follows would run past the end of a shorter map.
  ASSERT_EQ(settings.size(), 3u);
  EXPECT_EQ(settings[0].name, "styles");
  EXPECT_EQ(settings[1].name, "creatures");
  EXPECT_EQ(settings[2].name, "account_other_bonus_attributes");

  // Two items share a name: the earlier one wins and the name is listed twice.
  const auto style = get_setting(settings, "styles", "称号B");
  ASSERT_TRUE(style);
  // The value 100 comes from the first item named 称号B; the second would give 1. Text is quoted and
  // the number is not in this rendering.
  EXPECT_EQ(format_setting_node((*style)["entries"][0]), "{'strength_and_intelligence': 100}");
  EXPECT_EQ(setting_names(settings, "styles"),
            (std::vector<std::string>{"称号A", "称号B", "称号B", "无称号"}));
  EXPECT_FALSE(get_setting(settings, "styles", "称号"));  // exact equality only
  EXPECT_FALSE(get_setting(settings, "creatures", "称号A"));
  // An unknown setting name gives an empty result, just like an unknown item name.
  EXPECT_FALSE(get_setting(settings, "no_such_setting", "称号A"));
}

TEST(SettingLoad, PublishedSettingsReplaceTheOldOnesWhole) {
  SettingDirectory directory(test_name());
  directory.write_defaults();
  // Reading and publishing are separate steps. styles() and creatures() below take no map because
  // they read the published one.
  publish_settings(read_settings(directory.root()).settings);
  // Held across the next publish to show that replacing the settings leaves this map alive and
  // unchanged.
  const auto before = all_settings();
  EXPECT_EQ(styles(), (std::vector<std::string>{"称号A", "称号B", "称号B", "无称号"}));
  EXPECT_EQ(creatures(), (std::vector<std::string>{"宠物A"}));

  // Just this file changes on disk; creatures.yaml is read again as it was, so its item must still
  // be found in the new map.
  directory.write("styles.yaml", "- names: [新称号]\n");
  publish_settings(read_settings(directory.root()).settings);
  EXPECT_EQ(styles(), (std::vector<std::string>{"新称号"}));
  EXPECT_TRUE(get_setting("creatures", "宠物A"));
  // A reader that took the old map keeps a complete old map.
  EXPECT_EQ(setting_names(*before, "styles").size(), 4u);
  // Compares the handles, not the contents: publishing has put a different map in place.
  EXPECT_NE(all_settings(), before);
}

// The two maps are built so that a mixture is visible: the first has 4 style names and 1 creature
// name, the second has 2 of both. Seeing exactly one of the counts equal to 2 means that styles
// and creatures came from different maps.
TEST(SettingLoad, ConcurrentReadersSeeOneWholeMap) {
  SettingDirectory directory(test_name());
  directory.write_defaults();
  const auto first = read_settings(directory.root()).settings;
  directory.write("styles.yaml", "- names: [甲]\n- names: [乙]\n");
  directory.write("creatures.yaml", "- names: [甲]\n- names: [乙]\n");
  const auto second = read_settings(directory.root()).settings;
  // A map must be published before the reader starts, so that its first snapshot is already one of
  // the two under test.
  publish_settings(first);

  std::atomic<bool> mixed = false;
  std::thread reader([&] {
    for (int i = 0; i < 2000; ++i) {
      // Both counts must come from one snapshot. Asking for the published map twice could straddle
      // a publish and report a mixture although each map was whole.
      const auto snapshot = all_settings();
      const bool new_styles = setting_names(*snapshot, "styles").size() == 2;
      const bool new_creatures = setting_names(*snapshot, "creatures").size() == 2;
      if (new_styles != new_creatures) mixed = true;
    }
  });
  // Alternates the maps while the reader runs, starting with the second at i = 0 and ending with
  // the first at i = 1999.
  for (int i = 0; i < 2000; ++i) publish_settings(i % 2 ? first : second);
  // The join must come before the check, because the thread writes to a local captured by
  // reference and its result is final only when it has ended.
  reader.join();
  EXPECT_FALSE(mixed);
}

TEST(SettingLoad, FilesWithoutItems) {
  // Four ways to hold no items: an empty file, comments alone, a byte order mark before a comment,
  // and an explicit null. Each loads as a setting with no names instead of failing.
  for (const std::string content : {"", "# only a comment\n# and another\n", "\xEF\xBB\xBF# bom\n", "~\n"}) {
    const auto outcome = load_with("styles.yaml", content);
    ASSERT_TRUE(outcome.ok) << outcome.message;
    EXPECT_FALSE(get_setting(*outcome.settings, "styles", "称号A"));
    EXPECT_TRUE(setting_names(*outcome.settings, "styles").empty());
  }
}

TEST(SettingLoad, ByteOrderMarkIsSkipped) {
  // The mark is wrapped in a std::string so that + joins text instead of adding two pointers.
  const auto outcome = load_with("creatures.yaml", std::string("\xEF\xBB\xBF") + kCreatures);
  ASSERT_TRUE(outcome.ok) << outcome.message;
  EXPECT_TRUE(get_setting(*outcome.settings, "creatures", "宠物A"));
}

TEST(SettingLoad, QuotedAndUnquotedKeysNameTheSamePiece) {
  const auto outcome = load_with("account_other_bonus_attributes.yaml", kAccount);
  ASSERT_TRUE(outcome.ok) << outcome.message;
  const auto item = get_setting(*outcome.settings, "account_other_bonus_attributes", "召唤");
  ASSERT_TRUE(item);
  std::vector<std::string> keys;
  // Iteration follows the order in the file. The second key is quoted there, yet both come out as
  // bare digits, so code that matches on this text need not care how the user wrote the key.
  for (const auto& pair : (*item)["deal_equip_fixup"]) keys.push_back(setting_key_text(pair.first));
  EXPECT_EQ(keys, (std::vector<std::string>{"11150", "12150"}));
  EXPECT_EQ(setting_key_text(YAML::Load("11150")), setting_key_text(YAML::Load("'11150'")));
}

TEST(SettingLoad, FailureMessagesNameTheSettingAndEndWithStatusZero) {
  SettingDirectory directory(test_name());
  directory.write_defaults();
  // Styles is still valid, so reading gets past it and the failure names the second setting.
  fs::remove(directory.root() / "setting" / "creatures.yaml");
  auto outcome = read_settings(directory.root());
  EXPECT_FALSE(outcome.ok);
  EXPECT_EQ(outcome.exit_status, 0);
  EXPECT_FALSE(outcome.settings);
  // The path shown is relative to the root, which keeps the expected text independent of the build
  // directory.
  EXPECT_EQ(outcome.message,
            "没找到配置表=creatures，你是否直接在压缩包中打开了？\n错误信息：No such file or directory: "
            "'setting/creatures.yaml'\n");

  // A directory in place of the file exists but can't be read as one, which gives the format
  // message rather than the not-found one. Creatures is still missing here; styles is reported
  // because it is read first.
  fs::remove(directory.root() / "setting" / "styles.yaml");
  fs::create_directory(directory.root() / "setting" / "styles.yaml");
  outcome = read_settings(directory.root());
  EXPECT_EQ(outcome.exit_status, 0);
  EXPECT_EQ(outcome.message,
            "配置表=styles的格式有问题，具体问题请看下面的报错中的line $行数$ column $列数$来定位\n"
            "错误信息：Is a directory: 'setting/styles.yaml'\n");

  outcome = load_with("styles.yaml", "- names: [a]\n- names: [\xff\xfe]\n");
  EXPECT_EQ(outcome.exit_status, 0);
  EXPECT_EQ(outcome.message,
            "配置表=styles的编码格式有问题，应为utf-8，如果使用系统自带记事本的话，请下载vscode或notepad++"
            "等文本编辑器\n错误信息：invalid utf-8 byte 0xff in position 23 (line 2, column 11)\n");

  const std::string format_prefix =
      "配置表=account_other_bonus_attributes的格式有问题，具体问题请看下面的报错中的line $行数$ column "
      "$列数$来定位\n错误信息：";
  // The bracket is never closed, so the parser notices at the end of the input, which is the start
  // of a third line. The rest of the parser's wording is left open by comparing the prefix.
  outcome = load_with("account_other_bonus_attributes.yaml", "- names: [a]\n  entries: [\n");
  EXPECT_EQ(outcome.exit_status, 0);
  EXPECT_TRUE(outcome.message.starts_with(format_prefix + "error at line 3, column 1")) << outcome.message;
  EXPECT_TRUE(outcome.message.ends_with("\n"));

  // Without a space after the colon YAML reads one plain string, not a key with a value, so this
  // is valid YAML that fails the later check of the entries.
  outcome = load_with("styles.yaml", "- names: [a]\n- entries:\n  - strength_and_intelligence:100\n  names: [b]\n");
  EXPECT_EQ(outcome.exit_status, 0);
  EXPECT_TRUE(outcome.message.starts_with("配置表填写有误：\n特色词条应该是一个字典，不应该是str\n"))
      << outcome.message;
}

// Input that could exhaust the stack or confuse the parser has to come back as an ordinary outcome
// with a position in the message, however deep the nesting is.
TEST(SettingLoad, MalformedFilesEndInAMessageNotACrash) {
  const std::string format_prefix = "配置表=styles的格式有问题";
  // 28 bytes are the 9 of the comment line, 10 up to the bracket, 7 for 称号A and 2 for the comma
  // and space. The cut falls between whole characters, so the file stays valid UTF-8 and fails on
  // format, not on encoding.
  const std::string truncated = std::string(kStyles).substr(0, 28);  // cut inside a flow sequence
  std::string deep_flow(100000, '[');
  std::string deep_block;
  for (int i = 0; i < 100000; ++i) deep_block += "- ";
  deep_block += "x\n";
  std::string deep_indent;
  // Each line is indented one space more than the last, giving 3000 nested mappings. The spaces
  // grow with the square of the depth, about 4.5 MB here, so this depth is kept far below the
  // other two.
  for (int i = 0; i < 3000; ++i) deep_indent += std::string(i, ' ') + "a:\n";
  // The last three are an unclosed bracket, a second document in one file, and a tab used as
  // indentation.
  for (const std::string& content : {truncated, deep_flow, deep_block, deep_indent, std::string("a: [b\n"),
                                     std::string("- a\n---\n- b\n"), std::string("\t- x\n")}) {
    const auto outcome = load_with("styles.yaml", content);
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.exit_status, 0);
    // The printed text is cut to 300 bytes in case a failing message carries the huge input.
    EXPECT_TRUE(outcome.message.starts_with(format_prefix)) << outcome.message.substr(0, 300);
    EXPECT_NE(outcome.message.find("line "), std::string::npos);
    EXPECT_NE(outcome.message.find("column "), std::string::npos);
  }
}

// Aliases that expand beyond the bound end in the format message at once, in a
// small memory: nested ("billion laughs"), wide, and an alias of its own node.
TEST(SettingLoad, AliasesExpandingBeyondTheBoundAreRefused) {
  // Every level lists the one below ten times, so l9 stands for 10^10 scalars while the file
  // itself stays tiny. The bound has to stop the expansion, since the file size gives no warning.
  std::string laughs = "- names: [a]\n  l0: &l0 [lol, lol, lol, lol, lol, lol, lol, lol, lol, lol]\n";
  for (int level = 1; level <= 9; ++level) {
    laughs += fmt::format("  l{}: &l{} [", level, level);
    for (int i = 0; i < 10; ++i) laughs += fmt::format("{}*l{}", i == 0 ? "" : ", ", level - 1);
    laughs += "]\n";
  }
  // Only one level of aliases, but 101 uses of a row of 1000 scalars make 101,000, just over the
  // bound of 100,000.
  std::string wide = "- names: [a]\n  row: &row [";
  for (int i = 0; i < 1000; ++i) wide += (i == 0 ? "x" : ", x");
  wide += "]\n  rows: [";
  for (int i = 0; i < 101; ++i) wide += (i == 0 ? "*row" : ", *row");
  wide += "]\n";
  // The alias lies inside the node it names, so expanding it would never end.
  const std::string self = "- names: [a]\n  loop: &loop [1, *loop]\n";
  for (const std::string& content : {laughs, wide, self}) {
    // The checks are folded into one bool because that is the result the callback hands back. The
    // short-circuit order puts the cheap outcome flags before the text searches.
    EXPECT_TRUE(velk::testing::passes_within([&content] {
      const auto outcome = load_with("styles.yaml", content);
      return !outcome.ok && outcome.exit_status == 0 &&
             outcome.message.starts_with("配置表=styles的格式有问题") &&
             outcome.message.find("more than 100000 nodes with its aliases expanded") != std::string::npos &&
             outcome.message.find("error at line ") != std::string::npos;
    })) << content.substr(0, 200);
  }

  // Within the bound, aliases load as before.
  std::string shared = "- names: &n [a]\n  entries: &e\n    - strength_and_intelligence: 1\n";
  // Makes 301 items that share the same two nodes. Expanded they come to a few thousand nodes,
  // well below the bound, so repeated use of an alias is not refused in itself.
  for (int i = 0; i < 300; ++i) shared += "- names: *n\n  entries: *e\n";
  const auto outcome = load_with("styles.yaml", shared);
  ASSERT_TRUE(outcome.ok) << outcome.message;
}

TEST(SettingLoad, LargeFileLoads) {
  // A 5 MB quoted value and a 5 MB comment stand before the second item, so finding b proves that
  // reading went on past both.
  const std::string content = "- names: [a]\n  note: '" + std::string(5'000'000, 'x') + "'\n#" +
                              std::string(5'000'000, 'y') + "\n- names: [b]\n  entries:\n    - strength_and_intelligence: 1\n";
  const auto outcome = load_with("styles.yaml", content);
  ASSERT_TRUE(outcome.ok) << outcome.message;
  EXPECT_EQ(setting_names(*outcome.settings, "styles"), (std::vector<std::string>{"a", "b"}));
}

// Each case breaks one rule for an entry: it must be a dictionary, have exactly one key, use a
// known name, and hold a number or an arithmetic expression with a finite result.
TEST(SettingCheck, EntryMessages) {
  const std::string space_note = "\n注意：词条名与值之间要有空格空开，如A:B不合法，A: B和A:   B都是可以的";
  const std::string pairs_note =
      "\n- A: B # 这样是ok的\n- A1: B1\n  A2: B2 # 像这样词条有多个key value是不支持的，请按照其他词条的示例格式来填写";
  const std::string value_note = "\n注意只能是四则表达式或数字，请仔细检查配置表，确认是否将注释也加到双引号中了\n具体错误信息如下：\n";
  struct Case {
    const char* entries;
    std::string expected_start;
  };
  // The expected texts quote the entry as parsed, not as typed: yes is a boolean in this YAML
  // dialect and appears as True. 1e308*10 is valid arithmetic but exceeds the range of a double,
  // so it fails for its infinite result. An empty dictionary gets the same message as one with two
  // keys.
  const std::vector<Case> cases = {
      {"- strength_and_intelligence:100",
       "特色词条应该是一个字典，不应该是str\n有问题的词条为：'strength_and_intelligence:100'" + space_note},
      {"- [1, 2]", "特色词条应该是一个字典，不应该是list\n有问题的词条为：[1, 2]" + space_note},
      {"- 12", "特色词条应该是一个字典，不应该是int\n有问题的词条为：12" + space_note},
      {"- {strength_and_intelligence: 1, extra_percent_crit_damage: 2}",
       "特色词条字典只能有一个元素\n有问题的词条为：{'strength_and_intelligence': 1, 'extra_percent_crit_damage': 2}" +
           pairs_note},
      {"- {}", "特色词条字典只能有一个元素\n有问题的词条为：{}" + pairs_note},
      {"- strength_and_inteligence: 100",
       "词条名不合法，请确定词条【strength_and_inteligence】在配置文件开头列出的词条集合中\n有问题的词条为：{"
       "'strength_and_inteligence': 100}"},
      {"- strength_and_intelligence: '100 力智'",
       "词条的值有问题，请检查对应词条\n出错的词条与其值为：strength_and_intelligence: 100 力智" + value_note},
      {"- strength_and_intelligence: 1/0",
       "词条的值有问题，请检查对应词条\n出错的词条与其值为：strength_and_intelligence: 1/0" + value_note},
      {"- strength_and_intelligence: 1e308*10",
       "词条的值有问题，请检查对应词条\n出错的词条与其值为：strength_and_intelligence: 1e308*10" + value_note +
           "词条计算值最终结果应该为数字，而不是inf"},
      {"- strength_and_intelligence: yes",
       "词条的值有问题，请检查对应词条\n出错的词条与其值为：strength_and_intelligence: True" + value_note},
  };
  for (const Case& c : cases) {
    // The entry's dash ends up at the same indent as the entries key, which YAML allows for a list
    // under a key.
    const std::string message = check_message_for(std::string("  entries:\n  ") + c.entries + "\n");
    // Only the start is compared, so details appended after the expected text may vary.
    EXPECT_TRUE(message.starts_with("配置表填写有误：\n" + c.expected_start))
        << c.entries << "\n" << message;
  }
}

TEST(SettingCheck, ValidEntriesPass) {
  // The text begins with an empty line because of the raw string, which is harmless in YAML. The
  // second item shows that an empty list and an unknown key are accepted.
  const auto outcome = load_with("styles.yaml", R"(
- names: [a]
  entries:
    - strength_and_intelligence: 5*20
    - extra_percent_crit_damage: "-(1.5 + 2) / 2"
    - physical_and_mental_strength: 1.5e+2
    - extra_bless_skill: 0x10
- names: [b]
  entries: []
  unknown_key: {anything: [1, 2]}
)");
  ASSERT_TRUE(outcome.ok) << outcome.message;
  const auto item = get_setting(*outcome.settings, "styles", "a");
  EXPECT_EQ(evaluate_setting_value((*item)["entries"][0]["strength_and_intelligence"]), 100.0);
  // Brackets first, then the sign and the division: 1.5 + 2 = 3.5, negated and halved gives -1.75.
  EXPECT_EQ(evaluate_setting_value((*item)["entries"][1]["extra_percent_crit_damage"]), -1.75);
  EXPECT_EQ(evaluate_setting_value((*item)["entries"][2]["physical_and_mental_strength"]), 150.0);
  EXPECT_EQ(evaluate_setting_value((*item)["entries"][3]["extra_bless_skill"]), 16.0);
}

TEST(SettingCheck, FixupIndexesAreCheckedAgainstTheSectionLayout) {
  // Builds the whole message for a refused index. The entry is passed separately from the name
  // because a named key is quoted in it and a numeric key is not.
  const auto index_message = [](const char* section, const char* name, const char* entry) {
    return std::string("配置表填写有误：\n子配置项") + section + "中的某个词条名不合法，请确定词条【" + name +
           "】在velk_calc/const中列举的词条名称变量集合中，形如index_buf_xxx, index_deal_xxx\n有问题的词条为：" +
           entry;
  };
  struct Case {
    std::string section_body;
    std::string expected;  // empty: passes
  };
  // The same index can pass in one section and fail in another. The edges are tested from both
  // sides: an offset of 23 passes in deal_equip_fixup and 24 fails, while 27 passes in
  // huanzhuang_slot_fixup and 28 fails. Negative and fractional keys are refused, and a valid
  // index still has its value checked.
  const std::vector<Case> cases = {
      {"  deal_equip_fixup:\n    11150:\n      - index_deal_extra_dark_resistance: 1\n", ""},
      {"  buf_equip_fixup:\n    11150:\n      - index_deal_extra_dark_resistance: 1\n",
       index_message("buf_equip_fixup", "index_deal_extra_dark_resistance",
                     "{'index_deal_extra_dark_resistance': 1}")},
      {"  deal_equip_fixup:\n    11150:\n      - index_buf_bless_lv30: 1\n", ""},
      {"  deal_equip_fixup:\n    11150:\n      - index_buf_bless_lv30 + 23: 1\n", ""},
      {"  deal_equip_fixup:\n    11150:\n      - index_buf_bless_lv30 + 24: 1\n",
       index_message("deal_equip_fixup", "index_buf_bless_lv30 + 24", "{'index_buf_bless_lv30 + 24': 1}")},
      {"  deal_equip_fixup:\n    11150:\n      - -1: 1\n",
       index_message("deal_equip_fixup", "-1", "{-1: 1}")},
      {"  huanzhuang_slot_fixup:\n    11:\n      - 40: 1\n",
       index_message("huanzhuang_slot_fixup", "40", "{40: 1}")},
      {"  huanzhuang_slot_fixup:\n    11:\n      - 27: 1\n", ""},
      {"  huanzhuang_slot_fixup:\n    11:\n      - 28: 1\n",
       index_message("huanzhuang_slot_fixup", "28", "{28: 1}")},
      {"  deal_equip_fixup:\n    11150:\n      - 2.5: 1\n",
       index_message("deal_equip_fixup", "2.5", "{2.5: 1}")},
      {"  deal_equip_fixup:\n    11150:\n      - index_deal_nope: 1\n",
       index_message("deal_equip_fixup", "index_deal_nope", "{'index_deal_nope': 1}")},
      {"  deal_equip_fixup:\n    11150:\n      - 3: 1/0\n",
       "配置表填写有误：\n词条的值有问题，请检查对应词条\n出错的词条与其值为：3: 1/0"},
      {"  deal_equip_fixup:\n    11150:\n      - index_deal_extra_percent_crit_damage:5\n",
       "配置表填写有误：\n特色词条应该是一个字典，不应该是str\n有问题的词条为：'index_deal_extra_percent_crit_damage:5'"},
      // Null sections and keys are skipped.
      {"  deal_equip_fixup:\n  buf_equip_fixup:\n    11150:\n  entries:\n", ""},
  };
  for (const Case& c : cases) {
    const auto outcome = load_with("account_other_bonus_attributes.yaml", "- names: [召唤]\n" + c.section_body);
    // An empty expectation needs its own branch, because every message starts with the empty
    // string and the prefix test would pass on a failure.
    if (c.expected.empty()) {
      EXPECT_TRUE(outcome.ok) << c.section_body << outcome.message;
    } else {
      EXPECT_TRUE(outcome.message.starts_with(c.expected)) << c.section_body << "\n" << outcome.message;
    }
  }
}

TEST(SettingCheck, FixupsAreCheckedInEveryFileAndTheFirstFailureIsReported) {
  // Both parts of this item are wrong: the value oops and the index 99. The entry fault must be
  // the one reported, so entries are checked before fixups.
  const auto outcome = load_with("styles.yaml", R"(- names: [a]
  entries:
    - strength_and_intelligence: oops
  deal_equip_fixup:
    11150:
      - 99: 1
)");
  EXPECT_TRUE(outcome.message.starts_with("配置表填写有误：\n词条的值有问题")) << outcome.message;
  const auto fixup_only = load_with("creatures.yaml", "- names: [a]\n  buf_equip_fixup:\n    11150:\n      - 99: 1\n");
  EXPECT_TRUE(fixup_only.message.starts_with("配置表填写有误：\n子配置项buf_equip_fixup")) << fixup_only.message;

  // Shape faults found later in the order do not hide an earlier entry fault.
  struct Case {
    const char* file;
    std::string content;
    std::string expected_start;
  };
  // The third case has no names in item 1 and a bad entry in item 2, and the entry wins, so the
  // check for names must not stop the file early. In the last case the bad index under 11150 is
  // met before the wrong shape of 12150.
  const std::vector<Case> cases = {
      {"styles.yaml", "- entries: []\n", "配置表填写有误：\n配置表=styles的第1项缺少names"},
      {"styles.yaml", "- entries:\n    - strength_and_intelligence: oops\n",
       "配置表填写有误：\n词条的值有问题"},
      {"creatures.yaml", "- entries: []\n- names: [b]\n  entries:\n    - nope: 1\n",
       "配置表填写有误：\n词条名不合法"},
      {"styles.yaml", "- names: [a]\n  entries:\n    - nope: 1\n  deal_equip_fixup: [1]\n",
       "配置表填写有误：\n词条名不合法"},
      {"styles.yaml", "- names: [a]\n  entries:\n    - nope: 1\n  buf_equip_fixup:\n    11150: 3\n",
       "配置表填写有误：\n词条名不合法"},
      {"styles.yaml", "- names: [a]\n  deal_equip_fixup:\n    11150:\n      - 99: 1\n    12150: 3\n",
       "配置表填写有误：\n子配置项deal_equip_fixup"},
  };
  for (const Case& c : cases) {
    const auto result = load_with(c.file, c.content);
    EXPECT_TRUE(result.message.starts_with(c.expected_start)) << c.content << "\n" << result.message;
  }
}

TEST(SettingCheck, ItemShapesThatLookUpsRelyOn) {
  struct Case {
    std::string content;
    std::string expected_start;
  };
  // Items are counted from 1 in these messages. A scalar under names is treated like absent names,
  // since look-ups need a list to search.
  const std::vector<Case> cases = {
      {"just text\n", "配置表填写有误：\n配置表=styles的内容应该是一个列表，不应该是str"},
      {"- plain\n", "配置表填写有误：\n配置表=styles的第1项应该是一个字典，不应该是str"},
      {"- names: [a]\n- entries: []\n", "配置表填写有误：\n配置表=styles的第2项缺少names"},
      {"- names: a\n", "配置表填写有误：\n配置表=styles的第1项缺少names"},
      {"- names: [a]\n  entries: {strength_and_intelligence: 1}\n",
       "配置表填写有误：\n配置表=styles的第1项的entries应该是一个列表，不应该是dict"},
      {"- names: [a]\n  deal_equip_fixup: [1]\n",
       "配置表填写有误：\n配置表=styles的第1项的deal_equip_fixup应该是一个字典，不应该是list"},
      {"- names: [a]\n  huanzhuang_slot_fixup:\n    11: 3\n",
       "配置表填写有误：\n配置表=styles的第1项的huanzhuang_slot_fixup中11的值应该是一个列表，不应该是int"},
  };
  for (const Case& c : cases) {
    const auto outcome = load_with("styles.yaml", c.content);
    EXPECT_FALSE(outcome.ok);
    EXPECT_TRUE(outcome.message.starts_with(c.expected_start)) << c.content << "\n" << outcome.message;
  }
}

TEST(SettingLoadProcess, MainProcessLogsTheLoadedMap) {
  SettingDirectory directory(test_name());
  directory.write("creatures.yaml", "- names: [宠物A]\n  entries:\n    - strength_and_intelligence: 5\n");
  // An explicit list limits the load to the single file this test has written.
  const std::vector<SettingFile> files = {{"creatures", "setting/creatures.yaml"}};
  {
    // The capture lives in its own block so that it ends before the second one starts and the two
    // logs can't mix.
    testing::LogCapture log;
    load_settings(false, files, directory.root());
    EXPECT_EQ(log.text(), "");
  }
  testing::LogCapture log;
  load_settings(true, files, directory.root());
  // The dump keeps the order of the keys in the file, names before entries, and leaves non-ASCII
  // text readable.
  EXPECT_EQ(log.text(),
            "setting loaded\n"
            "setting={'creatures': [{'names': ['宠物A'], 'entries': [{'strength_and_intelligence': 5}]}]}\n");
  EXPECT_EQ(creatures(), (std::vector<std::string>{"宠物A"}));
}

TEST(SettingLoadProcessDeathTest, FailureShowsTheNoticeAndExitsWithZero) {
  // In this style the child process runs the test again from its start instead of continuing after
  // a fork, so the directory is wiped and written a second time before load_settings is reached.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  SettingDirectory directory(test_name());
  directory.write("styles.yaml", "- names: [a]\n  entries:\n    - nope: 1\n");
  const std::vector<SettingFile> files = {{"styles", "setting/styles.yaml"}};
  // The process ends with status 0 even though loading failed, so a caller can't tell this from
  // success by the status. The pattern is searched for in the child's error output.
  EXPECT_EXIT(load_settings(true, files, directory.root()), ::testing::ExitedWithCode(0),
              "配置表填写有误：\n词条名不合法，请确定词条【nope】");
}

}  // namespace
}  // namespace velk
