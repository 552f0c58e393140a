/*
 * Checks how a TOML file becomes the configuration, from single values through nested layout
 * blocks to the process-wide copy that readers share. Most tests write a small file into a
 * temporary directory and lay it over the defaults or a given base with apply_config_file, which
 * returns a result and publishes nothing. try_load_config replaces the shared snapshot on success,
 * and neither it nor load_config touches it on failure. A failed outcome carries a message and an
 * exit status: 0 for encoding faults, -1 for the other faults tested. The remaining tests fix the
 * default layout, the text form, the log output and serialization.
 */
#include "config.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <unistd.h>

#include "common.h"
#include "config_serialize.h"
#include "wire_round_trip.h"

namespace velk {
namespace {

namespace fs = std::filesystem;

// Writes TOML fixtures into a fresh temporary directory.
class ConfigFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // Test name and process id together keep tests that run in parallel out of each other's
    // directory.
    dir_ = fs::temp_directory_path() /
           (std::string("velk_config_") + info->name() + "_" + std::to_string(::getpid()));
    // Clears what an aborted run with the same name and process id may have left behind.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string write(const std::string& content, const std::string& name = "config.toml") {
    const fs::path path = dir_ / name;
    // Binary mode keeps byte order marks, broken UTF-8 and line ends as given. The stream is a
    // temporary that is closed, and so flushed, at the end of the statement, before the path is
    // handed out. A second write under the same name replaces the first file.
    std::ofstream(path, std::ios::binary) << content;
    return path.string();
  }

  // Applies `content` on top of the defaults (or `base`), without publishing.
  ConfigFileResult apply(const std::string& content, const Config& base = Config{}) {
    return apply_config_file(write(content), base, /*main_process=*/false);
  }

  Config loaded(const std::string& content, const Config& base = Config{}) {
    ConfigFileResult result = apply(content, base);
    // A non-fatal check, because the fatal form of GoogleTest cannot be used in a function that
    // returns a value. The outcome message then explains the odd values that later checks may
    // show.
    EXPECT_TRUE(result.outcome.ok) << result.outcome.message;
    return result.config;
  }

  fs::path dir_;
};

// A plain Config has no layout blocks. Loading fills in the default ones when the main list ends
// up empty, so an expected configuration needs the same step.
Config defaults_with_default_layout() {
  Config expected;
  expected.ui.layout.use_default_equip_block_infos();
  return expected;
}

TEST_F(ConfigFileTest, EmptyFileGivesDefaultsAndDefaultLayout) {
  EXPECT_EQ(loaded(""), defaults_with_default_layout());
  EXPECT_EQ(loaded("# only a comment\n\n"), defaults_with_default_layout());
}

TEST_F(ConfigFileTest, FileValuesReachEverySectionAndUnknownKeysAreIgnored) {
  // Number forms are crossed here: max_thread is written 3.0 and read as an integer, the prune
  // delta is an integer read as a double. Unknown names appear as a root key, as a key inside a
  // known section and as a whole table.
  const Config config = loaded(R"(
log_level = "warning"
max_save_count = 5
no_such_root_key = 1
[ui.fonts.mid_font]
size = 20
weight = "normal"
[ui.background]
sub = [1, 2, 255]
[ui.batch_op]
reset_including_god = false
[prune]
delta_between_lower_bound_and_max = 9223372036854775807
[huan_zhuang]
exclude_slot = ["11", "33"]
[gif]
frame_rate = 2.5
[multi_threading]
max_thread = 3.0
[export_result_as_excel]
export_file_name = "out.xlsx"
[initital_data]
intelligence = "(1 + 2) * -3"
[const]
naima_nailuo_mianban_delta = 100.5
unknown = "x"
[misc]
use_huanzhuang_slot_fixup = true
[no_such_section]
enable = false
)");
  EXPECT_EQ(config.log_level, "warning");
  EXPECT_EQ(config.max_save_count, 5);
  EXPECT_EQ(config.ui.fonts.mid_font.size, 20);
  EXPECT_EQ(config.ui.fonts.mid_font.weight, "normal");
  EXPECT_EQ(config.ui.fonts.mid_font.family, "Microsoft YaHei");
  EXPECT_EQ(config.ui.fonts.guide_font.size, 10);
  EXPECT_EQ(config.ui.background.sub, (RgbColour{1, 2, 255}));
  EXPECT_EQ(config.ui.background.main, (RgbColour{32, 34, 37}));
  EXPECT_FALSE(config.ui.batch_op.reset_including_god);
  // The largest signed 64-bit integer has no exact double. It becomes 2^63, and so does the
  // literal on the right, which is why the two agree.
  EXPECT_DOUBLE_EQ(config.prune.delta_between_lower_bound_and_max, 9223372036854775807.0);
  EXPECT_EQ(config.huan_zhuang.exclude_slot, (std::vector<std::string>{"11", "33"}));
  EXPECT_DOUBLE_EQ(config.gif.frame_rate, 2.5);
  EXPECT_EQ(config.multi_threading.max_thread, 3);
  EXPECT_EQ(config.export_result_as_excel.export_file_name, "out.xlsx");
  EXPECT_EQ(config.initital_data.intelligence, "(1 + 2) * -3");
  EXPECT_DOUBLE_EQ(config.const_.naima_nailuo_mianban_delta, 100.5);
  EXPECT_TRUE(config.misc.use_huanzhuang_slot_fixup);

  // Everything the file does not name keeps its default.
  Config expected = defaults_with_default_layout();
  // Puts just the values named in the file onto the defaults, so that the final comparison also
  // catches a value that landed in the wrong field.
  expected.log_level = config.log_level;
  expected.max_save_count = config.max_save_count;
  expected.ui.fonts.mid_font = config.ui.fonts.mid_font;
  expected.ui.background.sub = config.ui.background.sub;
  expected.ui.batch_op.reset_including_god = false;
  expected.prune = config.prune;
  expected.huan_zhuang.exclude_slot = config.huan_zhuang.exclude_slot;
  expected.gif.frame_rate = config.gif.frame_rate;
  expected.multi_threading.max_thread = 3;
  expected.export_result_as_excel.export_file_name = "out.xlsx";
  expected.initital_data.intelligence = config.initital_data.intelligence;
  expected.const_.naima_nailuo_mianban_delta = 100.5;
  expected.misc.use_huanzhuang_slot_fixup = true;
  EXPECT_EQ(config, expected);
}

