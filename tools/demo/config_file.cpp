/*
 * Holds the whole settings text as one string literal and writes it out unchanged. Nearly all of
 * it is comment lines that show a key with a sample value. The active lines are the
 * [multi_threading] header and start_parallel_computing_at_depth_n = 3, which hands deeper search
 * levels to the worker processes than the default of 2 named in the text.
 */
#include "tools/demo/config_file.h"

#include <fstream>
#include <stdexcept>

namespace velk::demo {

std::string config_file_text() {
  // The literal starts right after the opening parenthesis, so the first line of the output is the
  // first comment and not a blank line. A closing parenthesis directly followed by a double quote
  // would end the literal early; the slot_orders sample has a bracket between the two. The narrow
  // literal must be compiled as UTF-8 for the bytes to match the encoding named in the text. In
  // TOML a key belongs to the nearest active header above it, so log_level and its neighbours have
  // to stay above the first section.
  return R"(# 计算器配置文件（TOML 格式，UTF-8 编码）。
# 下面所有配置项都被注释掉了，程序使用内置默认值；要修改某项，去掉该行开头的 # 并改值，
# 对应的 [小节] 标题行也要一并去掉注释。修改后点主界面的“重新加载配置”按钮或重启程序生效。

# 控制台日志级别：debug、info、warning、error、critical 之一（日志文件始终记录 debug 及以上）
# log_level = "info"
# 启动时检查新版本
# check_update_on_start = true
# 结果窗口与自定义窗口是否可以拉伸
# main_window_resizable = false
# 存档数目
# max_save_count = 61
# logs 目录中保留的日志文件数（最新的这么多个），启动时删除更早的；0 表示全部保留
# max_log_file_count = 100
# 读取存档前先关闭已打开的结果窗口
# destroy_result_windows_when_click_load_checklist_button = true

# 字体：guide_font 用于主界面标签和提示，mid_font 用于结果窗口的大字
# [ui.fonts.guide_font]
# family = "Microsoft YaHei"
# size = 10
# weight = "bold"
# [ui.fonts.mid_font]
# family = "Microsoft YaHei"
# size = 14
# weight = "bold"

# 背景颜色，RGB 三个 0~255 的整数
# [ui.background]
# main = [32, 34, 37]
# sub = [46, 49, 52]
# blue = [29, 30, 36]

# 主窗口标题、大小与位置；$version$ 会被替换为版本号。
# equip_block_infos 为空时使用内置的装备格子布局；写了任何一个 [[ui.layout.equip_block_infos]] 就只显示所写的格子。
# [ui.layout]
# title = "Brevandel-ver$version$ 魔改bySorvane 原创byKeldrow（韩服）ostrel"
# window_width = 710
# window_height = 720
# window_x_offset = 0
# window_y_offset = 0
# window_width_resizable = false
# window_height_resizable = false
#
# 一个格子块的例子（set_block：按套装编号排成多行；slot_orders 为每列的（部位, 是否神话））：
# [[ui.layout.equip_block_infos]]
# name = "防具五件套"
# type = "set_block"
# topleft_x = 29
# topleft_y = 100
# set_icon_width = 71
# set_equip_icon_height = 30
# equip_icon_width = 31
# set_code_start = 1
# set_code_end = 15
# slot_orders = "[(11, 1), (11, 0), (13, 0), (12, 0), (15, 0), (14, 0)]"

# 装备名字的悬浮提示
# [ui.show_equip_tips]
# enable = true

# 全选与重置按钮是否包含神话装备和武器
# [ui.batch_op]
# check_all_including_god = true
# reset_including_god = true
# check_all_including_weapon = true
# reset_including_weapon = true

# 剪枝时从套装数上限中减去的余量，调大会搜索更多组合（更慢）
# [prune]
# delta_between_lower_bound_and_max = 0

# 奶系祝福换装：是否搜索、不换的部位、最多换几件、已穿神话时是否仍换下神话
# [huan_zhuang]
# enable = true
# exclude_slot = []
# max_replaced_count = 1
# include_manual_huanzhuang = true

# 神话装备动图
# [gif]
# enable = true
# frame_rate = 10

# 计算进程数：max_thread 为 0 时使用 default_max_thread（逻辑处理器数的两倍，最多 32）；
# start_parallel_computing_at_depth_n 为交给计算进程的搜索深度（默认 2）。
# 本演示的“全收集”存档组合很多，设为 3 时任务分得更细，几个计算进程分担得更均匀
[multi_threading]
# max_thread = 0
start_parallel_computing_at_depth_n = 3

# 计算进程向主进程回传结果的批量大小
# [data_transfer]
# batch_size = 1000
# batch_stage_double_upper_bound = 8000
# batch_linear_increase_size = 1000
# expected_qsize = 10

# 计算结束后把排行导出为表格
# [export_result_as_excel]
# enable = false
# export_file_name = "排行结果.xlsx"
# export_rank_count = 1000

# 输出职业把“Lv1~30主动技能”词条折算为“Lv1~45主动技能”时的系数
# [data_fixup]
# extra_all_job_all_active_skill_lv_1_30_deal_1_45_rate = 0.8

# 在分数旁显示估算的20秒伤害（单位：亿）；save_name_configs 可以为某个存档单独设置换算系数
# [20s_damage]
# enable = true
# score_to_damage_rate = "1 / 1077.97 * 3320"
# [[20s_damage.save_name_configs]]
# save_name = "剑魂主号"
# score_to_damage_rate = "1 / 1077.97 * 3320"

# 奶系的基础体精/智力与职业被动等级偏移
# [initital_data]
# physical_and_mental = "2717 + 50 - 20"
# intelligence = "2405 + 50 - 20"
# base_job_passive_lv15_bless = 0
# base_job_passive_lv15_taiyang = 3

# 奶系公式常数
# [const]
# naiba_physical_and_mental_divisor = 630
# naima_intelligence_divisor = 675
# naima_sing_song_increase_rate_base = 1.25
# naima_sing_song_increase_rate_amplification_coef = 0.05
# nailuo_intelligence_divisor = 665
# nailuo_sing_song_increase_rate_base = 1.2
# nailuo_sing_song_increase_rate_amplification_coef = 0.05
# nailuo_sing_song_increase_rate_final_coef = 1.2
# naima_nailuo_mianban_delta = 487

# 其他开关：暗抗与移速要求的检查、负数装备修正、换装部位修正
# [misc]
# check_dayouhun_dark_resistance = true
# check_junshen_moving_speed = true
# use_negative_equip_fixup_setting = false
# use_huanzhuang_slot_fixup = false
)";
}

void write_config_file(const std::filesystem::path& path) {
  // Binary mode keeps the line ends as "\n" on Windows too. An existing file is replaced, but a
  // missing parent directory is not created and makes the open fail.
  std::ofstream out(path, std::ios::binary);
  out << config_file_text();
  // A failed open puts the stream in a fail state in which the insertion does nothing, so this one
  // test after the write also reports a file that could not be opened.
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace velk::demo
