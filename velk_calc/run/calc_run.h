// The calculation run: one press of the calculate button. Reads the game data and
// the custom values afresh, checks job and weapons, builds the candidate lists and
// the starting vector, creates the rankings with their fetching threads, runs the
// search in this thread and the worker pool, waits for all work, and hands the
// results to the result window and the export.
//
// The run talks to whoever started it only through CalcInputs (read once at the
// start) and CalcCallbacks (status texts, message boxes, result and export
// hand-over), so the main window and the headless mode share it whole.
//
// Threads: calc() runs in the calling thread (the calculation thread); the
// callbacks are called from it and must hand widget work to the window thread.
// Several runs may overlap; they share the pool and the work queue. Errors: the
// checks of the run end it with their messages; any other failure propagates out
// of calc() and is caught by calc_with_try_except() at the thread's boundary.
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "candidates.h"
#include "const.h"
#include "data_struct.h"
#include "equip_layout.h"
#include "error_report.h"
#include "export.h"
#include "game_data.h"
#include "min_heap.h"
#include "min_heap_with_queue.h"
#include "result_texts.h"
#include "save_workbook.h"
#include "shared_state.h"

namespace velk {

class WorkerPool;

// ---- texts of the run ----

inline constexpr std::string_view txt_status_preparing = "正在准备组合算法驱动...";
inline constexpr std::string_view txt_status_started = "开始计算";
inline constexpr std::string_view txt_status_collecting = "结果统计中";
inline constexpr std::string_view txt_status_collecting_n = "结果统计中 {} / 5";
inline constexpr std::string_view txt_status_done = "输出完成时间 = ";
inline constexpr std::string_view txt_status_stopped = "已停止计算，部分结果用时 = ";

inline constexpr std::string_view title_bad_parameters = "部分参数有误";
inline constexpr std::string_view msg_bad_job = "未选择职业或职业非法";
inline constexpr std::string_view msg_bad_weapon = "未选择武器或武器非法";
inline constexpr std::string_view msg_bad_element_cells =
    "preset.xlsx的B14、B15、B16、B18、B19均应为整数，请仔细检查，是否填空值了";

inline constexpr std::string_view title_hint = "提示";

inline constexpr std::string_view title_error = "出错啦";
inline constexpr std::string_view msg_calc_unhandled = "计算过程中出现了未处理的异常\n{}";
// Work items that failed or were lost: failed count, lost count, first failure.
inline constexpr std::string_view msg_work_items_failed =
    "本次计算有{}个计算项出错、{}个计算项丢失，排行结果不完整，请检查后重新计算\n第一个错误：{}";
// Appended to the finished status text and to the result window's title when
// work items failed or were lost.
inline constexpr std::string_view txt_result_incomplete = "（结果不完整）";
inline constexpr std::string_view txt_result_partial = " (已停止，部分结果)";

// Rankings of a job kind, in order, with their export sheet names.
struct RankingName {
  std::string_view name;
  std::string_view export_sheet_name;
};
const std::vector<RankingName>& ranking_names(JobKind kind);

// Results shown (`ui_top_n`).
inline constexpr int ui_top_n = 5;
// Capacity of every heap: 5, or export_rank_count when export is on and larger.
int heap_capacity(const Config& config);

// ---- inputs and outputs ----

// What the run takes from the main window, once, at its start: the options as
// values, parsed from their labels by whoever fills this in.
struct CalcInputs {
  std::string job;
  JobKind kind = JobKind::deal;      // of `job`
  std::vector<std::string> weapons;  // names, in the picker's order
  FightTime fight_time = FightTime::seconds_20;
  std::string title;
  std::string pet;
  Cooldown cooldown = Cooldown::off;
  Speed speed = Speed::middle;
  Shapeshifter shapeshifter = Shapeshifter::not_owned;
  int work_uniform_upgrades = 0;           // 0 to 11
  std::vector<std::string> transfer_from;  // other accounts' save names
  int max_transfer_count = 0;              // 0 to 11
  LegendDefaults legend_defaults = LegendDefaults::when_needed;
  std::string save_name;  // name of the current save slot
  TickStateMap select_item;  // one reading of the tick states
};

// The inputs from a save slot's choices, as a load gives them to the run. A
// label that names no value counts as the run has always read it: an unknown
// speed as middle, cooldown as on, any other option as its first value.
CalcInputs calc_inputs_from(const MainWindowChoices& choices, std::string save_name,
                            TickStateMap select_item);

// One ranking after the final drain.
struct RankingResult {
  std::string name;
  std::string export_sheet_name;
  std::vector<ResultEntry> entries;  // every kept entry, best first
  std::int64_t processed_result_count = 0;
  std::vector<RankDisplay> display;  // the result window's texts of each entry
};

using ScoredRecord = std::pair<double, ResultRecord>;

// Hand-over to the result window: the best five per ranking (one list for damage
// dealers, four for buffers).
struct ShownResults {
  JobKind kind = JobKind::deal;
  int ele_skill = 0;
  bool partial = false;  // the run was stopped: the best found until then
  std::vector<std::vector<ScoredRecord>> rankings;
  bool incomplete = false;  // work items failed or were lost: the rankings miss part of the search
  std::vector<std::vector<RankDisplay>> display;  // the texts of each shown rank
  std::string job;                                // the job box's text
  std::string cooldown_mode;                      // cooldown_mode_text()
  std::string element_correction;                 // element_correction_text(), may be empty
  std::string custom_values;                      // buf: buf_custom_values_text()
};

// The result window's title: "计算结果 - ver" and the version, marked when the
// run was stopped (partial) and when the results are incomplete.
std::string result_window_title(const ShownResults& results);

enum class MessageIcon { information, warning, error };

class CalcCallbacks {
 public:
  virtual ~CalcCallbacks() = default;
  // The status label of the main window.
  virtual void set_status(const std::string& text) = 0;
  // A message box over the main window; returns when the user has closed it.
  virtual void show_message(MessageIcon icon, const std::string& title, const std::string& text) = 0;
  // hide_result_window_if_exists.
  virtual void hide_result_window() = 0;
  virtual void show_results(const ShownResults& results) = 0;
  // All kept entries of every ranking with the column names and row builder of
  // the kind (export.h); export_result() there does nothing unless export is on.
  virtual void export_results(const ExportRequest& request) = 0;
};

// Read by the progress display of the main window while runs go on.
struct CalcProgressBoard {
  std::atomic<int> produced_items{0};  // work items put by the running calculation
  std::atomic<bool> producing{false};  // its search is still putting items
  // The share of the search space that the items put so far cover, estimated
  // from the last item's prefix (search_share_through); 1 once all are put.
  std::atomic<double> produced_share{0.0};
  std::mutex mutex;
  std::vector<std::shared_ptr<MinHeapWithQueue>> minheap_with_queues;  // guarded by mutex
  std::atomic<double> counting_start{0.0};                             // now_seconds() clock
};

// What start-up provides. Everything pointed to outlives the runs.
struct CalcEnvironment {
  std::filesystem::path game_data_path = "DATA.xlsx";
  std::filesystem::path save_path{save_workbook_file};
  const StartupGameData* game_data = nullptr;  // required
  SharedState* shared = nullptr;               // required: exit_calc, per-calculation slots
  WorkerPool* pool = nullptr;                  // required: the work queue (0 workers: runs items here)
  CalcProgressBoard* progress = nullptr;       // optional
  int workers_started = 0;
  // Save names of the slots as the program's application state holds them at the
  // start of the run, for the transfer candidates.
  std::vector<std::string> save_names;
};

// What a run did; the headless mode prints or writes it.
struct CalcOutcome {
  bool finished = false;
  bool stopped = false;  // finished early on a stop request (partial results)
  std::string message;  // why the run ended early
  JobKind kind = JobKind::deal;
  std::string job;
  std::vector<std::string> weapon_names;
  std::vector<std::string> weapon_codes;
  int ele_skill = 0;
  CombinationCounts counts;
  int work_items = 0;
  int failed_work_items = 0;  // items whose search failed in a worker (or here)
  int lost_work_items = 0;    // items held by a worker that died
  std::string first_work_failure;
  std::vector<RankingResult> rankings;
  double elapsed_seconds = 0;
};

// ---- entry points ----

// The run, in the calling thread. Ends early (finished false) on the checks of
// the run; throws on any other failure.
CalcOutcome calc(const CalcInputs& inputs, CalcEnvironment& env, CalcCallbacks& callbacks);

// calc() with every failure caught here: the failure is logged with its context,
// shown in the "出错啦" box, exit_calc returns to 1 and the result window closes;
// outside debug mode an error report is sent as well. Never throws.
CalcOutcome calc_with_try_except(const CalcInputs& inputs, CalcEnvironment& env,
                                 CalcCallbacks& callbacks);

// The calculate button: a new thread running calc_with_try_except on its own copy
// of the inputs. `env` and `callbacks` must outlive the thread; `done` (optional)
// receives the outcome in that thread.
std::thread calc_thread(CalcInputs inputs, CalcEnvironment& env, CalcCallbacks& callbacks,
                        std::function<void(CalcOutcome)> done = {});

// The stop button: logs "手动停止计算" and asks the running calculation to stop
// (exit_calc becomes exit_calc_stop_requested; the search in this thread and in
// every worker leaves its subtrees, and the run ends with the best results found
// so far). Returns false, changing nothing, when no search runs (exit_calc is
// not 0); a caller that knows a run is still preparing may store
// exit_calc_stop_requested itself: the run keeps it and its search ends at once.
// Any thread.
bool stop_calc(SharedState& shared);

// The main process's failure path: exit_calc, the result window hidden, the
// error line and box, then the report with context "calc" (ui_options and
// euqips from `inputs` when given) through deliver_report() to `target`
// (default: the configured one). Building or delivering the report never
// throws out of here.
void report_error_with_context(const std::string& failure_text, CalcEnvironment& env,
                               CalcCallbacks& callbacks, const CalcInputs* inputs = nullptr,
                               const ReportTarget* target = nullptr);

// The report of a main-process failure (sections "stacktrace_brief",
// "ui_options", "euqips", "config", "settings", "app", "device").
std::string calc_error_report(const std::string& failure_text, const CalcInputs* inputs,
                              const StartupGameData* game_data);

// ---- pieces of the run, for tests, the benchmark and the buffer branch ----

// The search state that calc() would search, for either job kind, built by the
// same steps but without exit_calc, the pool, the rankings or the numbering: one
// empty heap per ranking, no queues or shared handles; only `game_data` of `env`
// is needed. nullopt (with the reason in `why`) when the run would end early.
// Throws like calc().
std::optional<CalcStepData> prepare_search_state(const CalcInputs& inputs, CalcEnvironment& env,
                                                 CalcCallbacks& callbacks, std::string* why = nullptr);

// B14 + B15 + B16 + ele_skill - B18 + B19 + 13 from sheet "custom"; nullopt when a
// cell is not a whole number.
std::optional<long long> element_strength(const xlsx::Sheet& custom, int ele_skill);

}  // namespace velk