TEST_F(ConfigFileTest, AbsentKeysKeepTheBaseValues) {
  Config base;
  base.gif.enable = false;
  // Two blank blocks are enough to keep the default layout from being filled in, since the list is
  // not empty.
  base.ui.layout.equip_block_infos.resize(2);
  base.twenty_seconds_damage.save_name_configs.resize(3);
  const Config config = loaded("[gif]\nframe_rate = 5\n[20s_damage]\nenable = false\n", base);
  EXPECT_FALSE(config.gif.enable);
  EXPECT_DOUBLE_EQ(config.gif.frame_rate, 5.0);
  EXPECT_EQ(config.ui.layout.equip_block_infos.size(), 2U);
  EXPECT_EQ(config.twenty_seconds_damage.save_name_configs.size(), 3U);
}

TEST_F(ConfigFileTest, BlockListsAreRebuiltFromFreshBlocks) {
  // An empty list in the file counts as no list, so the default blocks come back.
  EXPECT_EQ(loaded("[ui.layout]\nequip_block_infos = []\n").ui.layout.equip_block_infos,
            default_equip_block_infos());

  Config base;
  base.ui.layout.use_default_equip_block_infos();
  // The base has ten blocks and the file two. A list in the file replaces the base list as a
  // whole, and a key that a block leaves out gets the block default, not the value of the base
  // block at the same index. The list texts allow blanks and a comma before the closing bracket.
  const Config config = loaded(R"(
[[ui.layout.equip_block_infos]]
name = "单件"
type = "single_block"
equips = "[13390150, 22390240,]"
unknown_block_key = 3
[[ui.layout.equip_block_infos]]
type = "nested_block"
[ui.layout.equip_block_infos.nested_block]
title = "窗口"
[[ui.layout.equip_block_infos.nested_block.equip_block_infos]]
slot_orders = " [ (31,0) , (32, 1), ]"
)",
                               base);
  const auto& blocks = config.ui.layout.equip_block_infos;
  ASSERT_EQ(blocks.size(), 2U);
  EXPECT_EQ(blocks[0].name, "单件");
  EXPECT_EQ(blocks[0].equips, (std::vector<std::int64_t>{13390150, 22390240}));
  EXPECT_EQ(blocks[0].slot_orders, EquipBlockInfoConfig{}.slot_orders);
  EXPECT_EQ(blocks[0].set_icon_width, 70);

  const LayoutConfig& window = blocks[1].nested_block;
  EXPECT_EQ(window.title, "窗口");
  EXPECT_EQ(window.window_width, 710);
  ASSERT_EQ(window.equip_block_infos.size(), 1U);
  EXPECT_EQ(window.equip_block_infos[0].slot_orders, (std::vector<SlotOrder>{{31, 0}, {32, 1}}));

  // A nested window without blocks stays empty: the default is for the main layout only.
  const Config bare = loaded(
      "[[ui.layout.equip_block_infos]]\ntype = \"nested_block\"\n"
      "[ui.layout.equip_block_infos.nested_block]\nwindow_width = 9\n");
  ASSERT_EQ(bare.ui.layout.equip_block_infos.size(), 1U);
  EXPECT_TRUE(bare.ui.layout.equip_block_infos[0].nested_block.equip_block_infos.empty());
}

