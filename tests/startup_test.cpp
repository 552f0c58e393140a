// Runs the built orlimar program as a child process in a temporary directory.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The path must be absolute, because run() changes directory before it starts the program.
const fs::path kProgram = fs::path(VELK_BINARY_DIR) / "orlimar" / "orlimar";

// A status of -1 means the shell did not exit normally, so it cannot be confused with an exit
// code, which is 0 to 255.
struct ChildRun {
  int status = -1;
  std::string out;
  std::string err;
};

// A file that cannot be opened reads as an empty string, so a failed read looks the same as an
// empty file.
std::string read_file(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class StartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Skipping returns before dir_ is set, and TearDown still runs. That is why it checks for an
    // empty path before removing anything.
    if (!fs::exists(kProgram)) GTEST_SKIP() << "orlimar is not built: " << kProgram;
    // The process id and test name keep tests that run at the same time out of each other's
    // directories.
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
    // The output files go beside run, not into it, so the child's working directory holds only
    // what the child or the test puts there. The arguments stay unquoted so that the shell splits
    // "--worker 3" into two words.
    const std::string command = "cd '" + (dir_ / "run").string() + "' && '" + kProgram.string() +
                                "' " + arguments + " >'" + (dir_ / "out").string() + "' 2>'" +
                                (dir_ / "err").string() + "'";
    const int raw = std::system(command.c_str());
    ChildRun result;
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    result.out = read_file(dir_ / "out");
    result.err = read_file(dir_ / "err");
    return result;
  }

  // The iterator throws when logs does not exist and gives names in no fixed order, so callers
  // assert a count of one before using names[0].
  std::vector<std::string> log_file_names() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_ / "run" / "logs")) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }

  fs::path dir_;
};

TEST_F(StartupTest, MainRoleStartsAndLogsTheWelcome) {
  const ChildRun result = run("");
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "");
  EXPECT_NE(result.err.find("INFO  [calc] "), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("已启动0个工作进程"), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("计算器已成功启动，欢迎使用"), std::string::npos) << result.err;

  const auto names = log_file_names();
  ASSERT_EQ(names.size(), 1u);
  EXPECT_TRUE(std::regex_match(names[0], std::regex(R"(calc_MainProcess_[\d_]{19}\.log)"))) << names[0];
  const std::string log = read_file(dir_ / "run" / "logs" / names[0]);
  EXPECT_NE(log.find("计算器已成功启动，欢迎使用"), std::string::npos) << log;
}

TEST_F(StartupTest, WorkerRoleLeavesBeforeTheMainSteps) {
  const ChildRun result = run("--worker 3");
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err.find("欢迎使用"), std::string::npos) << result.err;
  const auto names = log_file_names();
  ASSERT_EQ(names.size(), 1u);
  EXPECT_TRUE(names[0].starts_with("calc_worker#3_")) << names[0];

  // These runs come after the log names were read, so files they might write cannot disturb the
  // count of one.
  EXPECT_EQ(run("--worker 0").status, 2);
  EXPECT_EQ(run("--worker").status, 2);
}

TEST_F(StartupTest, FileNamedLogsEndsWithStatusMinusOne) {
  // The temporary stream closes at the end of this statement, so the file is in place before the
  // child tries to create a directory of that name.
  std::ofstream(dir_ / "run" / "logs") << "in the way";
  const ChildRun result = run("");
  // An exit status keeps only the low eight bits, so -1 arrives as 255.
  EXPECT_EQ(result.status, 255);
  EXPECT_NE(result.err.find("出错啦"), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("创建日志目录logs失败，请确认是否限制了基础的运行权限"), std::string::npos)
      << result.err;
  EXPECT_EQ(result.err.find("[calc]"), std::string::npos) << result.err;
  EXPECT_TRUE(fs::is_regular_file(dir_ / "run" / "logs"));
}

TEST_F(StartupTest, VersionSwitchPrintsVersionOnly) {
  const ChildRun result = run("--version");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "orlimar 4.0.2 (2020-07-30)\n");
  EXPECT_EQ(result.err, "");
  // The switch has to take effect before the log directory is created.
  EXPECT_FALSE(fs::exists(dir_ / "run" / "logs"));
}

}  // namespace
