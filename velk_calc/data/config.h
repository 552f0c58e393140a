// The configuration of one process, read from "config.toml".
//
// Records: plain structs with defaults (no pointers), so a whole Config can be
// copied into a work item; cereal support is in config_serialize.h. Each record
// lists its fields once in `for_each_field(record, visit)`, which calls
// visit(key, field) for every field in declaration order; the key is the name
// the field has in the file.
//
// Threads: config() may be called from any thread at any time. Loading builds a
// new Config apart (a copy of the current one with the file applied) and
// publishes it in one atomic step; readers keep the snapshot they hold alive.
// Loading itself is meant for one thread at a time (start-up, reload button).
//
// Errors: try_load_config() never throws and never ends the process; it returns
// the message and exit status to report. load_config() reports with
// notify_error and ends the process.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace velk {

// Marker base of every configuration section record.
struct ConfigInterface {
  bool operator==(const ConfigInterface&) const = default;
};

struct FontConfig : ConfigInterface {
  std::string family = "Microsoft YaHei";
  int size = 10;
  std::string weight = "bold";  // "bold" or "normal"

  bool operator==(const FontConfig&) const = default;
  template <class Self, class Visit>
  static void for_each_field(Self& self, Visit&& visit) {
    visit("family", self.family);
    visit("size", self.size);
    visit("weight", self.weight);
  }
};

struct FontsConfig : ConfigInterface {
  FontConfig guide_font{{}, "Microsoft YaHei", 10, "bold"};
  FontConfig mid_font{{}, "Microsoft YaHei", 14, "bold"};

  bool operator==(const FontsConfig&) const = default;
  template <class Self, class Visit>
  static void for_each_field(Self& self, Visit&& visit) {
    visit("guide_font", self.guide_font);
    visit("mid_font", self.mid_font);
  }
};

// Red, green, blue, each 0 to 255.
using RgbColour = std::array<int, 3>;

struct BackgroundConfig : ConfigInterface {
  RgbColour main{32, 34, 37};  // dark_main
  RgbColour sub{46, 49, 52};   // dark_sub
  RgbColour blue{29, 30, 36};  // dark_blue

  bool operator==(const BackgroundConfig&) const = default;
  template <class Self, class Visit>
  static void for_each_field(Self& self, Visit&& visit) {
    visit("main", self.main);
    visit("sub", self.sub);
    visit("blue", self.blue);
  }
};

// One column of a set block: slot code and god flag (0 or 1).
struct SlotOrder {
  int slot = 0;
  int god = 0;
  bool operator==(const SlotOrder&) const = default;
};

struct EquipBlockInfoConfig;

// A window: the main window or the window a nested block opens.
struct LayoutConfig : ConfigInterface {
  std::string title = "Brevandel-ver$version$ 魔改bySorvane 原创byKeldrow（韩服）ostrel";
  int window_width = 710;
  int window_height = 720;
  int window_x_offset = 0;
  int window_y_offset = 0;
  bool window_width_resizable = false;
  bool window_height_resizable = false;
  std::vector<EquipBlockInfoConfig> equip_block_infos;  // in building order

  // Replaces the blocks with the built-in default layout.
  void use_default_equip_block_infos();

  bool operator==(const LayoutConfig&) const;
  template <class Self, class Visit>
  static void for_each_field(Self& self, Visit&& visit) {
    visit("title", self.title);
    visit("window_width", self.window_width);
    visit("window_height", self.window_height);
    visit("window_x_offset", self.window_x_offset);
    visit("window_y_offset", self.window_y_offset);
    visit("window_width_resizable", self.window_width_resizable);
    visit("window_height_resizable", self.window_height_resizable);
    visit("equip_block_infos", self.equip_block_infos);
  }
};

