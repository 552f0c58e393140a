/*
 * Checks time and colour formatting against fixed values, and logging through real files and
 * captured stderr. The fixture gives each logging test its own empty working directory, so the
 * relative logs path holds that test's files alone. A typical test sets logging up, writes lines,
 * flushes and reads the file back; where the console is checked for log lines it uses
 * flush_logs_and_wait, since another thread writes them. The error box hook, the console level and
 * the working directory outlive a test, so TearDown resets them.
 */
#include "common.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace velk {
namespace {

namespace fs = std::filesystem;

TEST(FormatTime, SplitsIntoDaysHoursMinutesSeconds) {
  // 3725.25 is 3600 + 2 * 60 + 5.25, hence 01h02m5.25s: hours and minutes take two digits, days
  // and seconds no padding.
  const struct {
    double seconds;
    const char* text;
  } cases[] = {
      {0, "0.00s"},
      {5, "5.00s"},
      {59.999, "60.00s"},  // rounding never carries into minutes
      {60, "01m0.00s"},
      {65.5, "01m5.50s"},
      {3599.5, "59m59.50s"},
      {3600, "01h00m0.00s"},
      {3725.25, "01h02m5.25s"},
      {86399.999, "23h59m60.00s"},
      {86400, "1d00h00m0.00s"},
      {86405, "1d00h00m5.00s"},
      {90061, "1d01h01m1.00s"},
      {12 * 86400 + 0.004, "12d00h00m0.00s"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(format_time(c.seconds), c.text) << c.seconds;
  }
}

TEST(FromRgb, TwoLowerCaseHexDigitsPerChannel) {
  // Small values keep their leading digit: 16 gives 10 and 0 gives 00.
  EXPECT_EQ(from_rgb(255, 0, 16), "#ff0010");
  EXPECT_EQ(from_rgb(0, 0, 0), "#000000");
  EXPECT_EQ(from_rgb(171, 205, 239), "#abcdef");
}

// Runs each test in a fresh temporary working directory.
class LoggingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = fs::current_path();
    // Process id and test name keep test processes running side by side apart; a leftover
    // directory of the same name is removed first.
    dir_ = fs::temp_directory_path() /
           ("velk_common_test_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    fs::current_path(dir_);
  }
  void TearDown() override {
    set_error_box_hook(nullptr);
    set_console_level("info");
    // The directory is left before it is removed; otherwise the next SetUp could not read its
    // current path.
    fs::current_path(previous_);
    fs::remove_all(dir_);
  }

  static std::vector<fs::path> log_files() {
    std::vector<fs::path> files;
    // The order of the entries is unspecified, so tests that take the first file rely on there
    // being just one.
    for (const auto& entry : fs::directory_iterator("logs")) files.push_back(entry.path());
    return files;
  }

  static std::vector<std::string> read_lines(const fs::path& file) {
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  fs::path previous_;
  fs::path dir_;
};

int write_sample_lines() {
  // The five calls must stay on consecutive lines right below first_line: call i is expected at
  // first_line + i, so a line put between them shifts the numbers and fails the layout check.
  const int first_line = __LINE__ + 1;
  LOG_DEBUG("debug {}", 1);
  LOG_INFO("info {}", 2);
  LOG_WARNING("warning {}", 3);
  LOG_ERROR("error {}", 4);
  LOG_CRITICAL("critical {}", 5);
  return first_line;
}

TEST_F(LoggingTest, FileLinesCarryTimeLevelNameFunctionAndLine) {
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(setup_logging("MainProcess"));
  const int first_line = write_sample_lines();
  flush_logs_and_wait();  // the console lines are written by their own thread
  const std::string console = ::testing::internal::GetCapturedStderr();

  const auto files = log_files();
  ASSERT_EQ(files.size(), 1u);
  EXPECT_TRUE(std::regex_match(files[0].filename().string(),
                               std::regex(R"(calc_MainProcess_\d{4}_\d\d_\d\d_\d\d_\d\d_\d\d\.log)")))
      << files[0];

  const auto lines = read_lines(files[0]);
  ASSERT_EQ(lines.size(), 5u);
  // The level column is five characters wide: INFO is padded, WARNING and CRITICAL are cut.
  const char* levels[] = {"DEBUG", "INFO ", "WARNI", "ERROR", "CRITI"};
  const char* messages[] = {"debug 1", "info 2", "warning 3", "error 4", "critical 5"};
  for (int i = 0; i < 5; ++i) {
    const std::regex layout(std::string(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d,\d{3} )") + levels[i] +
                            R"( \[calc\] write_sample_lines:)" + std::to_string(first_line + i) +
                            ": " + messages[i]);
    EXPECT_TRUE(std::regex_match(lines[i], layout)) << lines[i];
  }

  // The time is the local time of writing.
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char today[16];
  std::strftime(today, sizeof today, "%Y-%m-%d", &local);
  EXPECT_EQ(lines[0].substr(0, 10), today);

  // The console starts at info: the debug line is not there.
  EXPECT_EQ(console.find("debug 1"), std::string::npos);
  EXPECT_NE(console.find("INFO  [calc] write_sample_lines:"), std::string::npos) << console;
  EXPECT_NE(console.find("critical 5"), std::string::npos);
}

TEST_F(LoggingTest, AppendsToAnExistingFileOfTheSameName) {
  // Pre-create the names of this second and the next so the set-up hits one.
  fs::create_directories("logs");
  const auto now = std::chrono::system_clock::now();
  for (int offset = 0; offset < 2; ++offset) {
    const std::time_t t = std::chrono::system_clock::to_time_t(now + std::chrono::seconds(offset));
    std::tm local{};
    localtime_r(&t, &local);
    char stamp[32];
    // Has to match the stamp setup_logging puts in the name, in local time; otherwise a third file
    // appears and its first line fails the check below.
    std::strftime(stamp, sizeof stamp, "%Y_%m_%d_%H_%M_%S", &local);
    std::ofstream(std::string("logs/calc_worker#2_") + stamp + ".log") << "earlier line\n";
  }
  ASSERT_TRUE(setup_logging("worker#2"));  // debug build: workers log to a file too
  LOG_INFO("later line");
  flush_logs();

  int appended = 0;
  for (const auto& file : log_files()) {
    const auto lines = read_lines(file);
    ASSERT_GE(lines.size(), 1u);
    EXPECT_EQ(lines[0], "earlier line");
    if (lines.size() == 2 && lines[1].ends_with("later line")) ++appended;
  }
  // Two lines in exactly one file show that the set-up appended to it and left the other alone.
  EXPECT_EQ(appended, 1);
}

TEST_F(LoggingTest, BufferedLinesLeaveWithAWarningOrWithinASecond) {
  ASSERT_TRUE(setup_logging("MainProcess"));
  set_console_level("critical");
  LOG_INFO("info before");
  LOG_WARNING("warning after");
  EXPECT_EQ(read_lines(log_files().at(0)).size(), 2u);  // the warning took the info line along

  LOG_INFO("info alone");
  std::size_t lines = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // No flush is called: the line has to arrive by itself. The steady clock bounds the wait at five
  // seconds, so a line that never comes fails the test instead of hanging it.
  while ((lines = read_lines(log_files().at(0)).size()) < 3 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(lines, 3u);
}

TEST_F(LoggingTest, ReusesLogsDirectoryAndFailsWhenLogsIsAFile) {
  fs::create_directories("logs/old");
  EXPECT_TRUE(setup_logging("MainProcess"));
  EXPECT_TRUE(fs::exists("logs/old"));

  fs::remove_all("logs");
  // A plain file now holds the name, so the directory cannot be created.
  std::ofstream("logs") << "not a directory";
  EXPECT_FALSE(setup_logging("MainProcess"));
}

TEST_F(LoggingTest, LinesFromManyThreadsStayWhole) {
  ASSERT_TRUE(setup_logging("MainProcess"));
  set_console_level("critical");
  constexpr int kThreads = 4;
  constexpr int kLines = 500;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      // The long tail of 200 characters makes a torn or mixed line visible to the pattern below.
      for (int i = 0; i < kLines; ++i) LOG_INFO("thread {} line {} {}", t, i, std::string(200, 'x'));
    });
  }
  // All writers end before the flush, so the file should hold 4 * 500 = 2000 lines.
  for (auto& thread : threads) thread.join();
  flush_logs();