TEST_F(ConfigFileTest, ListLiteralsOfBlocks) {
  struct Case {
    const char* key;
    const char* value;  // TOML value as written in the file
    bool ok;
  };
  // These lists are written as text, not as TOML arrays. Codes are plain decimal digits without
  // sign, prefix or leading zero, though 0 itself is accepted, and they may reach
  // 9223372036854775807 but not one more. Slot orders are pairs with a smaller range: 99999999999
  // is refused. An empty list still needs its brackets, so an empty text fails.
  const Case cases[] = {
      {"equips", R"("[]")", true},
      {"equips", R"("[1,2 ,3 ,]")", true},
      {"equips", R"("[9223372036854775807]")", true},
      {"slot_orders", R"("[(11, 1)]")", true},
      {"slot_orders", R"("[(11,1),(13,0),]")", true},
      {"equips", R"("[1 2]")", false},
      {"equips", R"("[1,,2]")", false},
      {"equips", R"("[-1]")", false},
      {"equips", R"("[0x10]")", false},
      {"equips", R"("[0, 0]")", true},
      {"equips", R"("[013390150]")", false},  // the digits are the code
      {"slot_orders", R"("[(011, 0)]")", false},
      {"equips", R"("[9223372036854775808]")", false},
      {"equips", R"("[1] x")", false},
      {"equips", R"("[1")", false},
      {"equips", R"("")", false},
      {"equips", "[13390150, 22390240]", false},  // a TOML array instead of a text
      {"slot_orders", R"("[(11)]")", false},
      {"slot_orders", R"("[(11, 1, 0)]")", false},
      {"slot_orders", R"("[11, 1]")", false},
      {"slot_orders", R"("[(11, 99999999999)]")", false},
      {"slot_orders", "12", false},
  };
  for (const Case& c : cases) {
    const ConfigFileResult result = apply(
        std::string("[[ui.layout.equip_block_infos]]\n") + c.key + " = " + c.value + "\n");
    EXPECT_EQ(result.outcome.ok, c.ok) << c.key << " = " << c.value;
    if (!c.ok) {
      EXPECT_EQ(result.outcome.exit_status, -1) << c.value;
    }
  }
}

TEST_F(ConfigFileTest, MaxThreadZeroMeansDefaultMaxThread) {
  // Twice the processor count, at most 32: 24 processors would give 48 and are cut to 32. A count
  // of 0, which the standard library returns when it cannot tell, is taken as 1 and gives 2.
  EXPECT_EQ(default_max_thread_for(24), 32);
  EXPECT_EQ(default_max_thread_for(4), 8);
  EXPECT_EQ(default_max_thread_for(16), 32);
  EXPECT_EQ(default_max_thread_for(0), 2);

  const int processors_default = MultiThreadingConfig{}.default_max_thread;
  EXPECT_EQ(loaded("[multi_threading]\nmax_thread = 0\n").multi_threading.max_thread,
            processors_default);
  // default_max_thread stands after max_thread in the file, so the 0 has to be replaced once both
  // are read, not while reading max_thread.
  const Config overridden =
      loaded("[multi_threading]\nmax_thread = 0\ndefault_max_thread = 5\n");
  EXPECT_EQ(overridden.multi_threading.max_thread, 5);
  // Just 0 asks for the default; a negative number is passed on as it is.
  EXPECT_EQ(loaded("[multi_threading]\nmax_thread = -1\n").multi_threading.max_thread, -1);
}

TEST_F(ConfigFileTest, TwentySecondsDamageUnderEitherKeyAndTheShortKeyWins) {
  // The two tables are merged. enable comes from the long one; the rate is given in both and comes
  // from the short one, although that stands first in the file.
  const Config both = loaded(R"(
[20s_damage]
score_to_damage_rate = "2"
[twenty_seconds_damage]
score_to_damage_rate = "3"
enable = false
)");
  EXPECT_EQ(both.twenty_seconds_damage.score_to_damage_rate, "2");
  EXPECT_FALSE(both.twenty_seconds_damage.enable);

  // A key missing from one entry gets its default and not the value of the neighbouring entry: the
  // first shows the default rate, the second the default save name. Rates are kept as formula
  // text, not as a computed number.
  const Config entries = loaded(R"(
[[twenty_seconds_damage.save_name_configs]]
save_name = "账号2"
[[twenty_seconds_damage.save_name_configs]]
score_to_damage_rate = "4 / 2"
)");
  const auto& configs = entries.twenty_seconds_damage.save_name_configs;
  ASSERT_EQ(configs.size(), 2U);
  EXPECT_EQ(configs[0].save_name, "账号2");
  EXPECT_EQ(configs[0].score_to_damage_rate, "1 / 1077.97 * 3320");
  EXPECT_EQ(configs[1].save_name, "召唤");
  EXPECT_EQ(configs[1].score_to_damage_rate, "4 / 2");
}

const char* const generic_prefix = "文件出错，是否直接在压缩包中打开了？\n具体出错为：";

TEST_F(ConfigFileTest, FailuresCarryTheGenericMessageAndStatusMinusOne) {
  const std::string path = write("[ui\n");  // truncated
  const ConfigFileResult truncated = apply_config_file(path, Config{}, false);
  EXPECT_FALSE(truncated.outcome.ok);
  EXPECT_EQ(truncated.outcome.exit_status, -1);
  // rfind with position 0 can match at the start alone, so this checks that the message begins
  // with the path and the prefix.
  EXPECT_EQ(truncated.outcome.message.rfind("读取" + path + generic_prefix, 0), 0U)
      << truncated.outcome.message;

  // A file that is not there ends in the same message and status as a syntax error, with the file
  // name included.
  const ConfigFileResult missing =
      apply_config_file((dir_ / "absent.toml").string(), Config{}, false);
  EXPECT_EQ(missing.outcome.exit_status, -1);
  EXPECT_NE(missing.outcome.message.find(generic_prefix), std::string::npos);
  EXPECT_NE(missing.outcome.message.find("absent.toml"), std::string::npos);

  // The entries cover broken syntax and repeated keys, tables and values of the wrong type,
  // integers that do not fit, a colour with a missing part or a part above 255, and formulas that
  // fail. Formulas are evaluated while loading, which is why 3 / (2 - 2) is refused although its
  // syntax is right.
  const char* const bad_files[] = {
      "log_level = \"verbose\"\n",
      "log_level = 3\n",
      "a = \n",
      "a = 1\na = 2\n",
      "[[[x]]]\n",
      "ui = 3\n",
      "[ui]\nlayout = \"wide\"\n",
      "20s_damage = [1]\n",
      "twenty_seconds_damage = true\n",
      "[ui.layout]\nequip_block_infos = [1]\n",
      "[ui.layout]\nequip_block_infos = {}\n",
      "[ui.layout]\nwindow_width = \"710\"\n",
      "[ui.layout]\nwindow_width = 710.5\n",
      "[ui.layout]\nwindow_width = 99999999999\n",
      "[gif]\nenable = 1\n",
      "[gif]\nframe_rate = \"fast\"\n",
      "[huan_zhuang]\nexclude_slot = [11]\n",
      "[huan_zhuang]\nexclude_slot = \"11\"\n",
      "[ui.background]\nmain = [1, 2]\n",
      "[ui.background]\nmain = [1, 2, 256]\n",
      "[20s_damage]\nscore_to_damage_rate = \"1 / 0\"\n",
      "[[20s_damage.save_name_configs]]\nscore_to_damage_rate = \"3 / (2 - 2)\"\n",
      "[initital_data]\nphysical_and_mental = \"2717 +\"\n",
      "[twenty_seconds_damage]\nscore_to_damage_rate = 3\n",
  };
  for (const char* content : bad_files) {
    const ConfigFileResult result = apply(content);
    EXPECT_FALSE(result.outcome.ok) << content;
    EXPECT_EQ(result.outcome.exit_status, -1) << content;
    EXPECT_NE(result.outcome.message.find(generic_prefix), std::string::npos)
        << content << " -> " << result.outcome.message;
  }
}

TEST_F(ConfigFileTest, EncodingFailuresCarryTheEncodingMessageAndStatusZero) {
  // A byte order mark followed by a comment is reported as an encoding fault, while the same mark
  // before a key is accepted in a test further down. The message counts the mark as one character,
  // which puts the # in column 2.
  const std::string bom_path = write("\xEF\xBB\xBF# comment\nlog_level = \"info\"\n");
  const ConfigFileResult bom = apply_config_file(bom_path, Config{}, false);
  EXPECT_FALSE(bom.outcome.ok);
  EXPECT_EQ(bom.outcome.exit_status, 0);
  EXPECT_EQ(bom.outcome.message,
            bom_path +
                "的编码格式有问题，应为utf-8，如果使用系统自带记事本的话，请下载vscode或notepad++"
                "等文本编辑器\n错误信息：Found invalid character in key name: '#'. Try quoting "
                "the key name. (line 1 column 2 char 1)\n");

  // The byte 0xe9 is at offset 8, counted from 0. In UTF-8 it opens a three-byte sequence, but a
  // closing quote follows, hence the complaint about a continuation byte.
  const std::string latin1_path = write("a = \"caf\xE9\"\n");
  const ConfigFileResult latin1 = apply_config_file(latin1_path, Config{}, false);
  EXPECT_EQ(latin1.outcome.exit_status, 0);
  EXPECT_EQ(latin1.outcome.message,
            latin1_path +
                "的编码格式有问题，应为utf-8，如果使用系统自带记事本的话，请下载vscode或notepad++"
                "等文本编辑器\n错误信息：'utf-8' codec can't decode byte 0xe9 in position 8: "
                "invalid continuation byte\n");

  const char* const bad_bytes[] = {
      "\xFF",                  // never a start byte
      "# \xC0\xAF\n",          // overlong "/"
      "# \xED\xA0\x80\n",      // surrogate
      "# \xF4\x90\x80\x80\n",  // above U+10FFFF
      "# \xE4\xB8",            // cut short at the end
  };
  // Apart from the first, these bytes stand inside comments, so the encoding check has to cover
  // the whole file and not just keys and values.
  for (const char* content : bad_bytes) {
    const ConfigFileResult result = apply(content);
    EXPECT_FALSE(result.outcome.ok);
    EXPECT_EQ(result.outcome.exit_status, 0) << result.outcome.message;
    EXPECT_NE(result.outcome.message.find("的编码格式有问题"), std::string::npos);
  }
}

TEST_F(ConfigFileTest, LoadConfigThrowsTheOutcomeMessageAndStatus) {
  struct Case {
    std::string path;
    int status;
    const char* part;
  };
  const Case cases[] = {{(dir_ / "absent.toml").string(), -1, "absent.toml"},
                        {write("a = \"\xE9\"\n"), 0, "utf-8"}};
  // The comparison with this snapshot in the loop is by pointer, so a newly published
  // configuration would fail it even if its values were equal.
  const std::shared_ptr<const Config> before = config();
  for (const Case& c : cases) {
    try {
      load_config(c.path, false);
      ADD_FAILURE() << c.path << " loaded";
    } catch (const ConfigError& error) {
      EXPECT_EQ(error.exit_status(), c.status) << error.what();
      EXPECT_NE(std::string(error.what()).find(c.part), std::string::npos) << error.what();
    }
    EXPECT_EQ(config(), before);
  }
}

TEST_F(ConfigFileTest, ByteOrderMarkBeforeAnythingButACommentIsRead) {
  EXPECT_EQ(loaded("\xEF\xBB\xBFmax_save_count = 7\n").max_save_count, 7);
}

TEST_F(ConfigFileTest, HugeAndDeeplyNestedFilesEndInTheGenericMessage) {
  // Size alone is no fault: ten megabytes under an unknown key are read and ignored, and the key
  // after them still arrives.
  const std::string big_value(10 * 1024 * 1024, 'x');
  EXPECT_EQ(loaded("ignored = \"" + big_value + "\"\nmax_save_count = 3\n").max_save_count, 3);

  // The key has over five million parts. A parser that called itself once per part would run out
  // of stack, so getting a result back at all is part of what is tested.
  std::string dotted = "k";
  for (int i = 0; i < 5 * 1024 * 1024; ++i) dotted += ".k";
  const ConfigFileResult deep_keys = apply(dotted + " = 1\n");
  EXPECT_EQ(deep_keys.outcome.exit_status, -1);
  EXPECT_NE(deep_keys.outcome.message.find(generic_prefix), std::string::npos);

  // The brackets are never closed, so the text is wrong in any case; what counts is that 5000 open
  // levels end in an ordinary error result.
  const ConfigFileResult deep_arrays = apply("a = " + std::string(5000, '[') + "\n");
  EXPECT_EQ(deep_arrays.outcome.exit_status, -1);

  // Here the brackets balance and the keys are known ones, so it is the depth of 200 windows
  // inside each other that is refused.
  std::string nested_blocks = "[ui.layout]\nequip_block_infos = ";
  for (int i = 0; i < 200; ++i) nested_blocks += "[{nested_block = {equip_block_infos = ";
  nested_blocks += "[]";
  for (int i = 0; i < 200; ++i) nested_blocks += "}}]";
  EXPECT_EQ(apply(nested_blocks + "\n").outcome.exit_status, -1);
}

TEST(DefaultLayout, MainBlocksInBuildingOrder) {
  const std::vector<EquipBlockInfoConfig> blocks = default_equip_block_infos();
  // The order is part of what is fixed, because the checks here and in the next test pick blocks
  // by index. The first four open nested windows; the other six are set blocks in the main window.
  const std::vector<std::string> names{"各类智慧产物及85ss和95鸟背特殊首饰",
                                       "轮回系列",
                                       "时空系列",
                                       "超界普雷",
                                       "防具五件套",
                                       "首饰",
                                       "特殊装备",
                                       "散件（中）",
                                       "散件（左）",
                                       "散件（右）"};
  ASSERT_EQ(blocks.size(), names.size());
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    EXPECT_EQ(blocks[i].name, names[i]);
    EXPECT_EQ(blocks[i].type, i < 4 ? "nested_block" : "set_block");
    EXPECT_FALSE(blocks[i].show_on_startup);
  }

  const EquipBlockInfoConfig& armour = blocks[4];
  EXPECT_EQ(armour.topleft_x, 29);
  EXPECT_EQ(armour.topleft_y, 100);
  EXPECT_EQ(armour.set_code_start, 1);
  EXPECT_EQ(armour.set_code_end, 15);
  EXPECT_EQ(armour.set_icon_width, 71);
  EXPECT_EQ(armour.set_equip_icon_height, 30);
  EXPECT_EQ(armour.equip_icon_width, 31);
  // Slot 11 has two columns, the god piece first and then the plain piece; the other armour slots
  // have one each.
  EXPECT_EQ(armour.slot_orders,
            (std::vector<SlotOrder>{{11, 1}, {11, 0}, {13, 0}, {12, 0}, {15, 0}, {14, 0}}));

  const EquipBlockInfoConfig& right = blocks[9];
  EXPECT_EQ(right.topleft_x, 421);
  EXPECT_EQ(right.topleft_y, 570);
  EXPECT_EQ(right.set_code_start, 32);
  EXPECT_EQ(right.set_code_end, 35);
  EXPECT_EQ(right.slot_orders, (std::vector<SlotOrder>{{33, 1}, {15, 0}, {23, 0}, {33, 0}}));

  EXPECT_EQ(blocks[3].topleft_x, 302);
  EXPECT_EQ(blocks[3].topleft_y, 540);
  EXPECT_EQ(blocks[3].set_index, "147");
  EXPECT_EQ(blocks[3].set_icon_width, 70);  // fields not shown keep the block defaults
}

