/*
 * Writes a fixed guide text into its own folder under the install directory, replacing an earlier
 * copy.
 */
#include "tools/demo/usage_notes.h"

#include <fstream>
#include <stdexcept>
#include <string_view>

namespace velk::demo {

namespace {

// In a raw string, line breaks, spaces and quotes reach the file as typed, so reindenting these
// lines would change the guide. A closing parenthesis directly followed by a straight double quote
// would end the text early.
constexpr std::string_view kGuide = R"(计算器使用说明
==============

一、准备
  程序目录中需要有：DATA.xlsx（游戏数据）、preset.xlsx（存档）、config.toml（配置）、
  setting 文件夹（称号、宠物、账号特色）以及 image、set_name、ext_img 三个图片文件夹。
  请先解压完整个压缩包再运行，不要直接在压缩包里打开。

二、勾选装备
  1. 主界面按套装排列了所有装备图标，点击图标即勾选（亮）或取消（暗）。
  2. 点击每行开头的套装图标，会一次勾选或取消整套。
  3. 下方四个按钮打开智慧产物、轮回、时空、超界普雷等系列的小窗口，用法相同。
  4. “全选”勾选全部装备，“重置”全部取消。

三、选择职业和武器
  在职业下拉框选择职业，在武器下拉框中可以选择多把武器，计算时每把武器分别计算。
  同时选择输出时间（20秒或60秒）、称号、宠物、冷却补正和搜索速度。

四、计算
  点击“计算”开始，状态栏显示进度；点击“停止”可以中途结束。
  计算完成后右侧弹出结果窗口，显示前五名组合、属性明细和套装说明。
  奶系职业有祝福、一觉、综合、面板四个排行，可以在结果窗口中切换。

五、存档
  每个存档对应一个游戏账号。在存档下拉框选择存档后点“保存”或“读取”；
  在下拉框中输入新名字再点“改名”即可重命名存档。
  “跨界”可以选择其他账号，允许把其他账号拥有的装备计入搜索，数量由右边的数字限制。

六、配置
  config.toml 和 setting 文件夹中的 yaml 文件都可以用文本编辑器修改（请保存为 UTF-8）。
  点击“配置工具”按钮可以用表格方式编辑账号特色。修改后点击“重新加载配置”按钮生效。

七、示例数据
  自带的存档1为有约60件装备的输出号，存档2为可跨界的小号，存档3为奶系号，存档4拥有全部装备。
  数据和图片都是示例，请换成自己的数据使用。
)";

}  // namespace

void write_usage_notes(const std::filesystem::path& install_dir) {
  std::filesystem::path folder = install_dir / "使用说明";
  // The stream below can create the file but not its folder.
  std::filesystem::create_directories(folder);
  std::ofstream out(folder / "使用说明.txt", std::ios::binary);
  out << kGuide;
  // Also true when the file could not be opened, since writing to a failed stream leaves it
  // failed.
  if (!out) throw std::runtime_error("cannot write " + (folder / "使用说明.txt").string());
}

}  // namespace velk::demo
