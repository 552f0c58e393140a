// Runs the built orlimar program as a child process in a temporary directory.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <rapidjson/document.h>

#include "xlsx.h"
#include "config_edit.h"

namespace {

namespace fs = std::filesystem;
namespace xlsx = velk::xlsx;

// Taken from the build tree, so the tests run the program built there and not one found on the
// PATH.
const fs::path kProgram = fs::path(VELK_BINARY_DIR) / "orlimar" / "orlimar";

struct ChildRun {
  // -1 stands for a run without an exit status. A program that returns -1 shows up as 255 instead,
  // because exit statuses lie between 0 and 255.
  int status = -1;
  std::string out;
  std::string err;
};

// A file that cannot be opened gives an empty string and no error, so a caller that must tell a
// missing file from an empty one has to look for the file itself.
std::string read_file(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Gives each test a directory of its own, with run as the program's working directory and the
// captured output beside it. A test first prepares run with install_demo and set_config or with
// single files, then calls run() and looks at the status, the two streams and the files left
// behind.
class StartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Skipping here leaves dir_ empty. TearDown is still called after a skip and relies on the
    // empty path to know that there is nothing to remove.
    if (!fs::exists(kProgram)) GTEST_SKIP() << "orlimar is not built: " << kProgram;
    // The process id and the test name keep test processes that run at the same time out of each
    // other's directories.
    dir_ = fs::temp_directory_path() /
           ("velk_startup_test_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "run");
  }
  void TearDown() override {
    if (!dir_.empty()) fs::remove_all(dir_);
  }

  ChildRun run(const std::string& arguments) const {
    // The arguments stay outside the quotes so that the shell splits them into words. The
    // redirections point beside run and not into it, so the capture adds no files where the
    // program works; a second call overwrites both.
    const std::string command = "cd '" + (dir_ / "run").string() + "' && '" + kProgram.string() +
                                "' " + arguments + " >'" + (dir_ / "out").string() + "' 2>'" +
                                (dir_ / "err").string() + "'";
    const int raw = std::system(command.c_str());
    ChildRun result;
    // std::system returns a wait status, which has to be unpacked before it can be compared with
    // an exit status.
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    result.out = read_file(dir_ / "out");
    result.err = read_file(dir_ / "err");
    return result;
  }

  // Throws when logs does not exist, and gives the names in no particular order, so callers have
  // to search the list.
  std::vector<std::string> log_file_names() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_ / "run" / "logs")) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }

  // Copies the demo installation into the run directory.
  bool install_demo() const {
    const fs::path demo = fs::path(VELK_BINARY_DIR) / "demo";
    if (!fs::exists(demo / "DATA.xlsx")) return false;
    // The whole run directory is replaced, so a repeated call undoes earlier damage and settings,
    // and set_config has to come after it.
    fs::remove_all(dir_ / "run");
    fs::copy(demo, dir_ / "run", fs::copy_options::recursive);
    // Log files copied along with the demo would be mistaken for those of the run under test.
    fs::remove_all(dir_ / "run" / "logs");
    return true;
  }

  void set_config(const std::string& table, const std::string& assignments) const {
    const fs::path path = dir_ / "run" / "config.toml";
    // The old text is read in full before the next statement truncates the file. The temporary
    // stream there closes at the end of its statement, so a child started afterwards sees the
    // complete file.
    const std::string text = velk::testing::with_config_keys(read_file(path), table, assignments);
    std::ofstream(path, std::ios::trunc) << text;
  }

  fs::path dir_;
};