// One block of the equipment grid. In the file `slot_orders` and `equips` are
// texts holding list literals; here they are the parsed lists.
struct EquipBlockInfoConfig : ConfigInterface {
  std::string name = "防具五件套";
  std::string type = "set_block";  // "set_block", "single_block" or "nested_block"
  int topleft_x = 0;
  int topleft_y = 0;
  int set_icon_width = 70;
  int set_equip_icon_height = 30;
  int equip_icon_width = 31;
  int set_code_start = 1;
  int set_code_end = 15;  // inclusive
  std::vector<SlotOrder> slot_orders{{11, 1}, {11, 0}, {13, 0}, {12, 0}, {15, 0}, {14, 0}};
  std::string set_index = "136";
  std::vector<std::int64_t> equips{13390150, 22390240, 23390450, 33390750,
                                   21390340, 31390540, 32390650};
  bool show_on_startup = false;
  LayoutConfig nested_block;

  bool operator==(const EquipBlockInfoConfig&) const = default;
  template <class Self, class Visit>
  static void for_each_field(Self& self, Visit&& visit) {
    visit("name", self.name);
    visit("type", self.type);
    visit("topleft_x", self.topleft_x);
    visit("topleft_y", self.topleft_y);
    visit("set_icon_width", self.set_icon_width);
    visit("set_equip_icon_height", self.set_equip_icon_height);
    visit("equip_icon_width", self.equip_icon_width);
    visit("set_code_start", self.set_code_start);
    visit("set_code_end", self.set_code_end);
    visit("slot_orders", self.slot_orders);
    visit("set_index", self.set_index);
    visit("equips", self.equips);
    visit("show_on_startup", self.show_on_startup);
    visit("nested_block", self.nested_block);
  }
};

// Defaulted here, where EquipBlockInfoConfig is complete.
inline bool LayoutConfig::operator==(const LayoutConfig&) const = default;

// The built-in block layout of the main window.
std::vector<EquipBlockInfoConfig> default_equip_block_infos();

struct ShowEquipTipsConfig : ConfigInterface {
  bool enable = true;

  bool operator==(const ShowEquipTipsConfig&) const = default;
  template <class Self, class Visit>
  static void for_each_field(Self& self, Visit&& visit) {
    visit("enable", self.enable);
  }
};

struct BatchOpConfig : ConfigInterface {
  bool check_all_including_god = true;
  bool reset_including_god = true;
  bool check_all_including_weapon = true;
  bool reset_including_weapon = true;

  bool operator==(const BatchOpConfig&) const = default;
  template <class Self, class Visit>
  static void for_each_field(Self& self, Visit&& visit) {
    visit("check_all_including_god", self.check_all_including_god);
    visit("reset_including_god", self.reset_including_god);
    visit("check_all_including_weapon", self.check_all_including_weapon);
    visit("reset_including_weapon", self.reset_including_weapon);
  }
};

struct UIConfig : ConfigInterface {
  FontsConfig fonts;
  BackgroundConfig background;
  LayoutConfig layout;
  ShowEquipTipsConfig show_equip_tips;
  BatchOpConfig batch_op;

  bool operator==(const UIConfig&) const = default;
  template <class Self, class Visit>
  static void for_each_field(Self& self, Visit&& visit) {
    visit("fonts", self.fonts);
    visit("background", self.background);
    visit("layout", self.layout);
    visit("show_equip_tips", self.show_equip_tips);
    visit("batch_op", self.batch_op);
  }
};

struct PruneConfig : ConfigInterface {
  double delta_between_lower_bound_and_max = 0;

  bool operator==(const PruneConfig&) const = default;
  template <class Self, class Visit>
  static void for_each_field(Self& self, Visit&& visit) {
    visit("delta_between_lower_bound_and_max", self.delta_between_lower_bound_and_max);
  }
};

struct HuanZhuangConfig : ConfigInterface {
  bool enable = true;
  std::vector<std::string> exclude_slot;  // two-digit slot codes such as "11"
  int max_replaced_count = 1;
  bool include_manual_huanzhuang = true;

  bool operator==(const HuanZhuangConfig&) const = default;
  template <class Self, class Visit>
  static void for_each_field(Self& self, Visit&& visit) {
    visit("enable", self.enable);
    visit("exclude_slot", self.exclude_slot);
    visit("max_replaced_count", self.max_replaced_count);
    visit("include_manual_huanzhuang", self.include_manual_huanzhuang);
  }
};