TEST(DefaultLayout, NestedWindowsAndTheirBlocks) {
  const std::vector<EquipBlockInfoConfig> blocks = default_equip_block_infos();
  struct Window {
    const char* title;
    int width, height, x, y;
    std::size_t block_count;
  };
  // The fourth title is longer than the name of the block that opens the window, so a title cannot
  // simply be taken from the name.
  const Window windows[] = {{"各类智慧产物及85ss和95鸟背特殊首饰", 560, 310, 750, 0, 7},
                            {"轮回系列", 560, 120, 750, 350, 3},
                            {"时空系列", 275, 120, 750, 510, 3},
                            {"超界普雷系列", 275, 120, 1035, 510, 3}};
  for (std::size_t i = 0; i < 4; ++i) {
    const LayoutConfig& window = blocks[i].nested_block;
    EXPECT_EQ(window.title, windows[i].title);
    EXPECT_EQ(window.window_width, windows[i].width);
    EXPECT_EQ(window.window_height, windows[i].height);
    EXPECT_EQ(window.window_x_offset, windows[i].x);
    EXPECT_EQ(window.window_y_offset, windows[i].y);
    EXPECT_TRUE(window.window_width_resizable);
    EXPECT_TRUE(window.window_height_resizable);
    ASSERT_EQ(window.equip_block_infos.size(), windows[i].block_count);
    for (const EquipBlockInfoConfig& inner : window.equip_block_infos) {
      // Inner blocks have wider set icons than the block default of 70, so this value has to be
      // set for each of them.
      EXPECT_EQ(inner.set_icon_width, 102) << inner.name;
      EXPECT_EQ(inner.set_equip_icon_height, 30);
      EXPECT_EQ(inner.equip_icon_width, 31);
      EXPECT_TRUE(inner.nested_block.equip_block_infos.empty());
    }
  }

  const EquipBlockInfoConfig& ss85 = blocks[0].nested_block.equip_block_infos[1];
  EXPECT_EQ(ss85.name, "85ss智慧产物");
  EXPECT_EQ(ss85.type, "single_block");
  EXPECT_EQ(ss85.topleft_y, 45);
  EXPECT_EQ(ss85.set_index, "140");
  ASSERT_EQ(ss85.equips.size(), 14U);
  EXPECT_EQ(ss85.equips.front(), 22400150);
  EXPECT_EQ(ss85.equips.back(), 32401440);

  const EquipBlockInfoConfig& armour_b = blocks[0].nested_block.equip_block_infos[4];
  EXPECT_EQ(armour_b.name, "85ss-防具B");
  EXPECT_EQ(armour_b.topleft_x, 290);
  EXPECT_EQ(armour_b.set_code_start, 57);
  EXPECT_EQ(armour_b.set_code_end, 61);

  const EquipBlockInfoConfig& rebirth = blocks[1].nested_block.equip_block_infos[0];
  EXPECT_EQ(rebirth.name, "轮回防具");
  // One list mixes eight-digit codes with five-digit ones, so code that reads it must not count on
  // a fixed length.
  EXPECT_EQ(rebirth.equips, (std::vector<std::int64_t>{11410100, 11410110, 11410120, 11410130,
                                                       11410140, 11410150, 13410, 12410, 15410,
                                                       14410}));

  const EquipBlockInfoConfig& prey = blocks[3].nested_block.equip_block_infos[2];
  EXPECT_EQ(prey.name, "普雷特殊");
  EXPECT_EQ(prey.topleft_y, 85);
  EXPECT_EQ(prey.set_code_start, 49);
  EXPECT_EQ(prey.set_code_end, 49);
  EXPECT_EQ(prey.slot_orders, (std::vector<SlotOrder>{{31, 0}, {32, 0}, {33, 0}}));
}