TEST_F(StartupTest, MainRoleStartsTheWorkersAndLogsTheWelcome) {
  if (!install_demo()) GTEST_SKIP() << "the demo installation is not built";
  set_config("multi_threading", "max_thread = 2");
  const ChildRun result = run("--quit-when-loaded");
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "");
  EXPECT_NE(result.err.find("INFO  [calc] "), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("已启动2个工作进程"), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("计算器已成功启动，欢迎使用"), std::string::npos) << result.err;

  // in debug mode the workers write log files too
  const auto names = log_file_names();
  ASSERT_GE(names.size(), 1u);
  // Since workers may have written files as well, the main process's log is picked by name. The 19
  // characters are digits and underscores, as in 2020_01_01_00_00_11.
  const auto main_log = std::find_if(names.begin(), names.end(), [](const std::string& name) {
    return std::regex_match(name, std::regex(R"(calc_MainProcess_[\d_]{19}\.log)"));
  });
  ASSERT_NE(main_log, names.end());
  const std::string log = read_file(dir_ / "run" / "logs" / *main_log);
  EXPECT_NE(log.find("计算器已成功启动，欢迎使用"), std::string::npos) << log;
}

// The window role (closing itself once slot 0 is loaded) leaves no process of
// the program behind: its workers end with it.
TEST_F(StartupTest, ClosingTheWindowEndsTheWorkers) {
  if (!install_demo()) GTEST_SKIP() << "the demo installation is not built";
  set_config("multi_threading", "max_thread = 2");
  const ChildRun result = run("--quit-when-loaded");
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_NE(result.err.find("window shown with slot 0 loaded after"), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("启动时自动读取首个配置完成"), std::string::npos) << result.err;
  // The links under /proc hold resolved paths, so a temporary directory reached through a symbolic
  // link would never compare equal without this.
  const fs::path run_dir = fs::canonical(dir_ / "run");
  int left = 0;
  // The shell returning does not prove that the workers are gone, so they get up to 50 rounds of
  // 100 ms, about five seconds, to end. The count restarts in each round because only the last one
  // matters.
  for (int attempt = 0; attempt < 50; ++attempt) {
    left = 0;
    for (const auto& entry : fs::directory_iterator("/proc")) {
      // Entries that are not processes, processes that end during the scan and those of other
      // users give an error here; the error code turns that into a skipped entry instead of an
      // exception.
      std::error_code error;
      const fs::path cwd = fs::read_symlink(entry.path() / "cwd", error);
      // The working directory identifies the program's processes: run belongs to this test alone,
      // and workers inherit it unless they change it.
      if (!error && cwd == run_dir) ++left;
    }
    if (left == 0) break;
    ::usleep(100000);
  }
  EXPECT_EQ(left, 0) << "processes of the program are still running in " << run_dir;
}

