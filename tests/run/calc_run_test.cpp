// Calculation run tests on a copy of the demo installation. This executable is
// also the worker program of its pool: started with the worker switch it runs the
// search routine instead of the tests.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>

#include <fmt/format.h>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <vector>
#include <thread>
#include <chrono>

#include "calc_run.h"
#include "common.h"
#include "config.h"
#include "equip_layout.h"
#include "export.h"
#include "http_test_server.h"
#include "json.h"
#include "min_heap_with_queue.h"
#include "parallel_dfs.h"
#include "producer_consumer.h"
#include "save_workbook.h"
#include "search_work.h"
#include "setting.h"
#include "worker_pool.h"
#include "xlsx.h"
#include "config_edit.h"

namespace velk {
namespace {

namespace fs = std::filesystem;

// Size of the pool that SetUp starts. environment() passes the same number on as workers_started,
// and the stop test compares the pool's count with it after a stopped run.
constexpr int kWorkers = 2;

struct Message {
  MessageIcon icon;
  std::string title;
  std::string text;
};

// Takes the place of the window: calls from a run are stored in the order they arrive, so a test
// can let a calculation end and then compare what it reported. Results and export requests are
// stored as copies and stay readable after the run has dropped its own.
class RecordingCallbacks : public CalcCallbacks {
 public:
  void set_status(const std::string& text) override {
    // Lets a test break a run at a chosen step: the run sets this status and gets an exception
    // from its own callback. The throw comes before the push, so the failing text is not among the
    // recorded ones.
    if (text == throw_on_status) throw std::runtime_error("status label gone");
    statuses.push_back(text);
  }
  void show_message(MessageIcon icon, const std::string& title, const std::string& text) override {
    messages.push_back({icon, title, text});
  }
  void hide_result_window() override { ++hides; }
  void show_results(const ShownResults& results) override { shown.push_back(results); }
  void export_results(const ExportRequest& request) override { exports.push_back(request); }

  std::string throw_on_status;
  std::vector<std::string> statuses;
  std::vector<Message> messages;
  int hides = 0;
  std::vector<ShownResults> shown;
  std::vector<ExportRequest> exports;
};

// Error boxes of notify_error, captured.
struct ErrorBoxes {
  // Held by the hook while it appends to texts.
  std::mutex mutex;
  std::vector<std::string> texts;
};
ErrorBoxes& error_boxes() {
  // Built on first use and kept to the end of the program, so the error hook can reach it without
  // capturing anything. The list isn't emptied between tests; a test has to compare its size
  // before and after a run.
  static ErrorBoxes boxes;
  return boxes;
}

// The demo installation copied into a private directory that is the working
// directory of the whole test program, with the pool started once.
class DemoInstallation : public ::testing::Environment {
 public:
  void SetUp() override {
    const fs::path demo = fs::path(VELK_BINARY_DIR) / "demo";
    ASSERT_TRUE(fs::exists(demo / "DATA.xlsx")) << "build the demo installation first (target demo_install)";
    // The process id keeps two test programs that run at once out of each other's copy. A
    // directory left behind under the same name is removed first, so no stale file mixes with the
    // new copy.
    dir = fs::temp_directory_path() / ("velk_calc_run_test_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::copy(demo, dir, fs::copy_options::recursive);
    // From here on relative names such as config.toml and DATA.xlsx mean the copies. Tests
    // overwrite and delete files there without touching the demo installation itself.
    fs::current_path(dir);
    set_error_box_hook([](const std::string&, const std::string& text) {
      std::lock_guard lock(error_boxes().mutex);
      error_boxes().texts.push_back(text);
    });
    // The configuration comes first because later steps read it: the save names need
    // max_save_count, and slot_inputs needs the layout.
    ASSERT_TRUE(try_load_config("config.toml").ok);
    load_settings(true);
    game_data = load_startup_game_data("DATA.xlsx");
    ASSERT_TRUE(game_data);
    xlsx::Workbook save = xlsx::Workbook::open(save_workbook_file);
    save_names = read_save_names(save, config()->max_save_count);
    // The pool is built on a reference to the shared state, so the state has to exist before it.
    shared.emplace(SharedState::create());
    WorkerPoolOptions options;
    options.worker_count = kWorkers;
    options.local_routine = search_work_routine;
    pool = std::make_unique<WorkerPool>(*shared, std::move(options));
    ASSERT_EQ(pool->worker_count(), kWorkers);
    // The global producer data holds a plain pointer that doesn't keep the pool alive. TearDown
    // sets it back to null before it destroys the pool, so the pointer doesn't outlive its target.
    producer_data.work_queue = pool.get();
  }
  void TearDown() override {
    producer_data.work_queue = nullptr;
    // The pool goes before the shared state it was built on, which is a member and lives until
    // this object is destroyed.
    pool.reset();
    // Leaves the directory before deleting it, so the process isn't left with a working directory
    // that no longer exists.
    fs::current_path(fs::temp_directory_path());
    fs::remove_all(dir);
  }

  // Hands out plain pointers into this object, valid from the end of SetUp until TearDown. The
  // struct itself is a new value on every call, so a test can set game_data_path or progress on
  // its own copy and the next test starts from the plain settings again.
  CalcEnvironment environment() {
    CalcEnvironment env;
    env.game_data = &*game_data;
    env.shared = &*shared;
    env.pool = pool.get();
    env.workers_started = kWorkers;
    env.save_names = save_names;
    return env;
  }

  // Reads one save slot into the inputs of a run. The tick map starts from the configured layout,
  // goes to load_save_slot together with the lists of known choices, and is moved into the result
  // last, when nothing here needs it any more. A slot past the number of save names makes at()
  // throw.
  CalcInputs slot_inputs(int slot) {
    TickStateMap select_item = make_tick_state_map(config()->ui.layout);
    SaveChoiceLists lists;
    lists.jobs = game_data->jobs;
    lists.styles = styles();
    lists.creatures = creatures();
    lists.job_weapons = [this](const std::string& job) { return get_job_weapons(*game_data, job); };
    MainWindowChoices choices = load_save_slot(save_workbook_file, slot, select_item, lists, save_names);
    return calc_inputs_from(choices, save_names.at(slot), std::move(select_item));
  }

  fs::path dir;
  std::optional<StartupGameData> game_data;
  std::vector<std::string> save_names;
  std::optional<SharedState> shared;
  std::unique_ptr<WorkerPool> pool;
};

// Set in main and left null in a worker process, which returns before that point. Tests and
// helpers reach the installation and its pool through it.
DemoInstallation* demo = nullptr;

// Sets a configuration for one test and puts the earlier one back afterwards
// (reloading config.toml would keep the keys it doesn't name).
class ScopedConfig {
 public:
  // saved_ takes the current configuration before the body publishes the edited one. The keys are
  // changed in a text copy that goes to a file of its own, so config.toml keeps its contents for
  // the next test.
  ScopedConfig(const std::string& table, const std::string& assignments) : saved_(config()) {
    const std::string path = "config_test.toml";
    std::ostringstream demo;
    demo << std::ifstream("config.toml").rdbuf();
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file. The load on the next line therefore sees the whole text.
    std::ofstream(path, std::ios::trunc) << velk::testing::with_config_keys(demo.str(), table, assignments);
    EXPECT_TRUE(try_load_config(path).ok);
  }
  // Runs also when an ASSERT leaves the test early, so a failed test doesn't hand its
  // configuration on to the next one.
  ~ScopedConfig() { publish_config(saved_); }

