/*
 * Checks that hardware facts are read from a directory tree shaped like /proc and /sys, and that a
 * worker's exception ends up in an error box, a JSON file and, where allowed, a post to a tracker.
 * The inputs and reports live in directories emptied for each test, and a local HTTP server plays
 * the tracker where requests are inspected. Posts run on their own thread, so a test must call
 * wait_for_report_posts before it looks at the server's requests.
 */
#include "error_report.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "common.h"
#include "http_test_server.h"
#include "json.h"
#include "log_capture.h"
#include "parallel_dfs.h"
#include "search_fixture.h"
#include "search_work.h"

namespace velk {
namespace {

namespace fs = std::filesystem;
using testing::HttpAnswer;
using testing::HttpRequest;
using testing::HttpTestServer;

// Wipes what an earlier run left behind, since the tests count the files exactly. Tests that share
// a name would delete each other's files.
fs::path fresh_dir(const std::string& name) {
  const fs::path dir = fs::path(VELK_BINARY_DIR) / "error_report_test" / name;
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

void write_file(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // code under test reads it.
  std::ofstream(path) << text;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A missing directory gives an empty list instead of an exception. The order of the files is
// unspecified, so callers must not rely on it.
std::vector<fs::path> reports_in(const fs::path& dir) {
  std::vector<fs::path> files;
  if (!fs::exists(dir)) return files;
  for (const auto& entry : fs::directory_iterator(dir)) files.push_back(entry.path());
  return files;
}

// Names come in document order, so comparing them with a vector also pins the order of the
// members. The value must be an object.
std::vector<std::string> member_names(const rapidjson::Value& object) {
  std::vector<std::string> names;
  for (const auto& member : object.GetObject()) names.emplace_back(member.name.GetString());
  return names;
}

TEST(ErrorReportTest, HardwareFromProcAndDmi) {
  const fs::path root = fresh_dir("hardware");
  // Two packages of two cores, each core with two threads.
  std::string cpuinfo;
  for (int package = 0; package < 2; ++package) {
    // thread % 2 gives the core ids 0, 1, 0, 1 in each package. The eight processors therefore
    // form four distinct pairs of package and core, which is the expected number; core ids alone
    // would give two.
    for (int thread = 0; thread < 4; ++thread) {
      cpuinfo += fmt::format("processor\t: {}\nmodel name\t: Test CPU {}\nphysical id\t: {}\ncore id\t\t: {}\n\n",
                             package * 4 + thread, package, package, thread % 2);
    }
  }
  write_file(root / "full/proc/cpuinfo", cpuinfo);
  // The trailing blanks and the line break must be trimmed from the manufacturer.
  write_file(root / "full/sys/class/dmi/id/board_vendor", "Board Maker  \n");
  // An entry without package and core ids still counts as one CPU, and its missing vendor file
  // reads as empty text.
  write_file(root / "no_cores/proc/cpuinfo", "processor : 0\nmodel name : Small\n");

  const HardwareInfo full = get_hardward_info(root / "full");
  // The packages have different names to show that the last entry read decides.
  EXPECT_EQ(full.cpu_name, "Test CPU 1");
  EXPECT_EQ(full.physical_cpu_num, 4);
  EXPECT_EQ(full.manufacturer, "Board Maker");
  const HardwareInfo no_cores = get_hardward_info(root / "no_cores");
  EXPECT_EQ(no_cores.physical_cpu_num, 1);
  EXPECT_EQ(no_cores.manufacturer, "");
  // A root that doesn't exist yields empty values and zero, not an error.
  const HardwareInfo nothing = get_hardward_info(root / "missing");
  EXPECT_EQ(nothing.cpu_name, "");
  EXPECT_EQ(nothing.physical_cpu_num, 0);
}

// A real work item of a small search, with its tables.
std::pair<std::string, std::string> work_item() {
  CalcStepData state = testing_fixture::random_deal_state(7, {2, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1}, 100,
                                                          std::make_shared<LocalHeapQueue>());
  state.pruning.start_parallel_computing_at_depth_n = 2;
  // The tables are serialized before the search runs on the state; the item is filled in later by
  // the producer.
  std::pair<std::string, std::string> out{serialize_search_tables(state), {}};
  state.operations.producer = [&out](CalcStepData&& copy) {
    // Only the first item is kept, and later ones are dropped. The lambda holds a reference to
    // out, which works because the search is called before this function returns.
    if (out.second.empty()) out.second = serialize_work_item(copy);
  };
  parallel_dfs(state);
  return out;
}

class WorkerReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Collects each box as title and text joined by "|", so a test can check both in one
    // comparison.
    set_error_box_hook([this](const std::string& title, const std::string& text) { boxes_.push_back(title + "|" + text); });
  }
  // The hook captures this, so it has to be removed before the fixture is destroyed.
  void TearDown() override { set_error_box_hook(nullptr); }
  std::vector<std::string> boxes_;
};

TEST_F(WorkerReportTest, ItemStateInTheFileAndAtTheTracker) {
  HttpTestServer server([](const HttpRequest&) { return HttpAnswer{200, "{\"id\":\"1\"}", ""}; });
  const fs::path dir = fresh_dir("worker");
  const auto [tables, item] = work_item();
  ReportTarget target{server.url("/api/1/store/"), "abc123", false, dir / "logs", {}};

  testing::LogCapture log;
  report_error_in_worker("worker#2", std::make_exception_ptr(std::runtime_error("cell is not a number")), 3,
                         tables, item, target);
  // Without the wait, the request list could be read before the post arrives.
  ASSERT_TRUE(wait_for_report_posts(std::chrono::seconds(20)));
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0], "出错啦|工作线程worker#2在处理第3个计算项的搜索搭配过程中出现了未处理的异常\ncell is not a number");
  EXPECT_NE(log.text().find("work thread worker#2 unhandled exception=cell is not a number when processing 3th "
                            "work\nargs=items="),
            std::string::npos)
      << log.text();