// Start-up removes the temporary files of killed writes beside the workbooks and
// the export, and the oldest log files beyond the configured count; nothing else.
TEST_F(StartupTest, StartUpRemovesWhatKilledWritesAndOldRunsLeft) {
  ASSERT_TRUE(install_demo()) << "build the demo installation first (target demo_install)";
  set_config("multi_threading", "max_thread = 1");
  const fs::path config = dir_ / "run" / "config.toml";
  // Put in front of the file because a TOML key after a table header would belong to that table
  // and not to the top level.
  const std::string text = "max_log_file_count = 10\n" + read_file(config);
  std::ofstream(config, std::ios::trunc) << text;

  // The temporary names carry a process id. A child that exits at once and has been waited for
  // yields an id that no longer belongs to a running process, as after a killed write.
  const pid_t gone = fork();
  // _exit skips the exit handlers and stream buffers inherited from the test process, which must
  // run and be flushed only there.
  if (gone == 0) _exit(0);
  waitpid(gone, nullptr, 0);
  const std::string pid = std::to_string(gone);
  const std::vector<std::string> stale = {".preset.xlsx." + pid + "-0-42.tmp", ".DATA.xlsx." + pid + "-3-7.tmp",
                                          ".排行结果.xlsx." + pid + "-0-0.tmp"};
  // Each name misses the pattern in one way: no process id and numbers, no leading dot, or a
  // workbook that is not one of the program's own.
  const std::vector<std::string> foreign = {".preset.xlsx.mine.tmp", "preset.xlsx.tmp", ".other.xlsx." + pid + "-0-1.tmp"};
  for (const auto& name : stale) std::ofstream(dir_ / "run" / name) << "partial";
  for (const auto& name : foreign) std::ofstream(dir_ / "run" / name) << "keep";

  fs::create_directories(dir_ / "run" / "logs");
  const auto now = fs::file_time_type::clock::now();
  std::vector<std::string> old_logs;
  for (int age = 1; age <= 15; ++age) {  // the newest first
    // The seconds in the name rise with age: the file one hour old ends in 11, the one of fifteen
    // hours in 25. Name order is thus the reverse of age order, and the check on the survivors
    // passes only if the modification time decides.
    old_logs.push_back("calc_MainProcess_2020_01_01_00_00_" + std::to_string(10 + age) + ".log");
    const fs::path path = dir_ / "run" / "logs" / old_logs.back();
    std::ofstream(path) << "old";
    fs::last_write_time(path, now - std::chrono::hours(age));
  }
  std::ofstream(dir_ / "run" / "logs" / "notes.txt") << "mine";

  const ChildRun result = run("--quit-when-loaded");
  ASSERT_EQ(result.status, 0) << result.err;
  for (const auto& name : stale) EXPECT_FALSE(fs::exists(dir_ / "run" / name)) << name;
  for (const auto& name : foreign) EXPECT_TRUE(fs::exists(dir_ / "run" / name)) << name;
  // this start's log file is the newest of the ten kept
  for (int i = 0; i < 15; ++i) EXPECT_EQ(fs::exists(dir_ / "run" / "logs" / old_logs[i]), i < 9) << old_logs[i];
  EXPECT_TRUE(fs::exists(dir_ / "run" / "logs" / "notes.txt"));
  // Fifteen old logs and the new one make sixteen; keeping ten removes six, which leaves
  // old_logs[0] to old_logs[8]. notes.txt is neither counted nor removed.
  EXPECT_NE(result.err.find("removed 6 old log files, keeping the newest 10"), std::string::npos) << result.err;
}

TEST_F(StartupTest, MissingConfigurationEndsTheMainRoleWithMinusOne) {
  // Nothing was installed, so run is empty and config.toml is missing; the returned -1 arrives as
  // 255.
  const ChildRun result = run("--quit-when-loaded");
  EXPECT_EQ(result.status, 255) << result.err;
  EXPECT_NE(result.err.find("config.toml"), std::string::npos) << result.err;
  EXPECT_EQ(result.err.find("欢迎使用"), std::string::npos) << result.err;
}

// A damaged file of the installation ends the main role with its notice and status.
TEST_F(StartupTest, DamagedInstallationFilesEndWithTheirNoticeAndStatus) {
  struct Case {
    const char* file;
    std::string content;  // replaces the file; empty: the file is removed
    int status;           // window role
    int headless_status;  // --calc: never 0
    const char* notice;
  };
  // The first two rows fail on encoding for different reasons: a lone 0xff byte is not UTF-8,
  // while the second file is valid UTF-8 but begins with a byte order mark. Where the window role
  // ends with 0 the headless role gives 1, so that a calling script notices the failure.
  const Case cases[] = {
      {"config.toml", "a = \"\xff\"\n", 0, 1, "config.toml的编码格式有问题"},
      {"config.toml", "\xEF\xBB\xBF# comment\n", 0, 1, "config.toml的编码格式有问题"},
      {"config.toml", "[ui\n", 255, 255, "读取config.toml文件出错"},
      {"setting/styles.yaml", "- names: [a\n", 0, 1, "配置表="},
      {"setting/creatures.yaml", "", 0, 1, "没找到配置表="},
      {"DATA.xlsx", "not a workbook", 255, 255, "data.xlsx文件不见了或格式不对"},
      {"preset.xlsx", "", 255, 255, "preset.xlsx文件不见了或格式不对"},
  };
  for (const Case& c : cases) {
    for (const bool headless : {false, true}) {
      // Installed again for each run, so the damage of one case cannot cause the notice expected
      // by the next.
      if (!install_demo()) GTEST_SKIP() << "the demo installation is not built";
      const fs::path target = dir_ / "run" / c.file;
      fs::remove(target);
      if (!c.content.empty()) std::ofstream(target, std::ios::binary) << c.content;
      const ChildRun result = run(headless ? "--calc --json -" : "--quit-when-loaded");
      EXPECT_EQ(result.status, headless ? c.headless_status : c.status) << c.file << ": " << result.err;
      EXPECT_NE(result.err.find(c.notice), std::string::npos) << c.file << ": " << result.err;
      EXPECT_EQ(result.err.find("欢迎使用"), std::string::npos) << c.file;
      // Holds for --json - as well: a start-up that fails writes no partial document to standard
      // output.
      EXPECT_EQ(result.out, "");
    }
  }
}