TEST(ConfigText, NestedSectionsListsAndValues) {
  Config config;
  config.huan_zhuang.exclude_slot = {"11"};
  const std::string text = config_to_text(config);
  // The text follows Python's notation, with single quotes, True and False. Matching from the
  // start of the text also fixes the order of the first root keys.
  EXPECT_EQ(text.rfind("{'log_level': 'info', 'check_update_on_start': True, "
                       "'main_window_resizable': False, 'max_save_count': 61, 'max_log_file_count': 100, ",
                       0),
            0U)
      << text;
  EXPECT_NE(text.find("'ui': {'fonts': {'guide_font': {'family': 'Microsoft YaHei', 'size': 10, "
                      "'weight': 'bold'}"),
            std::string::npos);
  EXPECT_NE(text.find("'background': {'main': [32, 34, 37]"), std::string::npos);
  EXPECT_NE(text.find("'exclude_slot': ['11']"), std::string::npos);
  EXPECT_NE(text.find("'gif': {'enable': True, 'frame_rate': 10.0}"), std::string::npos);
  // The section appears under its name in the file, without the underscore of the C++ member,
  // which is needed there because const is a keyword.
  EXPECT_NE(text.find("'const': {'naiba_physical_and_mental_divisor': 630.0"),
            std::string::npos);

  // The error tracker's key stays out of the text.
  config.error_report = {{}, "https://tracker.test/api/1/store/", "0123abcd"};
  EXPECT_NE(config_to_text(config).find("'error_report': {'endpoint': 'https://tracker.test/api/1/store/', "
                                        "'key': '***'}"),
            std::string::npos);
  EXPECT_EQ(config_to_text(config).find("0123abcd"), std::string::npos);

  // A Config built by hand has no blocks, so they are added before the text is searched for slot
  // orders. These print as pairs in round brackets, the notation that the file's list texts use.
  config.ui.layout.use_default_equip_block_infos();
  EXPECT_NE(config_to_text(config).find(
                "'slot_orders': [(11, 1), (11, 0), (13, 0), (12, 0), (15, 0), (14, 0)]"),
            std::string::npos);
}

