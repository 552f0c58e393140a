// A failing work item through real worker processes: a row of sheet "one" with
// a text cell fails the scoring of every item that sums it. This executable is
// also the worker program of its pool: started with the worker switch it sets
// up its log, reads config.toml and reports failed items to the configured
// tracker as a release build would (this build is a debug build, which sends
// nothing).
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "calc_run.h"
#include "common.h"
#include "config.h"
#include "config_edit.h"
#include "error_report.h"
#include "http_test_server.h"
#include "json.h"
#include "producer_consumer.h"
#include "save_workbook.h"
#include "search_work.h"
#include "setting.h"
#include "worker_pool.h"
#include "xlsx.h"

namespace velk {
namespace {

namespace fs = std::filesystem;
using velk::testing::HttpAnswer;
using velk::testing::HttpRequest;
using velk::testing::HttpTestServer;

// Stands in for the window. Messages are kept as "title|text", so that the test can count them and
// search one string; the status, window and export calls do nothing.
class RecordingCallbacks : public CalcCallbacks {
 public:
  void set_status(const std::string&) override {}
  void show_message(MessageIcon, const std::string& title, const std::string& text) override {
    messages.push_back(title + "|" + text);
  }
  void hide_result_window() override {}
  void show_results(const ShownResults& results) override { shown.push_back(results); }
  void export_results(const ExportRequest&) override {}
  std::vector<std::string> messages;
  std::vector<ShownResults> shown;
};

// Binary mode keeps the bytes as they are, which the comparison with the posted bodies relies on.
// A file that cannot be opened gives an empty string, not an error.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The iterator's order is unspecified and subdirectories are not entered, so callers must not rely
// on positions in the result.
std::vector<fs::path> files_in(const fs::path& dir, const std::string& prefix) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().filename().string().starts_with(prefix)) files.push_back(entry.path());
  }
  return files;
}

// Slot 0 of the demo, cut to at most two ticked pieces per slot and no variants.
CalcInputs small_inputs(const StartupGameData& game_data, const std::vector<std::string>& save_names) {
  TickStateMap select_item = make_tick_state_map(config()->ui.layout);
  SaveChoiceLists lists;
  lists.jobs = game_data.jobs;
  lists.styles = styles();
  lists.creatures = creatures();
  lists.job_weapons = [&](const std::string& job) { return get_job_weapons(game_data, job); };
  MainWindowChoices choices = load_save_slot(save_workbook_file, 0, select_item, lists, save_names);
  CalcInputs inputs = calc_inputs_from(choices, save_names.at(0), std::move(select_item));
  std::vector<std::string> keys;
  for (const auto& [key, ticked] : inputs.select_item) {
    if (ticked == 1) keys.push_back(key);
  }
  // Sorting makes the choice of pieces repeatable, whatever order the map yields.
  std::sort(keys.begin(), keys.end());
  std::map<std::string, int> per_slot;
  for (const std::string& key : keys) {
    // The two characters at offset 2 of the key are the slot. The count rises before the
    // comparison, so the first two ticked keys of a slot stay ticked and the third, with count 3,
    // is set to 0. Keeping two leaves the test one candidate to spoil and a sibling that can still
    // score.
    if (++per_slot[key.substr(2, 2)] > 2) inputs.select_item[key] = 0;
  }
  inputs.shapeshifter = Shapeshifter::not_owned;
  inputs.transfer_from.clear();
  inputs.max_transfer_count = 0;
  inputs.speed = Speed::very_slow;
  return inputs;
}