 private:
  std::shared_ptr<const Config> saved_;
};

// A slot (0: damage dealer, 2: buffer) cut down to a search small enough to run
// without pruning: at most two ticked pieces per slot and no shapeshifter,
// work-uniform or transfer variants.
CalcInputs small_inputs(int slot = 0) {
  CalcInputs inputs = demo->slot_inputs(slot);
  std::map<std::string, std::vector<std::string>> ticked_per_slot;
  std::vector<std::string> keys;
  for (const auto& [key, ticked] : inputs.select_item) {
    if (ticked == 1) keys.push_back(key);
  }
  // Sorted so that the two pieces kept per slot don't depend on the order in which the map yields
  // its keys.
  std::sort(keys.begin(), keys.end());
  for (const std::string& key : keys) {
    // The third and fourth characters of a key tell its slot. Inside the loop this reference hides
    // the parameter of the same name, which has done its work by then. With three ticked keys in
    // one slot, the first two in sorted order stay and the third is set to 0.
    std::vector<std::string>& slot = ticked_per_slot[key.substr(2, 2)];
    if (slot.size() < 2) {
      slot.push_back(key);
    } else {
      inputs.select_item[key] = 0;
    }
  }
  inputs.shapeshifter = Shapeshifter::not_owned;
  inputs.work_uniform_upgrades = 0;
  inputs.transfer_from.clear();
  inputs.max_transfer_count = 0;
  inputs.speed = Speed::very_slow;
  return inputs;
}

std::vector<double> scores_of(const std::vector<ResultEntry>& entries) {
  std::vector<double> scores;
  for (const ResultEntry& entry : entries) scores.push_back(entry.score);
  return scores;
}

// Differs from == in two cases: 0.0 and -0.0 don't match here, while a NaN matches another with
// the same bits.
bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The sizes are compared first, so that one index is valid in both arrays. Numbers must match bit
// for bit; code lists and texts are compared with ==.
bool same_record_bits(const ResultRecord& a, const ResultRecord& b) {
  if (a.base_array.size() != b.base_array.size() || a.overview_values.size() != b.overview_values.size()) return false;
  for (std::size_t i = 0; i < a.base_array.size(); ++i) {
    if (!same_bits(a.base_array[i], b.base_array[i])) return false;
  }
  for (std::size_t i = 0; i < a.overview_values.size(); ++i) {
    if (!same_bits(a.overview_values[i], b.overview_values[i])) return false;
  }
  return a.equips == b.equips && a.overview_texts == b.overview_texts && a.baibianguai == b.baibianguai &&
         a.not_owned_equips == b.not_owned_equips && a.huanzhuang_equips == b.huanzhuang_equips;
}

// Extra entries the in-process heaps keep, so that a score tied with the last
// kept rank is seen.
constexpr int kTieMargin = 100;

// The whole search of `inputs` in this thread (D = -1): every ranking's entries,
// kTieMargin more than a run keeps.
std::vector<MinHeapWithQueue> search_in_process(const CalcInputs& inputs) {
  CalcEnvironment env = demo->environment();
  RecordingCallbacks callbacks;
  std::string why;
  std::optional<CalcStepData> state = prepare_search_state(inputs, env, callbacks, &why);
  EXPECT_TRUE(state) << why;
  // ASSERT can't be used in a function that returns a value. EXPECT records the reason, and the
  // empty result keeps the code below from reading a missing state; the callers then stop at their
  // check of the ranking count.
  if (!state) return {};
  const std::vector<RankingName>& names = ranking_names(inputs.kind);
  EXPECT_EQ(state->calc_data.minheaps.size(), names.size());
  const int capacity = heap_capacity(*config()) + kTieMargin;
  // The heaps inside the state need the larger capacity too. With a capacity of 5 they would drop
  // the sixth-best entry before it reached the ranking, and a tie with the last kept rank would go
  // unseen. With the margin 5 becomes 105.
  for (MinHeap& heap : state->calc_data.minheaps) heap = MinHeap(capacity, config()->data_transfer.batch_size);
  std::vector<MinHeapWithQueue> local;
  state->calc_data.minheap_queues.clear();
  for (const RankingName& name : names) {
    auto queue = std::make_shared<LocalHeapQueue>();
    // The state and the local ranking share one queue object, which links the search to the heap
    // that is read afterwards. Both lists are filled in the order of ranking_names, so an index
    // means the same ranking in either.
    state->calc_data.minheap_queues.push_back(queue);
    local.emplace_back(std::string(name.name), MinHeap(capacity, 1000), queue);
  }
  // This line and the next two cut the search off from the pool: no depth at which work is handed
  // over, a maximum of its own that starts at 0, and a producer that fails the test if it is
  // called after all.
  state->pruning.start_parallel_computing_at_depth_n = -1;
  state->best.max_setopt = std::make_shared<LocalSharedInt>(0);
  state->operations.producer = [](CalcStepData&&) { FAIL() << "nothing is handed over with D = -1"; };
  parallel_dfs(*state);
  // The local heaps get their entries from the queues in this step; without it the caller would
  // find them empty. It comes after parallel_dfs has returned, when the search adds nothing more.
  for (MinHeapWithQueue& ranking : local) try_fetch_result(ranking);
  return local;
}

// Same scores in order and, where no score ties, the same records.
void expect_same_ranking(const RankingResult& pooled, const MinHeapWithQueue& local) {
  SCOPED_TRACE(pooled.name);
  const std::vector<ResultEntry> all = local.minheap.getTop();
  ASSERT_FALSE(all.empty());
  // A small search can give fewer entries than a run keeps: 3 results with a capacity of 5 are
  // compared as 3.
  const std::size_t kept = std::min<std::size_t>(all.size(), heap_capacity(*config()));
  const std::vector<ResultEntry> expected(all.begin(), all.begin() + kept);
  EXPECT_EQ(pooled.name, local.name);
  EXPECT_EQ(scores_of(pooled.entries), scores_of(expected));
  EXPECT_EQ(pooled.processed_result_count, local.minheap.processed_result_count());
  ASSERT_EQ(pooled.entries.size(), expected.size());
  // Every kept entry bit for bit: at each rank the same score, and a record of
  // the whole search with that score (ties may come in any order), none twice.
  std::set<std::size_t> used;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const ResultEntry& got = pooled.entries[i];
    ASSERT_TRUE(same_bits(got.score, expected[i].score)) << "rank " << i;
    bool found = false;
    // Looks at all entries, also past the kept ranks. If ranks 5 and 6 tie and five are kept, the
    // pool may hold the record that is sixth here, and that has to count as a match. The used set
    // stops one local record from serving two ranks.
    for (std::size_t j = 0; j < all.size() && !found; ++j) {
      if (!used.contains(j) && same_bits(all[j].score, got.score) && same_record_bits(all[j].record, got.record)) {
        used.insert(j);
        found = true;
      }
    }
    EXPECT_TRUE(found) << "rank " << i << " holds a record that the in-process search didn't give";
  }
}

// ---- a whole run ----

TEST(CalcRunTest, DamageDealerRunWithWorkersWalksEveryStepAndHandsOverTheResults) {
  CalcEnvironment env = demo->environment();
  RecordingCallbacks callbacks;
  const CalcInputs inputs = demo->slot_inputs(0);
  ASSERT_EQ(inputs.kind, JobKind::deal);
  // The index is global and grows over the whole test program, so it is compared with its value
  // before the run and not with a fixed number.
  const int calc_before = producer_data.calc_index.load();

  const CalcOutcome outcome = calc_with_try_except(inputs, env, callbacks);
  ASSERT_TRUE(outcome.finished) << outcome.message;
  // exit_calc is 0 while a calculation runs and 1 when none does, so it has to be back at 1
  // however a run ends.
  EXPECT_EQ(demo->shared->exit_calc().load(), 1);
  EXPECT_EQ(producer_data.calc_index.load(), calc_before + 1);
  EXPECT_EQ(callbacks.hides, 1);
  EXPECT_TRUE(callbacks.messages.empty());
  EXPECT_GT(outcome.work_items, 0);  // default hand-over after the second position
  EXPECT_EQ(outcome.work_items, producer_data.produced_count.load());

  // status texts in order
  ASSERT_GE(callbacks.statuses.size(), 4u);
  EXPECT_EQ(callbacks.statuses[0], txt_status_preparing);
  EXPECT_EQ(callbacks.statuses[1], txt_status_started);
  EXPECT_EQ(callbacks.statuses[2], txt_status_collecting);
  ASSERT_EQ(outcome.rankings.size(), 1u);
  const RankingResult& ranking = outcome.rankings[0];
  const std::size_t shown_count = std::min<std::size_t>(5, ranking.entries.size());
  ASSERT_GT(shown_count, 0u);
  // Three fixed texts, one for each shown result and the closing one: with 5 results that is 3 + 5
  // + 1 = 9.
  ASSERT_EQ(callbacks.statuses.size(), 3 + shown_count + 1);
  for (std::size_t i = 0; i < shown_count; ++i) {
    EXPECT_EQ(callbacks.statuses[3 + i], fmt::format("结果统计中 {} / 5", i + 1));
  }
  EXPECT_TRUE(callbacks.statuses.back().starts_with("输出完成时间 = ")) << callbacks.statuses.back();

  // rankings, hand-over to the window and the export
  EXPECT_EQ(ranking.name, "输出排行");
  EXPECT_EQ(ranking.export_sheet_name, "伤害排行");
  EXPECT_LE(ranking.entries.size(), 5u);
  // An entry must have been processed to be kept, so this count can't be lower than the number of
  // entries. It is higher when better scores pushed others out of the heap.
  EXPECT_GE(ranking.processed_result_count, static_cast<std::int64_t>(ranking.entries.size()));
  for (std::size_t i = 1; i < ranking.entries.size(); ++i) {
    EXPECT_GE(ranking.entries[i - 1].score, ranking.entries[i].score);
  }
  ASSERT_EQ(callbacks.shown.size(), 1u);
  EXPECT_EQ(callbacks.shown[0].kind, JobKind::deal);
  EXPECT_EQ(callbacks.shown[0].ele_skill, outcome.ele_skill);
  ASSERT_EQ(callbacks.shown[0].rankings.size(), 1u);
  ASSERT_EQ(callbacks.shown[0].rankings[0].size(), shown_count);
  // The window gets pairs: first is the score, second the record.
  EXPECT_EQ(callbacks.shown[0].rankings[0][0].first, ranking.entries[0].score);
  EXPECT_EQ(callbacks.shown[0].rankings[0][0].second, ranking.entries[0].record);
  ASSERT_EQ(callbacks.exports.size(), 1u);
  ASSERT_EQ(callbacks.exports[0].rankings.size(), 1u);
  EXPECT_EQ(callbacks.exports[0].rankings[0].sheet_name, "伤害排行");
  EXPECT_EQ(callbacks.exports[0].rankings[0].entries.size(), ranking.entries.size());
  EXPECT_EQ(callbacks.exports[0].col_names, deal_col_names());
  EXPECT_EQ(callbacks.exports[0].job_name, inputs.job);
  EXPECT_EQ(callbacks.exports[0].cool, label(inputs.cooldown));

  // every result is a whole combination with one of the chosen weapons
  for (const ResultEntry& entry : ranking.entries) {
    // Twelve codes: the weapon at index 0, then one piece for each of the 11 slots.
    ASSERT_EQ(entry.record.equips.size(), 12u);
    EXPECT_NE(std::find(outcome.weapon_codes.begin(), outcome.weapon_codes.end(), entry.record.equips[0]),
              outcome.weapon_codes.end());
    EXPECT_EQ(entry.record.base_array.size(), 32u);
  }
}

// Items that fail in the workers (a piece's row holds a text where a number
// belongs): the run finishes with what it has, tells the user once with the
// counts and the first failure, and marks status and results incomplete.
TEST(CalcRunTest, FailedWorkItemsAreToldOnceAndMarkTheResultIncomplete) {
  const fs::path damaged = "DATA_damaged.xlsx";
  fs::copy_file("DATA.xlsx", damaged, fs::copy_options::overwrite_existing);
  {
    xlsx::Workbook data = xlsx::Workbook::open(damaged);
    for (const xlsx::SheetRow& row : data.sheet("one").rows()) {
      // Column 1 of the sheet holds the piece's code, which selects the row whose third column
      // gets the text.
      if (row.cell(1).to_text() == "13010") data.set_text("one", row.index, 3, "三百");
    }
    data.save();
  }
  CalcEnvironment env = demo->environment();
  // The game data in the environment was read from the good file in SetUp, so the run can be
  // prepared as usual. The damaged path is what brings the bad row to the work items.
  env.game_data_path = damaged;
  RecordingCallbacks callbacks;
  const CalcOutcome outcome = calc_with_try_except(demo->slot_inputs(0), env, callbacks);
  ASSERT_TRUE(outcome.finished) << outcome.message;
  // More than one failure is needed here, or the single message below wouldn't show that several
  // failures are told together.
  EXPECT_GT(outcome.failed_work_items, 1);
  EXPECT_EQ(outcome.lost_work_items, 0);
  ASSERT_EQ(callbacks.messages.size(), 1u);
  EXPECT_EQ(callbacks.messages[0].title, "出错啦");
  EXPECT_EQ(callbacks.messages[0].text,
            fmt::format("本次计算有{}个计算项出错、0个计算项丢失，排行结果不完整，请检查后重新计算\n第一个错误：{}",
                        outcome.failed_work_items, outcome.first_work_failure));
  EXPECT_NE(outcome.first_work_failure.find("row of 13010"), std::string::npos) << outcome.first_work_failure;
  EXPECT_TRUE(callbacks.statuses.back().ends_with("（结果不完整）")) << callbacks.statuses.back();
  ASSERT_EQ(callbacks.shown.size(), 1u);
  EXPECT_EQ(result_window_title(callbacks.shown[0]), "计算结果 - ver4.0.2（结果不完整）");
  fs::remove(damaged);

  // the next calculation starts with no failure
  RecordingCallbacks clean;
  // A new environment drops the damaged path; with the old one the failures would come back.
  env = demo->environment();
  const CalcOutcome next = calc_with_try_except(small_inputs(), env, clean);
  ASSERT_TRUE(next.finished) << next.message;
  EXPECT_EQ(next.failed_work_items + next.lost_work_items, 0);
  EXPECT_TRUE(clean.messages.empty());
  EXPECT_FALSE(clean.shown.at(0).incomplete);
  EXPECT_EQ(result_window_title(clean.shown[0]), "计算结果 - ver4.0.2");
}

TEST(CalcRunTest, TwoRunsInARowBothFinishWithTheSameBestScores) {
  CalcEnvironment env = demo->environment();
  const CalcInputs inputs = small_inputs();  // no pruning: the scored set doesn't depend on timing
  RecordingCallbacks first_callbacks;
  RecordingCallbacks second_callbacks;
  const CalcOutcome first = calc(inputs, env, first_callbacks);
  const CalcOutcome second = calc(inputs, env, second_callbacks);
  ASSERT_TRUE(first.finished) << first.message;
  ASSERT_TRUE(second.finished) << second.message;
  // Scores must be exactly equal, because the same combinations go through the same arithmetic
  // whichever worker gets them. Records aren't compared, since entries with tied scores may change
  // places between runs.
  EXPECT_EQ(scores_of(first.rankings[0].entries), scores_of(second.rankings[0].entries));
  EXPECT_EQ(first.rankings[0].processed_result_count, second.rankings[0].processed_result_count);
  EXPECT_EQ(first.work_items, second.work_items);
  EXPECT_EQ(demo->shared->exit_calc().load(), 1);
}

// The result through the pool equals the whole search in this thread, for a
// search that doesn't depend on timing: no pruning (speed "超慢速") with
// hand-over, and D = -1 (no hand-over at all).
TEST(CalcRunTest, PoolResultEqualsTheInProcessSearch) {
  CalcEnvironment env = demo->environment();
  CalcInputs inputs = small_inputs();

  RecordingCallbacks callbacks;
  // Searched before the configuration is changed further down. The list also serves the third run,
  // whose inputs differ from these in speed alone.
  const std::vector<MinHeapWithQueue> local = search_in_process(inputs);
  ASSERT_EQ(local.size(), 1u);
  const std::vector<ResultEntry> expected = local[0].minheap.getTop();
  ASSERT_FALSE(expected.empty());

  const CalcOutcome pooled = calc(inputs, env, callbacks);
  ASSERT_TRUE(pooled.finished) << pooled.message;
  // More than one item shows that the work was really split up. Without this check, the comparison
  // would also hold for a run that did everything in one piece.
  EXPECT_GT(pooled.work_items, 1);
  ASSERT_EQ(pooled.rankings.size(), 1u);
  expect_same_ranking(pooled.rankings[0], local[0]);

  // Lasts to the end of the test, where the earlier configuration is put back. With 0 configured
  // nothing goes to the workers, which the zero work_items below confirm.
  ScopedConfig no_hand_over("multi_threading", "start_parallel_computing_at_depth_n = 0");
  inputs.speed = Speed::middle;
  const CalcOutcome in_thread = calc(inputs, env, callbacks);
  ASSERT_TRUE(in_thread.finished) << in_thread.message;
  EXPECT_EQ(in_thread.work_items, 0);
  // the best combination of the pruned search is the best of the full search
  ASSERT_FALSE(in_thread.rankings[0].entries.empty());
  // The top score alone is compared, as the pruned search may skip combinations that the full
  // search keeps at lower ranks.
  EXPECT_EQ(in_thread.rankings[0].entries[0].score, expected[0].score);
}

// A buffer run through the pool: its status texts, four rankings handed to the
// window and the export, and every ranking equal to the whole search in this
// thread (speed "超慢速": nothing depends on timing).
TEST(CalcRunTest, BufferRunThroughThePoolEqualsTheInProcessSearchInAllFourRankings) {
  CalcEnvironment env = demo->environment();
  const CalcInputs inputs = small_inputs(2);
  ASSERT_EQ(job_kind_of(inputs.job), JobKind::buf);
  const std::vector<MinHeapWithQueue> local = search_in_process(inputs);
  ASSERT_EQ(local.size(), 4u);

  RecordingCallbacks callbacks;
  const CalcOutcome pooled = calc_with_try_except(inputs, env, callbacks);
  ASSERT_TRUE(pooled.finished) << pooled.message;
  EXPECT_EQ(pooled.kind, JobKind::buf);
  EXPECT_GT(pooled.work_items, 1);
  EXPECT_EQ(demo->shared->exit_calc().load(), 1);
  EXPECT_TRUE(callbacks.messages.empty());
  ASSERT_EQ(callbacks.statuses.size(), 4u);  // no "结果统计中 n / 5" for buffers
  EXPECT_EQ(callbacks.statuses[0], txt_status_preparing);
  EXPECT_EQ(callbacks.statuses[1], txt_status_started);
  EXPECT_EQ(callbacks.statuses[2], txt_status_collecting);
  EXPECT_TRUE(callbacks.statuses[3].starts_with("输出完成时间 = ")) << callbacks.statuses[3];

  // Listed in the order of ranking_names, because rankings, shown results and export sheets are
  // matched by index below. The last sheet name is longer than the name of its ranking, which is
  // checked after the loop.
  const std::vector<std::string> sheets = {"祝福排行", "太阳排行", "综合排行", "太阳适用面板排行"};
  ASSERT_EQ(pooled.rankings.size(), 4u);
  ASSERT_EQ(callbacks.shown.size(), 1u);
  EXPECT_EQ(callbacks.shown[0].kind, JobKind::buf);
  ASSERT_EQ(callbacks.shown[0].rankings.size(), 4u);
  ASSERT_EQ(callbacks.exports.size(), 1u);
  const ExportRequest& request = callbacks.exports[0];
  EXPECT_EQ(request.col_names, buf_col_names());
  ASSERT_EQ(request.rankings.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    const RankingResult& ranking = pooled.rankings[i];
    expect_same_ranking(ranking, local[i]);
    EXPECT_EQ(ranking.export_sheet_name, sheets[i]);
    EXPECT_EQ(request.rankings[i].sheet_name, sheets[i]);
    EXPECT_EQ(request.rankings[i].entries.size(), ranking.entries.size());
    // The window's limit of five applies to every ranking on its own, so a buffer run can show up
    // to 4 * 5 = 20 entries.
    ASSERT_EQ(callbacks.shown[0].rankings[i].size(), std::min<std::size_t>(5, ranking.entries.size()));
    EXPECT_EQ(callbacks.shown[0].rankings[i][0].first, ranking.entries[0].score);
    for (const ResultEntry& entry : ranking.entries) {
      ASSERT_EQ(entry.record.equips.size(), 12u);
      EXPECT_NE(std::find(pooled.weapon_codes.begin(), pooled.weapon_codes.end(), entry.record.equips[0]),
                pooled.weapon_codes.end());
      EXPECT_EQ(entry.record.overview_texts.size(), 4u);
      EXPECT_EQ(entry.record.overview_values.size(), 2u);
    }
  }
  EXPECT_EQ(pooled.rankings[3].name, "面板排行");
  // the bless outfit switch took part: some result switches pieces in
  bool switched = false;
  for (const RankingResult& ranking : pooled.rankings) {
    for (const ResultEntry& entry : ranking.entries) switched = switched || !entry.record.huanzhuang_equips.empty();
  }
  EXPECT_TRUE(switched);
}

// With export on, the window still gets five while the export gets every kept
// entry; callbacks that start the export produce the workbook.
TEST(CalcRunTest, ExportEnabledHandsEveryKeptEntryToTheWorkbook) {
  // A count of 7 lies above the five that the window shows, so the two limits can be told apart: 7
  // entries in the ranking, 5 in the shown list.
  ScopedConfig export_on(
      "export_result_as_excel", "enable = true\nexport_rank_count = 7\nexport_file_name = \"deal_export.xlsx\"");
  class ExportingCallbacks : public RecordingCallbacks {
   public:
    void export_results(const ExportRequest& request) override {
      // The request is recorded first, then the export starts. Its future is kept as a member, so
      // that the test can wait for the file after the run is over.
      RecordingCallbacks::export_results(request);
      done = export_result(request, config()->export_result_as_excel);
    }
    std::future<bool> done;
  };
  CalcEnvironment env = demo->environment();
  ExportingCallbacks callbacks;
  fs::remove("deal_export.xlsx");
  const CalcOutcome outcome = calc(small_inputs(), env, callbacks);
  ASSERT_TRUE(outcome.finished) << outcome.message;
  ASSERT_TRUE(callbacks.done.valid());
  // get() waits until the export has ended. Opening the workbook earlier could find it absent or
  // half written.
  ASSERT_TRUE(callbacks.done.get());
  ASSERT_EQ(outcome.rankings[0].entries.size(), 7u);
  EXPECT_EQ(callbacks.shown[0].rankings[0].size(), 5u);

  xlsx::Workbook book = xlsx::Workbook::open("deal_export.xlsx");
  EXPECT_EQ(book.sheet_names(), std::vector<std::string>{"伤害排行"});
  const xlsx::Sheet& sheet = book.sheet("伤害排行");
  // One heading row and 7 entries make 8 rows, so rank 7 stands in row 8.
  EXPECT_EQ(sheet.max_row(), 8);
  EXPECT_EQ(sheet.cell(1, 1).to_text(), "排行");
  EXPECT_EQ(sheet.cell(8, 1), xlsx::CellValue::of_number(7));
  EXPECT_EQ(sheet.cell(2, 3).to_text(), outcome.job);
  fs::remove("deal_export.xlsx");
}

// ---- checks that end the run early ----

TEST(CalcRunTest, InvalidJobOrWeaponEndsTheRunWithItsBoxAndLeavesExitCalcAtOne) {
  CalcEnvironment env = demo->environment();
  const CalcInputs good = demo->slot_inputs(0);
  struct Case {
    std::string name;
    CalcInputs inputs;
    std::string text;
  };
  std::vector<Case> cases;
  cases.push_back({"unknown job", good, "未选择职业或职业非法"});
  cases.back().inputs.job = "职业选择";
  cases.push_back({"no weapon", good, "未选择武器或武器非法"});
  cases.back().inputs.weapons.clear();
  cases.push_back({"unknown weapon", good, "未选择武器或武器非法"});
  // The valid weapons stay in the list, so this case shows that a single unknown name is enough to
  // refuse the run.
  cases.back().inputs.weapons.push_back("没有这把武器");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingCallbacks callbacks;
    const int calc_before = producer_data.calc_index.load();
    const CalcOutcome outcome = calc_with_try_except(c.inputs, env, callbacks);
    EXPECT_FALSE(outcome.finished);
    EXPECT_EQ(outcome.message, c.text);
    ASSERT_EQ(callbacks.messages.size(), 1u);
    EXPECT_EQ(callbacks.messages[0].title, "部分参数有误");
    EXPECT_EQ(callbacks.messages[0].text, c.text);
    // The preparing text is the one status recorded: the checks refuse the inputs before the text
    // for a started search is set.
    EXPECT_EQ(callbacks.statuses, std::vector<std::string>{std::string(txt_status_preparing)});
    EXPECT_TRUE(callbacks.shown.empty());
    EXPECT_EQ(demo->shared->exit_calc().load(), 1);
    // A refused run uses up no index, as the checks come before the step that advances it.
    EXPECT_EQ(producer_data.calc_index.load(), calc_before);
  }
}

TEST(CalcRunTest, ElementCellsAreWholeNumbersCutTowardZero) {
  xlsx::Sheet custom("custom");
  custom.put(14, 2, xlsx::CellValue::of_number(3.9));   // counts as 3
  custom.put(15, 2, xlsx::CellValue::of_text(" 10 "));
  custom.put(16, 2, xlsx::CellValue::of_number(-2.7));  // counts as -2
  custom.put(18, 2, xlsx::CellValue::of_number(5));
  custom.put(19, 2, xlsx::CellValue::of_number(0));
  // The sum is 49, with the cell in row 18 subtracted. The negative cell shows the direction of
  // the cut: -2.7 counts as -2, where rounding down would give -3.
  EXPECT_EQ(element_strength(custom, 30), 3 + 10 - 2 + 30 - 5 + 0 + 13);
  // An empty text doesn't count as 0. One cell like this leaves the whole sum without a value.
  custom.put(19, 2, xlsx::CellValue::of_text(""));
  EXPECT_EQ(element_strength(custom, 30), std::nullopt);
  // A number cell is cut, but a text has to be a whole number already: the number 3.9 counts as 3
  // above, while this text is refused.
  custom.put(19, 2, xlsx::CellValue::of_text("1.5"));
  EXPECT_EQ(element_strength(custom, 30), std::nullopt);
}

TEST(CalcRunTest, EmptyElementCellEndsTheRunWithTheCellMessage) {
  const fs::path backup = "preset_backup.xlsx";
  fs::copy_file(save_workbook_file, backup, fs::copy_options::overwrite_existing);
  {
    xlsx::Workbook save = xlsx::Workbook::open(save_workbook_file);
    // Empties one of the cells that the element strength is summed from. The block ends before the
    // run starts, so the workbook object is gone when the run reads the file.
    save.set_empty("custom", 19, 2);
    save.save();
  }
  CalcEnvironment env = demo->environment();
  RecordingCallbacks callbacks;
  const std::size_t boxes_before = error_boxes().texts.size();
  const CalcOutcome outcome = calc_with_try_except(demo->slot_inputs(0), env, callbacks);
  // Put back before the checks begin. An ASSERT that left the test early would otherwise leave the
  // broken save to the tests after it.
  fs::copy_file(backup, save_workbook_file, fs::copy_options::overwrite_existing);
  EXPECT_FALSE(outcome.finished);
  // This failure arrives through the error box hook and not through the callbacks, so it is looked
  // for in the shared list.
  ASSERT_EQ(error_boxes().texts.size(), boxes_before + 1);
  EXPECT_EQ(error_boxes().texts.back(), msg_bad_element_cells);
  EXPECT_TRUE(callbacks.shown.empty());
  EXPECT_EQ(demo->shared->exit_calc().load(), 1);
}

// ---- failures at the thread's boundary ----

TEST(CalcRunTest, UnexpectedFailureIsCaughtShownAndExitCalcReturnsToOne) {
  CalcEnvironment env = demo->environment();
  RecordingCallbacks failing;
  failing.throw_on_status = std::string(txt_status_collecting);  // after the search, exit_calc is 0 then
  const CalcInputs inputs = demo->slot_inputs(0);
  const CalcOutcome outcome = calc_with_try_except(inputs, env, failing);
  EXPECT_FALSE(outcome.finished);
  EXPECT_EQ(demo->shared->exit_calc().load(), 1);
  EXPECT_EQ(failing.hides, 2);  // at the start and by the error report
  ASSERT_EQ(failing.messages.size(), 1u);
  EXPECT_EQ(failing.messages[0].title, "出错啦");
  EXPECT_TRUE(failing.messages[0].text.starts_with("计算过程中出现了未处理的异常\n")) << failing.messages[0].text;
  // The message has to carry two things: the text of the exception itself and, in the next check,
  // the step the run had reached when it was thrown.
  EXPECT_NE(failing.messages[0].text.find("status label gone"), std::string::npos);
  EXPECT_NE(failing.messages[0].text.find("collecting the results"), std::string::npos);
  EXPECT_TRUE(failing.shown.empty());

  // the thread entry point catches the same way, and the next run works
  RecordingCallbacks again;
  std::optional<CalcOutcome> threaded;
  // The callback writes the outcome through a reference to a local variable. join() returns after
  // the thread has ended, so the read below can't overlap with that write.
  calc_thread(inputs, env, again, [&](CalcOutcome o) { threaded = std::move(o); }).join();
  ASSERT_TRUE(threaded);
  EXPECT_TRUE(threaded->finished) << threaded->message;
}

TEST(CalcRunTest, MainProcessReportInTheFileAndAtTheTracker) {
  using velk::testing::HttpAnswer;
  using velk::testing::HttpTestServer;
  HttpTestServer server([](const velk::testing::HttpRequest&) { return HttpAnswer{200, "{}", ""}; });
  // Lies inside the installation directory, so TearDown deletes the report files along with it.
  const fs::path logs = demo->dir / "calc_report_logs";
  const ReportTarget target{server.url("/api/2/store/"), "k2", false, logs, {}};
  CalcEnvironment env = demo->environment();
  RecordingCallbacks callbacks;
  CalcInputs inputs = demo->slot_inputs(0);
  inputs.speed = Speed::fast;
  // Puts the state as it is during a run. If it stayed at 1, the check below would pass even when
  // the report didn't touch it.
  demo->shared->exit_calc().store(0);

  report_error_with_context("Traceback: scoring failed", env, callbacks, &inputs, &target);
  // The post may still be under way when the report call returns. Reading the server's requests
  // without this wait could find none.
  ASSERT_TRUE(wait_for_report_posts(std::chrono::seconds(20)));
  EXPECT_EQ(demo->shared->exit_calc().load(), 1);
  EXPECT_EQ(callbacks.hides, 1);
  ASSERT_EQ(callbacks.messages.size(), 1u);
  EXPECT_EQ(callbacks.messages[0].text, "计算过程中出现了未处理的异常\nTraceback: scoring failed");

  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(logs)) files.push_back(entry.path());
  ASSERT_EQ(files.size(), 1u);
  std::ostringstream text;
  text << std::ifstream(files[0], std::ios::binary).rdbuf();
  const rapidjson::Document report = parse_json(text.str());
  std::vector<std::string> sections;
  for (const auto& member : report["extra"].GetObject()) sections.emplace_back(member.name.GetString());
  // Comparing a list and not a set checks the order as well. The spelling of the third key belongs
  // to the report and has to match the lookup further down.
  EXPECT_EQ(sections, (std::vector<std::string>{"stacktrace_brief", "ui_options", "euqips", "config", "settings",
                                                "app", "device"}));
  EXPECT_STREQ(report["tags"]["context"].GetString(), "calc");
  EXPECT_STREQ(report["extra"]["stacktrace_brief"]["info"].GetString(), "Traceback: scoring failed");