// Collects the lines of the "calc" logger while it lives.
class LogCapture {
 public:
  // The sink keeps a reference to lines_, so lines_ has to be declared before sink_: it is then
  // built first and destroyed last. The pattern leaves just the message, without time or level.
  LogCapture() : sink_(std::make_shared<spdlog::sinks::ostream_sink_mt>(lines_)) {
    sink_->set_pattern("%v");
    calc_logger()->sinks().push_back(sink_);
  }
  // The logger outlives the capture, so the sink has to be taken out, or later log lines would go
  // to a destroyed stream. The sink list is changed without a lock, so no other thread may be
  // logging through it at that moment.
  ~LogCapture() {
    auto& sinks = calc_logger()->sinks();
    sinks.erase(std::find(sinks.begin(), sinks.end(), sink_));
  }
  std::string text() const { return lines_.str(); }

 private:
  std::ostringstream lines_;
  std::shared_ptr<spdlog::sinks::ostream_sink_mt> sink_;
};

TEST_F(ConfigFileTest, OnlyTheMainProcessLogsTheLoadedConfiguration) {
  const std::string path = write(
      "log_level = \"debug\"\n[multi_threading]\nmax_thread = 3\n[gif]\nframe_rate = 2\nenable = true\n");
  {
    LogCapture capture;
    ASSERT_TRUE(apply_config_file(path, Config{}, /*main_process=*/true).outcome.ok);
    const std::string text = capture.text();
    // raw_config repeats what the file says, in file order and with 2 still an integer, while
    // config is the merged result including defaults.
    EXPECT_NE(text.find("config loaded\nlog level change to debug\nmax thread is set to 3\n"
                        "raw_config={'log_level': 'debug', 'multi_threading': {'max_thread': 3}, "
                        "'gif': {'frame_rate': 2, 'enable': True}}\n"
                        "config={'log_level': 'debug', "),
              std::string::npos)
        << text;
  }
  {
    LogCapture capture;
    ASSERT_TRUE(apply_config_file(path, Config{}, /*main_process=*/false).outcome.ok);
    EXPECT_EQ(capture.text(), "");
  }
  // The load has changed the log level to debug; this puts the console back to info for the tests
  // that follow in the same process.
  set_console_level("info");
}