  const auto lines = read_lines(log_files().at(0));
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(kThreads * kLines));
  const std::regex layout(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d,\d{3} INFO  \[calc\] \S+:\d+: thread \d line \d+ x{200})");
  for (const auto& line : lines) ASSERT_TRUE(std::regex_match(line, layout)) << line;
}

TEST_F(LoggingTest, ConsoleLevelFollowsTheConfiguredName) {
  ASSERT_TRUE(setup_logging("MainProcess"));
  const struct {
    const char* level;
    const char* shown;   // lowest sample level that reaches the console
  } cases[] = {
      {"debug", "debug 1"}, {"info", "info 2"}, {"warning", "warning 3"},
      {"error", "error 4"}, {"critical", "critical 5"},
  };
  const char* order[] = {"debug 1", "info 2", "warning 3", "error 4", "critical 5"};
  for (const auto& c : cases) {
    set_console_level(c.level);
    ::testing::internal::CaptureStderr();
    write_sample_lines();
    flush_logs_and_wait();
    const std::string console = ::testing::internal::GetCapturedStderr();
    bool reached = false;
    for (const char* message : order) {
      // Turns true at the lowest shown level and stays so: for warning, debug 1 and info 2 must be
      // missing and the other three present.
      reached = reached || std::string(message) == c.shown;
      EXPECT_EQ(console.find(message) != std::string::npos, reached) << c.level << " / " << message;
    }
  }

  set_console_level("error");
  set_console_level("verbose");  // unknown: unchanged
  ::testing::internal::CaptureStderr();
  write_sample_lines();
  flush_logs_and_wait();
  const std::string console = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(console.find("warning 3"), std::string::npos);
  EXPECT_NE(console.find("error 4"), std::string::npos);

  // The file keeps every level whatever the console shows.
  EXPECT_EQ(read_lines(log_files().at(0)).size(), 5u * 6u);
}