  const rapidjson::Value& ui = report["extra"]["ui_options"];
  std::vector<std::string> ui_keys;
  for (const auto& member : ui.GetObject()) ui_keys.emplace_back(member.name.GetString());
  EXPECT_EQ(ui_keys, (std::vector<std::string>{"speed", "weapons", "job_name", "shuchu_time", "style", "creature",
                                               "cooldown", "baibianguai", "work_uniform", "transfer",
                                               "max_transfer_count", "use_pulei", "save_name"}));
  EXPECT_STREQ(ui["speed"].GetString(), "快速");
  EXPECT_STREQ(ui["job_name"].GetString(), inputs.job.c_str());
  EXPECT_STREQ(ui["save_name"].GetString(), inputs.save_name.c_str());
  ASSERT_EQ(ui["weapons"].Size(), inputs.weapons.size());
  EXPECT_STREQ(ui["weapons"][0].GetString(), inputs.weapons[0].c_str());

  // Candidates by slot with their names; the work uniforms one per slot.
  const rapidjson::Value& equips = report["extra"]["euqips"];
  ASSERT_EQ(equips["items"].Size(), 11u);
  ASSERT_GT(equips["items"][0].Size(), 0u);
  const rapidjson::Value& first = equips["items"][0][0];
  ASSERT_EQ(first.Size(), 2u);
  // Each candidate is a pair of code and name, and the name must be the one that the game data
  // gives for that code.
  EXPECT_EQ(demo->game_data->equip_index_to_realname.at(first[0].GetString()), first[1].GetString());
  EXPECT_EQ(equips["not_select_items"].Size(), 11u);
  EXPECT_EQ(equips["work_uniforms_items"].Size(), 11u);
  EXPECT_NE(std::string(report["extra"]["config"].GetString()).find("max_thread"), std::string::npos);
  EXPECT_TRUE(report["extra"]["settings"].IsObject());
  EXPECT_GT(report["extra"]["settings"].MemberCount(), 0u);