// More workers than the machine can sensibly run are cut to its limit with a
// warning; more save slots than the save sheet has columns fail the load
// instead of reaching the save workbook.
TEST_F(ConfigFileTest, WorkerAndSaveSlotCountsAreBounded) {
  // Four workers per processor, with 0 processors taken as 1, and at most 32: 24 processors would
  // allow 96. This hard limit is separate from the default, which is two per processor.
  EXPECT_EQ(max_thread_limit_for(2), 8);
  EXPECT_EQ(max_thread_limit_for(0), 4);
  EXPECT_EQ(max_thread_limit_for(24), 32);
  // Worked out for the machine that runs the test, because the number of its processors decides
  // what the load should return.
  const int limit = max_thread_limit_for(std::thread::hardware_concurrency());
  {
    LogCapture capture;
    const ConfigFileResult result =
        apply_config_file(write("[multi_threading]\nmax_thread = 1000\n"), Config{}, /*main_process=*/true);
    ASSERT_TRUE(result.outcome.ok) << result.outcome.message;
    EXPECT_EQ(result.config.multi_threading.max_thread, limit);
    EXPECT_NE(capture.text().find(fmt::format(
                  "max_thread = 1000 is more than this machine can sensibly run, {} worker processes are started",
                  limit)),
              std::string::npos)
        << capture.text();
  }
  // The cut comes after the 0 has been replaced, so an oversized default is limited as well.
  EXPECT_EQ(loaded("[multi_threading]\nmax_thread = 0\ndefault_max_thread = 1000\n").multi_threading.max_thread,
            limit);
  // 2 is below the smallest limit there is, 4, so it passes unchanged on any machine.
  EXPECT_EQ(loaded("[multi_threading]\nmax_thread = 2\n").multi_threading.max_thread, 2);

  // The highest count accepted, one less than the 16384 columns of an xlsx sheet.
  EXPECT_EQ(loaded("max_save_count = 16383\n").max_save_count, 16383);
  const ConfigFileResult slots = apply("max_save_count = 2000000000\n");
  EXPECT_FALSE(slots.outcome.ok);
  EXPECT_EQ(slots.outcome.exit_status, -1);
  EXPECT_TRUE(slots.outcome.message.ends_with(
      "具体出错为：max_save_count = 2000000000 is more than the 16383 save slots that preset.xlsx can hold "
      "(one column each)"))
      << slots.outcome.message;
  set_console_level("info");
}

