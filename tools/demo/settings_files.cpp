/*
 * Builds three YAML files as plain text from constants and writes them to one folder. No YAML
 * library is involved, so the indentation, quotes and line ends inside the literals are exactly
 * what a reader will parse. Titles and pets go from Item tables through items_text, while
 * accounts_text joins a shared item with one body per demo save. The name getters read the same
 * Item tables, so the names they return match the files.
 */
#include "tools/demo/settings_files.h"

#include <fmt/format.h>

#include <fstream>
#include <stdexcept>
#include <string_view>

#include "tools/demo/accounts.h"

namespace velk::demo {

namespace {

// Both views point at string literals, which live as long as the program. A body has to end with a
// line break, because items_text puts nothing between one item and the next.
struct Item {
  std::string_view name;
  std::string_view body;  // YAML lines below "names", indented by two
};

constexpr std::string_view kStylesHeader =
    "# 称号配置表：主界面“称号选择”下拉框的内容。\n"
    "# 每一项是一个称号：names 是下拉框里显示的名字，entries 是称号提供的词条。\n"
    "# 词条写成“- 词条名: 数值”，冒号后面要有空格；数值可以是数字，也可以是带引号的四则运算式，如 \"5*20\"。\n"
    "# 排在第一个的称号是默认选择。\n\n";

// The order is kept in the file and in demo_style_names(). The header text tells users that the
// first title is the default, so moving an entry changes more than its place in the list.
constexpr Item kStyles[] = {
    {"星河旅者称号",
     "  # 力智+100，攻击时额外增加10%的伤害增加量\n"
     "  entries:\n"
     "    - strength_and_intelligence: 100\n"
     "    - physical_and_mental_strength: 100\n"
     "    - extra_percent_attack_damage: 10\n"
     "    - extra_percent_attack_speed: 3\n"
     "    - extra_bless_skill: 1\n"},
    {"烽火守望者称号",
     "  entries:\n"
     "    - strength_and_intelligence: \"80 + 20\"\n"
     "    - extra_percent_crit_damage: 12\n"
     "    - extra_percent_magic_physical_crit_rate: 5\n"
     "    - extra_taiyang_skill: 1\n"},
    {"无称号",
     "  # 不加任何词条，用来对比\n"
     "  entries:\n"},
};

constexpr std::string_view kCreaturesHeader =
    "# 宠物配置表：主界面“宠物选择”下拉框的内容，格式与称号配置表相同。\n"
    "# 宠物技能的攻击力加成请用 creature_increase_owner_attack_power。\n\n";

constexpr Item kCreatures[] = {
    {"青岚灵狐",
     "  entries:\n"
     "    - strength_and_intelligence: 120\n"
     "    - physical_and_mental_strength: 120\n"
     "    - creature_increase_owner_attack_power: 10\n"
     "    - extra_percent_crit_damage: 5\n"
     "    - extra_bless_skill: 1\n"},
    {"赤霄小龙",
     "  entries:\n"
     "    - strength_and_intelligence: 100\n"
     "    - creature_increase_owner_attack_power: 8\n"
     "    - extra_percent_attack_damage: 6\n"},
    {"无宠物",
     "  entries:\n"},
};

constexpr std::string_view kAccountHeader =
    "# 账号特色配置表：称号和宠物以外的加成，也可以用配置工具（主界面的配置工具按钮）编辑。\n"
    "# names 为“所有账号共用”的项对每个存档都生效；names 为存档名的项只对该存档生效（叠加在共用项之上）。\n"
    "# deal_equip_fixup / buf_equip_fixup：修正某件装备在输出 / 奶系计算中的属性，\n"
    "#   键为装备编号，每条修正写成“- 下标: 数值”，下标可以是数字或 index_deal_xxx / index_buf_xxx 这样的名字。\n"
    "# huanzhuang_slot_fixup：奶系祝福换装时，换上某个部位的装备后额外生效的修正，键为部位编号（如 11 表示上衣）。\n\n";

// Ends after its last entry without a blank line; accounts_text adds the one that separates it
// from the next item.
constexpr std::string_view kSharedItem =
    "- names: [\"所有账号共用\"]\n"
    "  # 公会属性、收集箱和附魔这类每个账号都有的加成\n"
    "  entries:\n"
    "    - strength_and_intelligence: 250\n"
    "    - physical_and_mental_strength: 250\n"
    "    - extra_all_element_strength: 20\n"
    "    - extra_percent_attack_speed: 5\n";

// Items per demo save slot; the name comes from the save.
constexpr std::string_view kAccountBodies[] = {
    // slot 0: a damage dealer with fix-ups of two pieces
    "  entries:\n"
    "    - extra_percent_attack_damage: 5\n"
    "    - extra_all_job_all_active_skill_lv_1_30: 1\n"
    "  deal_equip_fixup:\n"
    "    # 这件神话上衣附魔更好：最终伤害再+2%\n"
    "    '11011':\n"
    "      - index_deal_extra_percent_final_damage: 2\n"
    "    # 这件项链强化等级低一些\n"
    "    22400150:\n"
    "      - index_deal_strength_and_intelligence: -60\n"
    "      - 9: \"-2 * 5\"\n",
    // slot 1
    "  entries:\n"
    "    - extra_percent_crit_damage: 4\n"
    "    - increase_percent_attack_damage: 10\n",
    // slot 2: a buffer with an equipment and a bless-outfit fix-up
    "  entries:\n"
    "    - extra_bless_skill: 1\n"
    "    - extra_percent_bless_strength_and_intelligence: 2\n"
    "  buf_equip_fixup:\n"
    "    '11071':\n"
    "      - index_buf_bless_lv30: 1\n"
    "  huanzhuang_slot_fixup:\n"
    "    # 祝福换装换上的上衣另有一件辟邪玉\n"
    "    '11':\n"
    "      - index_buf_bless_extra_strength_and_intelligence: 20\n",
    // slot 3
    "  entries:\n"
    "    - extra_percent_final_damage: 3\n",
};

// The item's first line: "- names: ["<name>"]".
std::string names_line(std::string_view name) { return fmt::format("- names: [\"{}\"]\n", name); }

// N is deduced from the array itself, so a table can grow or shrink without a count to update.
template <size_t N>
std::string items_text(std::string_view header, const Item (&items)[N]) {
  std::string text(header);
  for (const Item& item : items) text += names_line(item.name) + std::string(item.body);
  return text;
}

// Starts with the header and the shared item, then appends an item per account in the order given.
// With no accounts the file still holds the shared item.
std::string accounts_text(const std::vector<DemoAccount>& accounts) {
  std::string text(kAccountHeader);
  text += kSharedItem;
  for (const DemoAccount& account : accounts) {
    // The cast turns a negative slot into a huge number, so one comparison covers both ends: with
    // four bodies, slots 0 to 3 pass, while -1 and 4 get no item. This has to come before
    // kAccountBodies is indexed below.
    if (static_cast<size_t>(account.slot) >= std::size(kAccountBodies)) continue;
    text += fmt::format("\n{}", names_line(account.save_area[kSaveName]));
    text += kAccountBodies[account.slot];
  }
  return text;
}

// Binary mode keeps each "\n" as one byte on Windows too. An existing file is replaced.
void write_text(const std::filesystem::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  // A stream that failed to open stays in the failed state through the write, so this test also
  // catches a bad path.
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

// Copies each name into a std::string of its own, in table order, so callers don't hold views into
// the tables.
template <size_t N>
std::vector<std::string> names_of(const Item (&items)[N]) {
  std::vector<std::string> names;
  for (const Item& item : items) names.emplace_back(item.name);
  return names;
}

}  // namespace

std::vector<std::string> demo_style_names() { return names_of(kStyles); }
std::vector<std::string> demo_creature_names() { return names_of(kCreatures); }

void write_settings_files(const std::vector<DemoAccount>& accounts, const std::filesystem::path& setting_dir) {
  // Has to come first, because opening an output stream creates a file but not its folder. A
  // folder that already exists is accepted.
  std::filesystem::create_directories(setting_dir);
  write_text(setting_dir / "styles.yaml", items_text(kStylesHeader, kStyles));
  write_text(setting_dir / "creatures.yaml", items_text(kCreaturesHeader, kCreatures));
  write_text(setting_dir / "account_other_bonus_attributes.yaml", accounts_text(accounts));
}

}  // namespace velk::demo