  const std::vector<velk::testing::HttpRequest> requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].path, "/api/2/store/");
  // The body sent has to equal the file byte for byte, which is why the file is read in binary
  // mode.
  EXPECT_EQ(requests[0].body, text.str());
  EXPECT_NE(requests[0].head.find("sentry_key=k2"), std::string::npos);
}

// The stop button on the long search (every piece owned, no pruning): the run
// ends early with the best results so far, the workers are idle again and the
// next run is whole. The stop's latency is measured by bench/stop_latency; the
// bound here only catches a stop that is not honoured at all.
TEST(CalcRunTest, StopEndsALongRunWithPartialResultsAndTheNextRunIsWhole) {
  CalcEnvironment env = demo->environment();
  CalcProgressBoard board;
  // The run publishes its heaps and its progress on the board while it works, which lets this
  // thread see when there is something to stop. The board is declared before the thread and is
  // still there when the thread has been joined.
  env.progress = &board;
  CalcInputs inputs = demo->slot_inputs(3);
  inputs.speed = Speed::very_slow;
  EXPECT_FALSE(stop_calc(*demo->shared));  // nothing runs: nothing changes
  EXPECT_EQ(demo->shared->exit_calc().load(), 1);

  RecordingCallbacks callbacks;
  std::promise<CalcOutcome> ended;
  // The outcome comes back through a promise, so this thread can wait for it with a time limit. A
  // plain join would block for the whole long search if the stop had no effect.
  std::thread thread = calc_thread(inputs, env, callbacks, [&](CalcOutcome o) { ended.set_value(std::move(o)); });
  std::future<CalcOutcome> outcome_future = ended.get_future();
  // wait until the search has scored some combinations, then stop
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  const auto scored = [&board] {
    // The run changes the board from its own thread, hence the lock. The first heap is looked at
    // after the list is known to hold one.
    std::lock_guard lock(board.mutex);
    return !board.minheap_with_queues.empty() && board.minheap_with_queues[0]->minheap.processed_result_count() > 0;
  };
  while (!scored() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (!scored()) {
    // Destroying a thread that is still joinable ends the program. The run is therefore stopped
    // and joined before FAIL leaves the test.
    stop_calc(*demo->shared);
    thread.join();
    FAIL() << "the long search scored nothing within a minute";
  }
  // the items put so far cover a part of the search, not all of it
  EXPECT_TRUE(board.producing.load());
  EXPECT_GT(board.produced_share.load(), 0.0);
  // A share of 1 would mean that the whole search had been handed out already, and the stop would
  // then have cut nothing off.
  EXPECT_LT(board.produced_share.load(), 1.0);
  // Taken right before the stop, so the wait for the first results is not part of the measured
  // time.
  const auto pressed = std::chrono::steady_clock::now();
  EXPECT_TRUE(stop_calc(*demo->shared));
  ASSERT_EQ(outcome_future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  const double stop_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - pressed).count();
  thread.join();
  const CalcOutcome outcome = outcome_future.get();
  RecordProperty("stop_seconds", std::to_string(stop_seconds));
  // A stopped run still counts as finished, because it hands over what it has. It is marked as
  // stopped in the outcome and as partial in what the window gets.
  ASSERT_TRUE(outcome.finished) << outcome.message;
  EXPECT_TRUE(outcome.stopped);
  EXPECT_EQ(demo->shared->exit_calc().load(), 1);
  EXPECT_EQ(demo->pool->worker_count(), kWorkers);
  ASSERT_EQ(callbacks.shown.size(), 1u);
  EXPECT_TRUE(callbacks.shown[0].partial);
  EXPECT_FALSE(callbacks.shown[0].rankings.at(0).empty());
  EXPECT_TRUE(callbacks.messages.empty());
  EXPECT_TRUE(callbacks.statuses.back().starts_with(std::string(txt_status_stopped))) << callbacks.statuses.back();

  // the next run searches everything again
  const CalcInputs small = small_inputs();
  RecordingCallbacks next_callbacks;
  // Uses the environment that still has the board of the stopped run, while the reference run gets
  // a new one. Equal processed counts show that nothing was skipped, which equal best scores alone
  // wouldn't prove.
  const CalcOutcome next = calc(small, env, next_callbacks);
  RecordingCallbacks reference_callbacks;
  CalcEnvironment reference_env = demo->environment();
  const CalcOutcome reference = calc(small, reference_env, reference_callbacks);
  ASSERT_TRUE(next.finished && !next.stopped) << next.message;
  EXPECT_EQ(scores_of(next.rankings[0].entries), scores_of(reference.rankings[0].entries));
  EXPECT_EQ(next.rankings[0].processed_result_count, reference.rankings[0].processed_result_count);
}

TEST(CalcRunTest, ExportEnabledKeepsMoreEntriesThanTheWindowShows) {
  Config config;
  EXPECT_EQ(heap_capacity(config), 5);
  // With the export on, the capacity follows export_rank_count, which is 1000 by default, but it
  // doesn't fall below the five entries that the window needs: a count of 3 still gives 5.
  config.export_result_as_excel.enable = true;
  EXPECT_EQ(heap_capacity(config), 1000);
  config.export_result_as_excel.export_rank_count = 3;
  EXPECT_EQ(heap_capacity(config), 5);
  EXPECT_EQ(job_kind_of("(奶系)炽天使"), JobKind::buf);
  EXPECT_EQ(job_kind_of("剑魂"), JobKind::deal);
  ASSERT_EQ(ranking_names(JobKind::buf).size(), 4u);
  EXPECT_EQ(ranking_names(JobKind::buf)[3].name, "面板排行");
  EXPECT_EQ(ranking_names(JobKind::buf)[3].export_sheet_name, "太阳适用面板排行");
}

}  // namespace
}  // namespace velk

int main(int argc, char** argv) {
  // Has to come before the test framework starts. The pool launches this same executable for its
  // workers, and a worker process leaves here with the result of run_worker. If it went on, it
  // would run the tests and start a pool of its own.
  if (auto worker = velk::parse_worker_args(argc, argv)) return velk::run_worker(*worker, velk::search_work_routine);
  testing::InitGoogleTest(&argc, argv);
  // GoogleTest takes ownership of a registered environment and deletes it, so there is a new here
  // and no delete. The registration has to precede RUN_ALL_TESTS, which calls SetUp before the
  // first test and TearDown after the last.
  velk::demo = new velk::DemoInstallation;
  testing::AddGlobalTestEnvironment(velk::demo);
  return RUN_ALL_TESTS();
}