// The node counts of the search over the demo slots are its signature: a change of
// search behaviour shows here.
TEST_F(StartupTest, BenchSignatureOfTheDemoInstallation) {
  if (!install_demo()) GTEST_SKIP() << "the demo installation is not built";
  const ChildRun result = run("--bench .");
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_NE(result.out.find("demo slot 0\nNodes searched: 1679281\nLeaves scored: 28448\n"),
            std::string::npos)
      << result.out;
  EXPECT_NE(result.out.find("Nodes searched: 333140548\nLeaves scored: 4265112\n"),
            std::string::npos)
      << result.out;
  // The signature is the sum of the node counts: 1679281 + 333140548 = 334819829. The leaf counts
  // do not enter it, so they are compared on their own above.
  EXPECT_NE(result.out.find("Signature: 334819829\n"), std::string::npos) << result.out;
}

// The run directory is empty here. Status 2 instead of the 255 for a missing configuration shows
// that the switches are judged before config.toml is needed.
TEST_F(StartupTest, MalformedWorkerSwitchIsRefused) {
  EXPECT_EQ(run("--worker 3").status, 2);  // no channel and shared-state descriptors
  // Both descriptors are given, so it is the worker number 0 that is refused.
  EXPECT_EQ(run("--worker 0 --channel-fd 3 --shm-fd 4").status, 2);
  EXPECT_EQ(run("--worker").status, 2);
  // Here and in the next line the last option lacks its value.
  EXPECT_EQ(run("--calc --save").status, 2);
  EXPECT_EQ(run("--calc --json").status, 2);
}

// ---- headless calculation ----

TEST_F(StartupTest, HeadlessCalcWithWorkersWritesTheResultDocumentAndTheRunLogLines) {
  if (!install_demo()) GTEST_SKIP() << "the demo installation is not built";
  set_config("multi_threading", "max_thread = 2");
  // The relative path is resolved against the run directory, where read_file looks for it below.
  const ChildRun result = run("--calc --save 0 --json result.json");
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "");
  // Each text is searched from the start, so this proves that the lines exist and says nothing
  // about their order.
  for (const char* line : {"已启动2个工作进程", "开始计算", "all_list_num=", "job_name=", "producer put   1th work",
                           "work thread worker#", "after join", "after final", "工作进程数：2个 共处理workItem：",
                           "计算耗时时间 = "}) {
    EXPECT_NE(result.err.find(line), std::string::npos) << line;
  }
  const std::string json = read_file(dir_ / "run" / "result.json");
  // Comparing the beginning as text also fixes the order of the first keys, which a parsed
  // document would not show.
  EXPECT_TRUE(json.starts_with("{\"version\":\"4.0.2\",\"save\":{\"index\":0,")) << json.substr(0, 200);
  EXPECT_NE(json.find("\"kind\":\"deal\""), std::string::npos);
  EXPECT_NE(json.find("\"rankings\":[{\"name\":\"输出排行\",\"processed\":"), std::string::npos);
  EXPECT_NE(json.find("\"vector\":["), std::string::npos);

  // the readable summary by default, on standard output
  const ChildRun summary = run("--calc");
  ASSERT_EQ(summary.status, 0) << summary.err;
  EXPECT_NE(summary.out.find("输出排行 (processed "), std::string::npos) << summary.out;
  EXPECT_NE(summary.out.find("\n1. "), std::string::npos) << summary.out;
  EXPECT_NE(summary.out.find("亿"), std::string::npos) << summary.out;
}