// The process-wide configuration: reloads apply on top, failures change nothing.
TEST_F(ConfigFileTest, ReloadAppliesOnTopOfTheCurrentConfiguration) {
  // This call publishes, unlike apply. The frame rate of 10 checked on the first snapshot is the
  // default, so no test that runs earlier in this process may have published another rate.
  ASSERT_TRUE(try_load_config(write("[gif]\nenable = false\n[[ui.layout.equip_block_infos]]\n"
                                    "name = \"one\"\n"),
                              false)
                  .ok);
  const std::shared_ptr<const Config> first = config();
  EXPECT_FALSE(first->gif.enable);
  ASSERT_EQ(first->ui.layout.equip_block_infos.size(), 1U);

  ASSERT_TRUE(try_load_config(write("[gif]\nframe_rate = 4\n"), false).ok);
  EXPECT_FALSE(config()->gif.enable);  // removed from the file, still off
  EXPECT_DOUBLE_EQ(config()->gif.frame_rate, 4.0);
  EXPECT_EQ(config()->ui.layout.equip_block_infos.size(), 1U);
  EXPECT_DOUBLE_EQ(first->gif.frame_rate, 10.0);  // an old snapshot never changes

  const std::shared_ptr<const Config> before_failure = config();
  // The fault is in ui while the gif section is valid. The rate of 8 must not get through, so a
  // load takes effect as a whole or not at all.
  const ConfigLoadOutcome failed = try_load_config(write("ui = 1\n[gif]\nframe_rate = 8\n"), false);
  EXPECT_FALSE(failed.ok);
  EXPECT_EQ(config().get(), before_failure.get());
}

TEST_F(ConfigFileTest, ReadersSeeWholeConfigurationsDuringReloads) {
  // Within each file the two numbers are equal, so a reader that sees them differ has seen parts
  // of two different loads.
  const std::string slow = write("[gif]\nframe_rate = 1\n[prune]\ndelta_between_lower_bound_and_max = 1\n",
                                 "a.toml");
  const std::string fast = write("[gif]\nframe_rate = 2\n[prune]\ndelta_between_lower_bound_and_max = 2\n",
                                 "b.toml");
  // Has to be loaded before the reader starts, because nothing makes the two fields equal until
  // one of these files is in effect.
  ASSERT_TRUE(try_load_config(slow, false).ok);
  std::atomic<bool> done{false};
  std::atomic<int> torn{0};
  std::thread reader([&] {
    while (!done) {
      // Both fields are read from one snapshot; two separate calls to config() could fall on
      // either side of a reload and differ without any fault.
      const std::shared_ptr<const Config> snapshot = config();
      if (snapshot->gif.frame_rate != snapshot->prune.delta_between_lower_bound_and_max) ++torn;
    }
  });
  // The files alternate, starting with the second, so each load really changes both values under
  // the reader.
  for (int i = 0; i < 200; ++i) ASSERT_TRUE(try_load_config(i % 2 ? slow : fast, false).ok);
  done = true;
  reader.join();
  EXPECT_EQ(torn, 0);
}

TEST_F(ConfigFileTest, ConfigurationSurvivesACerealRoundTrip) {
  // Besides a changed text and a list of texts, this configuration holds a list of save entries
  // and the default layout with its nested windows, so the round trip has to carry lists within
  // lists.
  const Config original = loaded(R"(
log_level = "error"
[huan_zhuang]
exclude_slot = ["12", "21"]
[[20s_damage.save_name_configs]]
save_name = "小号"
)");
  EXPECT_EQ(::testing_fixture::sent_and_received(original), original);
  set_console_level("info");
}

}  // namespace
}  // namespace velk