struct GifConfig : ConfigInterface {
  bool enable = true;
  double frame_rate = 10;

  bool operator==(const GifConfig&) const = default;
  template <class Self, class Visit>
  static void for_each_field(Self& self, Visit&& visit) {
    visit("enable", self.enable);
    visit("frame_rate", self.frame_rate);
  }
};

// Twice the logical processor count, at most 32 (at least 2).
int default_max_thread_for(unsigned logical_processors);

// Most worker processes started: four per logical processor, at most 32. A
// larger max_thread (also through default_max_thread) is cut to it, with a
// warning line from the main process.
int max_thread_limit_for(unsigned logical_processors);

// Most save slots: preset.xlsx gives each slot a column from B on, and a sheet
// ends at column XFD. A larger max_save_count fails the load.
inline constexpr int kMaxSaveCount = 16383;

struct MultiThreadingConfig : ConfigInterface {
  MultiThreadingConfig();

  int default_max_thread;
  int max_thread;  // 0 in the file means default_max_thread
  int start_parallel_computing_at_depth_n = 2;

  bool operator==(const MultiThreadingConfig&) const = default;
  template <class Self, class Visit>
  static void for_each_field(Self& self, Visit&& visit) {
    visit("default_max_thread", self.default_max_thread);
    visit("max_thread", self.max_thread);
    visit("start_parallel_computing_at_depth_n", self.start_parallel_computing_at_depth_n);
  }
};

struct DataTransferConfig : ConfigInterface {
  int batch_size = 1000;
  int batch_stage_double_upper_bound = 8000;
  int batch_linear_increase_size = 1000;
  int expected_qsize = 10;

  bool operator==(const DataTransferConfig&) const = default;
  template <class Self, class Visit>
  static void for_each_field(Self& self, Visit&& visit) {
    visit("batch_size", self.batch_size);
    visit("batch_stage_double_upper_bound", self.batch_stage_double_upper_bound);
    visit("batch_linear_increase_size", self.batch_linear_increase_size);
    visit("expected_qsize", self.expected_qsize);
  }
};

struct ExportResultAsExcelConfig : ConfigInterface {
  bool enable = false;
  std::string export_file_name = "排行结果.xlsx";
  int export_rank_count = 1000;

  bool operator==(const ExportResultAsExcelConfig&) const = default;
  template <class Self, class Visit>
  static void for_each_field(Self& self, Visit&& visit) {
    visit("enable", self.enable);
    visit("export_file_name", self.export_file_name);
    visit("export_rank_count", self.export_rank_count);
  }
};

struct DataFixupConfig : ConfigInterface {
  double extra_all_job_all_active_skill_lv_1_30_deal_1_45_rate = 0.8;

  bool operator==(const DataFixupConfig&) const = default;
  template <class Self, class Visit>
  static void for_each_field(Self& self, Visit&& visit) {
    visit("extra_all_job_all_active_skill_lv_1_30_deal_1_45_rate",
          self.extra_all_job_all_active_skill_lv_1_30_deal_1_45_rate);
  }
};

// Expression texts below are checked at load: they always evaluate.
struct SaveNameConfig : ConfigInterface {
  std::string save_name = "召唤";
  std::string score_to_damage_rate = "1 / 1077.97 * 3320";

  bool operator==(const SaveNameConfig&) const = default;
  template <class Self, class Visit>
  static void for_each_field(Self& self, Visit&& visit) {
    visit("save_name", self.save_name);
    visit("score_to_damage_rate", self.score_to_damage_rate);
  }
};

// In the file under "20s_damage" or "twenty_seconds_damage".
struct TwentySecondsDamageConfig : ConfigInterface {
  bool enable = true;
  std::string score_to_damage_rate = "1 / 1077.97 * 3320";
  std::vector<SaveNameConfig> save_name_configs;

  bool operator==(const TwentySecondsDamageConfig&) const = default;
  template <class Self, class Visit>
  static void for_each_field(Self& self, Visit&& visit) {
    visit("enable", self.enable);
    visit("score_to_damage_rate", self.score_to_damage_rate);
    visit("save_name_configs", self.save_name_configs);
  }
};