  const std::vector<fs::path> files = reports_in(dir / "logs");
  ASSERT_EQ(files.size(), 1u);
  const std::string text = read_file(files[0]);
  const rapidjson::Document report = parse_json(text);
  EXPECT_EQ(member_names(report["extra"]), (std::vector<std::string>{"worker_task_info", "stacktrace_brief",
                                                                      "config", "settings", "app", "device"}));
  const rapidjson::Value& args = report["extra"]["worker_task_info"]["args"];
  // The one entry holds the item's state as JSON members, not as a serialized string.
  ASSERT_EQ(args.Size(), 1u);
  EXPECT_TRUE(args[0].HasMember("items"));
  EXPECT_TRUE(args[0].HasMember("current_index"));
  EXPECT_STREQ(report["extra"]["stacktrace_brief"]["info"].GetString(), "cell is not a number");
  EXPECT_STREQ(report["tags"]["context"].GetString(), "worker");
  EXPECT_EQ(member_names(report["extra"]["device"]),
            (std::vector<std::string>{"uuid", "node", "osName", "osVersion", "release", "architecture", "processor",
                                      "logical_cpu_num", "physical_cpu_num", "cpu_name", "manufacturer", "time",
                                      "timezone"}));
  EXPECT_EQ(member_names(report["extra"]["app"]), (std::vector<std::string>{"releaseStage", "version", "release_time"}));

  // The tracker got the same document with the key in its header only.
  const std::vector<HttpRequest> requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].path, "/api/1/store/");
  // The posted body must equal the file byte for byte, not just hold the same values.
  EXPECT_EQ(requests[0].body, text);
  EXPECT_NE(requests[0].head.find("sentry_key=abc123"), std::string::npos);
  EXPECT_EQ(text.find("abc123"), std::string::npos);
}

TEST_F(WorkerReportTest, BeforeTheFirstItemAndWhenNothingMaySend) {
  HttpTestServer server([](const HttpRequest&) { return HttpAnswer{500, "", ""}; });
  const fs::path dir = fresh_dir("unsent");
  struct Case {
    std::string endpoint;
    std::string key;
    bool debug_build;
  };
  // Each case blocks sending for one reason alone: a debug build, an empty key, an empty endpoint.
  // The other two settings would allow it.
  const Case cases[] = {{server.url(), "k", true}, {server.url(), "", false}, {"", "k", false}};
  for (const Case& c : cases) {
    ReportTarget target{c.endpoint, c.key, c.debug_build, dir / "logs", {}};
    // Item number 0 with empty tables and an empty item stands for a failure before any work was
    // taken; the report then has an empty args array.
    report_error_in_worker("worker#1", std::make_exception_ptr(std::runtime_error("early")), 0, "", "", target);
  }
  ASSERT_TRUE(wait_for_report_posts(std::chrono::seconds(20)));
  // Checked after the wait, so an empty list means nothing was sent rather than not sent yet.
  EXPECT_TRUE(server.requests().empty());
  const std::vector<fs::path> files = reports_in(dir / "logs");
  // The three reports go to one directory in quick succession, so each needs a file name of its
  // own or one would overwrite another.
  ASSERT_EQ(files.size(), 3u);
  for (const fs::path& file : files) {
    const rapidjson::Document report = parse_json(read_file(file));
    EXPECT_EQ(report["extra"]["worker_task_info"]["args"].Size(), 0u);
  }
  EXPECT_EQ(boxes_.size(), 3u);
  EXPECT_NE(boxes_[0].find("第0个计算项"), std::string::npos);
}

TEST_F(WorkerReportTest, AnUnreachableTrackerNeitherBlocksNorThrows) {
  const fs::path dir = fresh_dir("unreachable");
  // A port nobody listens on: the post fails on its own thread.
  ReportTarget target{"http://127.0.0.1:9/store/", "k", false, dir / "logs", {}};
  const auto started = std::chrono::steady_clock::now();
  report_error_in_worker("worker#1", std::make_exception_ptr(std::runtime_error("x")), 1, "", "", target);
  // Measures the call alone: the caller must get control back without waiting for the post.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
  // True means that the post has ended, not that it was delivered. The local file is written even
  // though the tracker can't be reached.
  EXPECT_TRUE(wait_for_report_posts(std::chrono::seconds(20)));
  EXPECT_EQ(reports_in(dir / "logs").size(), 1u);
}

}  // namespace
}  // namespace velk