TEST_F(LoggingTest, NotifyErrorLogsWhenAskedThenShowsTheBox) {
  ASSERT_TRUE(setup_logging("MainProcess"));
  std::vector<std::pair<std::string, std::string>> boxes;
  // The hook holds a reference to boxes, so it must not be called after the test body ends; it is
  // cleared below.
  set_error_box_hook([&](const std::string& title, const std::string& message) {
    boxes.emplace_back(title, message);
  });
  ::testing::internal::CaptureStderr();
  notify_error(true, "配置文件有误");
  notify_error(false, "没有日志");
  flush_logs_and_wait();  // the error line leaves within this capture
  ::testing::internal::GetCapturedStderr();

  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0], std::make_pair(std::string("出错啦"), std::string("配置文件有误")));
  EXPECT_EQ(boxes[1].second, "没有日志");
  const auto lines = read_lines(log_files().at(0));
  // Both calls reached the hook, but only the first asked for a log line.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(std::regex_search(lines[0], std::regex(R"(ERROR \[calc\] notify_error:\d+: 配置文件有误$)")))
      << lines[0];

  set_error_box_hook(nullptr);
  ::testing::internal::CaptureStderr();
  // Without a hook the title and message go to stderr. The missing [calc] shows they are not a log
  // line, and no flush follows, so the call itself must have written them.
  notify_error(false, "无钩子");
  const std::string console = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(console.find("出错啦"), std::string::npos);
  EXPECT_NE(console.find("无钩子"), std::string::npos);
  EXPECT_EQ(console.find("[calc]"), std::string::npos);
}

}  // namespace
}  // namespace velk