struct InititalDataConfig : ConfigInterface {
  std::string physical_and_mental = "2717 + 50 - 20";
  std::string intelligence = "2405 + 50 - 20";
  int base_job_passive_lv15_bless = 0;
  int base_job_passive_lv15_taiyang = 3;

  bool operator==(const InititalDataConfig&) const = default;
  template <class Self, class Visit>
  static void for_each_field(Self& self, Visit&& visit) {
    visit("physical_and_mental", self.physical_and_mental);
    visit("intelligence", self.intelligence);
    visit("base_job_passive_lv15_bless", self.base_job_passive_lv15_bless);
    visit("base_job_passive_lv15_taiyang", self.base_job_passive_lv15_taiyang);
  }
};

struct ConstConfig : ConfigInterface {
  double naiba_physical_and_mental_divisor = 630;
  double naima_intelligence_divisor = 675;
  double naima_sing_song_increase_rate_base = 1.25;
  double naima_sing_song_increase_rate_amplification_coef = 0.05;
  double nailuo_intelligence_divisor = 665;
  double nailuo_sing_song_increase_rate_base = 1.2;
  double nailuo_sing_song_increase_rate_amplification_coef = 0.05;
  double nailuo_sing_song_increase_rate_final_coef = 1.2;
  double naima_nailuo_mianban_delta = 487;

  bool operator==(const ConstConfig&) const = default;
  template <class Self, class Visit>
  static void for_each_field(Self& self, Visit&& visit) {
    visit("naiba_physical_and_mental_divisor", self.naiba_physical_and_mental_divisor);
    visit("naima_intelligence_divisor", self.naima_intelligence_divisor);
    visit("naima_sing_song_increase_rate_base", self.naima_sing_song_increase_rate_base);
    visit("naima_sing_song_increase_rate_amplification_coef",
          self.naima_sing_song_increase_rate_amplification_coef);
    visit("nailuo_intelligence_divisor", self.nailuo_intelligence_divisor);
    visit("nailuo_sing_song_increase_rate_base", self.nailuo_sing_song_increase_rate_base);
    visit("nailuo_sing_song_increase_rate_amplification_coef",
          self.nailuo_sing_song_increase_rate_amplification_coef);
    visit("nailuo_sing_song_increase_rate_final_coef",
          self.nailuo_sing_song_increase_rate_final_coef);
    visit("naima_nailuo_mianban_delta", self.naima_nailuo_mianban_delta);
  }
};

struct MiscConfig : ConfigInterface {
  bool check_dayouhun_dark_resistance = true;
  bool check_junshen_moving_speed = true;
  bool use_negative_equip_fixup_setting = false;
  bool use_huanzhuang_slot_fixup = false;

  bool operator==(const MiscConfig&) const = default;
  template <class Self, class Visit>
  static void for_each_field(Self& self, Visit&& visit) {
    visit("check_dayouhun_dark_resistance", self.check_dayouhun_dark_resistance);
    visit("check_junshen_moving_speed", self.check_junshen_moving_speed);
    visit("use_negative_equip_fixup_setting", self.use_negative_equip_fixup_setting);
    visit("use_huanzhuang_slot_fixup", self.use_huanzhuang_slot_fixup);
  }
};

// The three web pages of the link buttons; only http and https addresses are
// ever opened.
struct LinksConfig : ConfigInterface {
  std::string donate_page = "https://orlimar.example.com/donate.html";
  std::string skelmor_page = "https://orlimar.example.com/channel.html";
  std::string blog_page = "https://orlimar.example.com/blog.html";

  bool operator==(const LinksConfig&) const = default;
  template <class Self, class Visit>
  static void for_each_field(Self& self, Visit&& visit) {
    visit("donate_page", self.donate_page);
    visit("skelmor_page", self.skelmor_page);
    visit("blog_page", self.blog_page);
  }
};

// Where error reports go: the store address of a self-hosted error tracker
// and its public key. Nothing is sent while either is empty; the key never
// appears in logs or reports.
struct ErrorReportConfig : ConfigInterface {
  std::string endpoint;
  std::string key;