TEST_F(StartupTest, HeadlessBufferCalcWritesFourRankingsAndExportsThemWhenEnabled) {
  ASSERT_TRUE(install_demo()) << "build the demo installation first (target demo_install)";
  set_config("multi_threading", "max_thread = 2");
  const ChildRun result = run("--calc --save 2 --json -");
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_NE(result.err.find("producer put   1th work"), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("work thread worker#"), std::string::npos) << result.err;

  rapidjson::Document doc;
  doc.Parse(result.out.c_str());
  ASSERT_FALSE(doc.HasParseError()) << result.out.substr(0, 300);
  EXPECT_STREQ(doc["kind"].GetString(), "buf");
  const rapidjson::Value& rankings = doc["rankings"];
  ASSERT_EQ(rankings.Size(), 4u);
  const char* names[] = {"祝福排行", "太阳排行", "综合排行", "面板排行"};
  for (rapidjson::SizeType i = 0; i < 4; ++i) {
    SCOPED_TRACE(names[i]);
    EXPECT_STREQ(rankings[i]["name"].GetString(), names[i]);
    const rapidjson::Value& entries = rankings[i]["entries"];
    ASSERT_GT(entries.Size(), 0u);
    // The document lists no more than five entries per ranking, but none of the four may be empty.
    EXPECT_LE(entries.Size(), 5u);
    for (const rapidjson::Value& entry : entries.GetArray()) {
      const rapidjson::Value& record = entry["record"];
      EXPECT_TRUE(record["weapon"].IsString());
      EXPECT_EQ(record["equips"].Size(), 11u);
      const rapidjson::Value& overview = record["overview"];
      // The six overview values have fixed places: four texts, then two numbers.
      ASSERT_EQ(overview.Size(), 6u);
      for (rapidjson::SizeType k = 0; k < 4; ++k) EXPECT_TRUE(overview[k].IsString());
      EXPECT_TRUE(overview[4].IsNumber());
      EXPECT_TRUE(overview[5].IsNumber());
      EXPECT_TRUE(record["baibianguai"].IsNull() || record["baibianguai"].IsString());
      EXPECT_TRUE(record["not_owned"].IsArray());
      EXPECT_TRUE(record["huanzhuang"].IsArray());
      // Records of this kind carry no vector, unlike the document of slot 0, where the key is
      // expected.
      EXPECT_FALSE(record.HasMember("vector"));
    }
  }
  EXPECT_FALSE(fs::exists(dir_ / "run" / "排行结果.xlsx"));  // export is off by default

  // export on: the summary on standard output, the export's text on standard
  // error, and the workbook with one sheet per ranking holding more than the
  // five shown
  set_config("export_result_as_excel", "enable = true\nexport_rank_count = 20");
  // Without --json the summary takes standard output, so the export's message has to go to
  // standard error to keep the two apart.
  const ChildRun exported = run("--calc --save 2");
  ASSERT_EQ(exported.status, 0) << exported.err;
  EXPECT_TRUE(exported.out.starts_with("(奶系)")) << exported.out;
  EXPECT_NE(exported.err.find("前20排行数据已导出到当前目录下的排行结果.xlsx，可打开进行查看\n"), std::string::npos)
      << exported.err;
  for (const char* name : names) {
    EXPECT_NE(exported.out.find(std::string("\n") + name + " (processed "), std::string::npos) << name;
  }
  xlsx::Workbook book = xlsx::Workbook::open(dir_ / "run" / "排行结果.xlsx");
  // The last sheet has a longer name than its ranking, so the names array cannot be reused here.
  // The comparison covers the order of the sheets too.
  const std::vector<std::string> sheets = {"祝福排行", "太阳排行", "综合排行", "太阳适用面板排行"};
  ASSERT_EQ(book.sheet_names(), sheets);
  for (const std::string& name : sheets) {
    const xlsx::Sheet& sheet = book.sheet(name);
    // One heading row and the twenty entries set by export_rank_count give 21 rows, and the first
    // column of the last row holds the rank 20 as a number, not as text.
    EXPECT_EQ(sheet.max_row(), 21) << name;
    EXPECT_EQ(sheet.cell(1, 2).to_text(), "得分") << name;
    EXPECT_EQ(sheet.cell(21, 1), xlsx::CellValue::of_number(20)) << name;
  }
}