TEST(WorkerFailureTest, AFailedItemIsLoggedReportedAndTheRunStillEnds) {
  // The order of the setup matters: the configuration is written before it is loaded, the search
  // state is prepared from the intact workbook, then one cell is spoilt, and the workers start
  // last, when both files have their final content.
  const fs::path demo = fs::path(VELK_BINARY_DIR) / "demo";
  ASSERT_TRUE(fs::exists(demo / "DATA.xlsx")) << "build the demo installation first (target demo_install)";
  // The process id keeps concurrent runs apart, and the removal clears what an earlier process
  // with the same id may have left.
  const fs::path dir = fs::temp_directory_path() / ("velk_worker_failure_test_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::copy(demo, dir, fs::copy_options::recursive);
  // Files are opened by relative name from here on, in the workers' main() too, so the directory
  // has to change before the pool starts.
  fs::current_path(dir);
  // Reports are counted later by file name, so logs copied along with the demo must be gone.
  fs::remove_all("logs");
  fs::create_directories("logs");

  // The server has to exist before the configuration is written, because its URL becomes the
  // endpoint.
  HttpTestServer tracker([](const HttpRequest&) { return HttpAnswer{200, "{\"id\":\"1\"}", ""}; });
  std::ofstream("config.toml", std::ios::trunc) << velk::testing::with_config_keys(
      read_file("config.toml"), "error_report",
      "endpoint = \"" + tracker.url("/api/7/store/") + "\"\nkey = \"0123456789abcdef0123456789abcdef\"");
  ASSERT_TRUE(try_load_config("config.toml").ok);
  load_settings(true);
  std::optional<StartupGameData> game_data = load_startup_game_data("DATA.xlsx");
  ASSERT_TRUE(game_data);
  xlsx::Workbook save = xlsx::Workbook::open(save_workbook_file);
  const std::vector<std::string> save_names = read_save_names(save, config()->max_save_count);
  const CalcInputs inputs = small_inputs(*game_data, save_names);

  // A candidate of a prefix position with a sibling: the items of the sibling's
  // prefixes still score.
  SharedState shared = SharedState::create();
  CalcEnvironment env;
  env.game_data = &*game_data;
  env.shared = &shared;
  env.save_names = save_names;
  RecordingCallbacks callbacks;
  std::string why;
  std::optional<CalcStepData> state = prepare_search_state(inputs, env, callbacks, &why);
  ASSERT_TRUE(state) << why;
  std::string bad_code;
  // Takes the first candidate of the first position, out of two, that has at least two candidates.
  // With one candidate at position 0 and two at position 1, that is items[1][0]; if neither has a
  // sibling, the assertion below ends the test.
  for (int position = 0; position < 2 && bad_code.empty(); ++position) {
    if (state->candidates.items[position].size() >= 2) bad_code = state->candidates.items[position][0];
  }
  ASSERT_FALSE(bad_code.empty());
  {
    xlsx::Workbook data = xlsx::Workbook::open("DATA.xlsx");
    data.set_text("one", game_data->equip_index_to_row_index.at(bad_code), 3, "abc");  // column C
    data.save();
  }

  // The workers start now and read the configuration with the tracker.
  WorkerPoolOptions options;
  options.worker_count = 2;
  options.local_routine = search_work_routine;
  WorkerPool pool(shared, std::move(options));
  ASSERT_EQ(pool.worker_count(), 2);
  // This points at a local pool, so it is cleared right after the run, before the pool goes out of
  // scope.
  producer_data.work_queue = &pool;
  env.pool = &pool;
  env.workers_started = 2;

  const CalcOutcome outcome = calc_with_try_except(inputs, env, callbacks);
  producer_data.work_queue = nullptr;
  EXPECT_TRUE(outcome.finished) << outcome.message;
  EXPECT_EQ(shared.exit_calc().load(), 1);
  ASSERT_EQ(outcome.rankings.size(), 1u);
  EXPECT_FALSE(outcome.rankings[0].entries.empty());  // from the items that did not fail
  // An item that sums the spoilt row fails as a whole, so no ranked outfit may contain the code.
  for (const ResultEntry& entry : outcome.rankings[0].entries) {
    EXPECT_EQ(std::count(entry.record.equips.begin(), entry.record.equips.end(), bad_code), 0);
  }

  // One report file per failed item, written before the item was answered.
  const std::vector<fs::path> reports = files_in("logs", "error_report_");
  ASSERT_FALSE(reports.empty());
  // Some items failed but not all of them, or the run would show nothing about the remaining ones.
  ASSERT_LT(static_cast<int>(reports.size()), outcome.work_items);
  const std::string failure = fmt::format("sheet \"one\", row of {}: cell C{} holds no number", bad_code,
                                          game_data->equip_index_to_row_index.at(bad_code));
  std::set<std::string> report_texts;
  for (const fs::path& path : reports) {
    const std::string text = read_file(path);
    report_texts.insert(text);
    const rapidjson::Document report = parse_json(text);
    EXPECT_STREQ(report["tags"]["context"].GetString(), "worker");
    EXPECT_STREQ(report["extra"]["stacktrace_brief"]["info"].GetString(), failure.c_str());
    const rapidjson::Value& args = report["extra"]["worker_task_info"]["args"];
    ASSERT_EQ(args.Size(), 1u);
    EXPECT_NE(std::string(args[0]["items"].GetString()).find(bad_code), std::string::npos);
    EXPECT_TRUE(args[0].HasMember("current_index"));
    EXPECT_NE(std::string(report["extra"]["config"].GetString()).find(tracker.url("/api/7/store/")),
              std::string::npos);
  }

  // The run counts them and says so once.
  EXPECT_EQ(outcome.failed_work_items, static_cast<int>(reports.size()));
  EXPECT_EQ(outcome.lost_work_items, 0);
  EXPECT_EQ(outcome.first_work_failure, failure);
  // One message for the whole run, however many items failed. The assertion also guards the index
  // below.
  ASSERT_EQ(callbacks.messages.size(), 1u);
  EXPECT_NE(callbacks.messages[0].find(fmt::format("本次计算有{}个计算项出错、0个计算项丢失", reports.size())),
            std::string::npos)
      << callbacks.messages[0];

  // The workers' log files hold their box texts.
  std::string worker_logs;
  for (const fs::path& path : files_in("logs", "calc_worker#")) worker_logs += read_file(path);
  for (const std::string& line : {std::string("个计算项的搜索搭配过程中出现了未处理的异常\n") + failure,
                                  "unhandled exception=" + failure}) {
    EXPECT_NE(worker_logs.find(line), std::string::npos) << line << "\n---\n" << worker_logs;
  }
  EXPECT_NE(worker_logs.find("工作线程worker#"), std::string::npos);

  // The tracker receives the same documents; the posts run on the workers'
  // own threads, so they may arrive after the run.
  std::vector<HttpRequest> requests;
  // At most 200 waits of 50 ms, ten seconds in all; the loop ends as soon as enough requests are
  // in.
  for (int i = 0; i < 200 && requests.size() < reports.size(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    requests = tracker.requests();
  }
  ASSERT_EQ(requests.size(), reports.size());
  // Sets, since the arrival order is open. They drop duplicates, so the size check above is needed
  // as well. Equality means that the posted bodies match the report files byte for byte.
  std::set<std::string> bodies;
  for (const HttpRequest& request : requests) {
    EXPECT_EQ(request.path, "/api/7/store/");
    EXPECT_NE(request.head.find("sentry_key=0123456789abcdef0123456789abcdef"), std::string::npos);
    bodies.insert(request.body);
  }
  EXPECT_EQ(bodies, report_texts);

  // Leaves the directory before deleting it. A failed ASSERT returns earlier, and then the copy
  // stays on disk.
  fs::current_path(fs::temp_directory_path());
  fs::remove_all(dir);
}

}  // namespace
}  // namespace velk

int main(int argc, char** argv) {
  // This is decided before GoogleTest starts: a worker process runs its loop and returns that
  // result without running the tests. Its log is named after its number, which is how the test
  // finds the worker logs.
  if (auto worker = velk::parse_worker_args(argc, argv)) {
    velk::setup_logging(velk::worker_name(worker->number));
    velk::load_config("config.toml", false);
    velk::load_settings(false);
    return velk::run_worker(*worker, velk::search_work_routine,
                            [](const std::string& name, std::exception_ptr failure, int processed_count,
                               const std::string& tables, const std::string& item) {
                              velk::ReportTarget target = velk::configured_report_target();
                              target.debug_build = false;
                              velk::report_error_in_worker(name, std::move(failure), processed_count, tables,
                                                           item, target);
                            });
  }
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