  bool operator==(const ErrorReportConfig&) const = default;
  template <class Self, class Visit>
  static void for_each_field(Self& self, Visit&& visit) {
    visit("endpoint", self.endpoint);
    visit("key", self.key);
  }
};

// The root section: keys at the top of the file.
struct Config : ConfigInterface {
  std::string log_level = "info";  // "debug", "info", "warning", "error", "critical"
  bool check_update_on_start = true;
  bool main_window_resizable = false;
  int max_save_count = 61;
  int max_log_file_count = 100;  // log files kept in "logs" (the newest); 0 or less keeps all
  std::string readme_page = "https://orlimar.example.com/README.html";
  bool destroy_result_windows_when_click_load_checklist_button = true;
  UIConfig ui;
  PruneConfig prune;
  HuanZhuangConfig huan_zhuang;
  GifConfig gif;
  MultiThreadingConfig multi_threading;
  DataTransferConfig data_transfer;
  ExportResultAsExcelConfig export_result_as_excel;
  DataFixupConfig data_fixup;
  TwentySecondsDamageConfig twenty_seconds_damage;
  InititalDataConfig initital_data;
  ConstConfig const_;  // key "const"
  MiscConfig misc;
  LinksConfig links;
  ErrorReportConfig error_report;

  bool operator==(const Config&) const = default;
  template <class Self, class Visit>
  static void for_each_field(Self& self, Visit&& visit) {
    visit("log_level", self.log_level);
    visit("check_update_on_start", self.check_update_on_start);
    visit("main_window_resizable", self.main_window_resizable);
    visit("max_save_count", self.max_save_count);
    visit("max_log_file_count", self.max_log_file_count);
    visit("readme_page", self.readme_page);
    visit("destroy_result_windows_when_click_load_checklist_button",
          self.destroy_result_windows_when_click_load_checklist_button);
    visit("ui", self.ui);
    visit("prune", self.prune);
    visit("huan_zhuang", self.huan_zhuang);
    visit("gif", self.gif);
    visit("multi_threading", self.multi_threading);
    visit("data_transfer", self.data_transfer);
    visit("export_result_as_excel", self.export_result_as_excel);
    visit("data_fixup", self.data_fixup);
    visit("twenty_seconds_damage", self.twenty_seconds_damage);
    visit("initital_data", self.initital_data);
    visit("const", self.const_);
    visit("misc", self.misc);
    visit("links", self.links);
    visit("error_report", self.error_report);
  }
};

// The process-wide configuration: all defaults until the first load. The
// snapshot stays valid (and unchanged) while the caller holds it.
std::shared_ptr<const Config> config();

struct ConfigLoadOutcome {
  bool ok = true;
  std::string message;  // the text to report when !ok
  int exit_status = 0;  // the status to end the process with when !ok
};

struct ConfigFileResult {
  ConfigLoadOutcome outcome;
  Config config;  // the base with the file applied; complete only when outcome.ok
};

// Reads `path` and applies it on top of `base` (the steps of a load without the
// publication). Sets the console log level; the main process logs the result.
ConfigFileResult apply_config_file(const std::string& path, const Config& base,
                                   bool main_process = true);

// Reads `path`, applies it on top of the current configuration, installs the
// default layout while the main layout has no blocks, and publishes the result.
// On failure the current configuration stays as it was. Sets the console log
// level from `log_level`; the main process also logs the loaded configuration.
ConfigLoadOutcome try_load_config(const std::string& path = "config.toml",
                                  bool main_process = true);

// Publishes `snapshot` as the current configuration, as a load does; lets a
// caller put back an earlier snapshot, which a reload (applied on top) can't.
void publish_config(std::shared_ptr<const Config> snapshot);

// try_load_config(); on failure notify_error() and the process ends with the
// outcome's exit status.
void load_config(const std::string& path = "config.toml", bool main_process = true);

// Text form for the debug log and error reports: {'key': value, ...} with
// nested sections nested; a set error_report.key shows as '***'.
std::string config_to_text(const Config& config);

}  // namespace velk