// A text in a game data cell that the workers score fails their items: the run
// finishes, tells it once, counts the items in the document and exits with 3.
TEST_F(StartupTest, HeadlessCalcWithFailedWorkItemsSaysSoOnceAndExitsWithThree) {
  ASSERT_TRUE(install_demo()) << "build the demo installation first (target demo_install)";
  set_config("multi_threading", "max_thread = 2");
  {
    xlsx::Workbook data = xlsx::Workbook::open(dir_ / "run" / "DATA.xlsx");
    // Zero serves as "not found", since sheet rows are numbered from 1.
    int row = 0;
    for (const xlsx::SheetRow& r : data.sheet("one").rows()) {
      if (r.cell(1).to_text() == "13010") row = r.index;  // worn by the best of slot 0
    }
    ASSERT_GT(row, 0);
    // Text in a cell that scoring reads as a number lets the start-up succeed and makes the error
    // appear later, inside the workers.
    data.set_text("one", row, 3, "三百");
    data.save();
  }
  const ChildRun result = run("--calc --save 0 --json -");
  // The message shows only the last 2000 characters of standard error; the condition keeps the
  // subtraction from wrapping when the text is shorter.
  EXPECT_EQ(result.status, 3) << result.err.substr(result.err.size() > 2000 ? result.err.size() - 2000 : 0);
  rapidjson::Document doc;
  doc.Parse(result.out.c_str());
  ASSERT_FALSE(doc.HasParseError()) << result.out.substr(0, 300);
  // How many items fail depends on the search, so only a positive count is required. Failed items
  // were answered with an error and must not be counted as lost.
  EXPECT_GT(doc["failed_work_items"].GetInt(), 0);
  EXPECT_EQ(doc["lost_work_items"].GetInt(), 0);
  std::size_t messages = 0;
  // Counts the occurrences by searching on from one character past the last hit. More than one
  // would mean that the notice is repeated, for instance per item or per worker.
  for (std::size_t at = result.err.find("出错啦: 本次计算有"); at != std::string::npos;
       at = result.err.find("出错啦: 本次计算有", at + 1)) {
    ++messages;
  }
  EXPECT_EQ(messages, 1u) << result.err;
  EXPECT_NE(result.err.find("排行结果不完整，请检查后重新计算\n第一个错误：sheet \"one\", row of 13010"),
            std::string::npos);
}

// With "--json -" standard output is the document alone, whatever else the run
// says (log lines at debug level, the export's information text).
TEST_F(StartupTest, JsonOnStandardOutputIsTheDocumentAlone) {
  ASSERT_TRUE(install_demo()) << "build the demo installation first (target demo_install)";
  const fs::path config = dir_ / "run" / "config.toml";
  const std::string text = "log_level = \"debug\"\n" + read_file(config);
  std::ofstream(config, std::ios::trunc) << text;
  set_config("multi_threading", "max_thread = 2");
  // Each call reads the file again and edits one table, so the earlier changes remain in place.
  set_config("export_result_as_excel", "enable = true");
  const ChildRun result = run("--calc --save 1 --json -");
  ASSERT_EQ(result.status, 0) << result.err;
  rapidjson::Document doc;
  doc.Parse(result.out.c_str());
  // The parser accepts nothing but white space after the document, so a log line before or behind
  // it on standard output fails here.
  ASSERT_FALSE(doc.HasParseError()) << result.out.substr(0, 300);
  EXPECT_TRUE(result.out.starts_with("{\"version\":"));
  EXPECT_NE(result.err.find("排行数据已导出到当前目录下的"), std::string::npos) << result.err;
  // Proves that debug logging was really on; without such lines the check of standard output would
  // show little.
  EXPECT_NE(result.err.find("DEBUG [calc] "), std::string::npos);
  EXPECT_TRUE(fs::exists(dir_ / "run" / "排行结果.xlsx"));
}

// Unknown and misspelt options print the usage text to standard error and exit
// with 2 before anything starts; --help prints it to standard output.
TEST_F(StartupTest, UnknownOptionsPrintTheUsageAndExitWithTwo) {
  // Besides misspellings the list has valid options in the wrong company: --save and --json
  // without --calc, and --save together with --bench.
  for (const char* arguments : {"--clac", "--sav 3", "--calc --sav 3", "--calc --jsno -", "calc", "--calc -x",
                                "--save 1", "--json out.json", "--bench . --save 1"}) {
    SCOPED_TRACE(arguments);
    const ChildRun result = run(arguments);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find("usage: orlimar "), std::string::npos) << result.err;
    // The log directory is made early in a start, so its absence shows that the program stopped
    // before that.
    EXPECT_FALSE(fs::exists(dir_ / "run" / "logs"));
  }
  const ChildRun help = run("--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(help.out.starts_with("usage: orlimar ")) << help.out;
  EXPECT_NE(help.out.find("--json PATH"), std::string::npos);
  EXPECT_EQ(help.err, "");
}

TEST_F(StartupTest, HeadlessCalcThatEndsEarlyExitsNonZeroWithTheReason) {
  if (!install_demo()) GTEST_SKIP() << "the demo installation is not built";
  set_config("multi_threading", "max_thread = 1");
  const ChildRun missing_slot = run("--calc --save 999");
  EXPECT_EQ(missing_slot.status, 1);
  EXPECT_NE(missing_slot.err.find("读档出现错误"), std::string::npos) << missing_slot.err;

  // The same installation is used again, so the missing workbook is the only new fault. Status 1
  // above comes from a slot that cannot be read, 255 here from the start-up itself.
  fs::remove(dir_ / "run" / "DATA.xlsx");
  const ChildRun no_data = run("--calc");
  EXPECT_EQ(no_data.status, 255) << no_data.err;  // the start-up already needs the game data
}

TEST_F(StartupTest, FileNamedLogsEndsWithStatusMinusOne) {
  // A regular file of that name makes it impossible to create the directory.
  std::ofstream(dir_ / "run" / "logs") << "in the way";
  const ChildRun result = run("--quit-when-loaded");
  EXPECT_EQ(result.status, 255);
  EXPECT_NE(result.err.find("出错啦"), std::string::npos) << result.err;
  // config.toml is missing too and would also end with 255, so the text has to tell which failure
  // was met.
  EXPECT_NE(result.err.find("创建日志目录logs失败，请确认是否限制了基础的运行权限"), std::string::npos)
      << result.err;
  // No line with the log prefix may appear, because the run ends before logging is set up.
  EXPECT_EQ(result.err.find("[calc]"), std::string::npos) << result.err;
  EXPECT_TRUE(fs::is_regular_file(dir_ / "run" / "logs"));
}

TEST_F(StartupTest, VersionSwitchPrintsVersionOnly) {
  // Works in an empty directory: the version needs no configuration and leaves no log directory
  // behind.
  const ChildRun result = run("--version");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "orlimar 4.0.2 (2020-07-30)\n");
  EXPECT_EQ(result.err, "");
  EXPECT_FALSE(fs::exists(dir_ / "run" / "logs"));
}

}  // namespace
