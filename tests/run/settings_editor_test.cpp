#include "settings_editor.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "log_capture.h"
#include "platform.h"

namespace velk {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

fs::path fresh_dir(const std::string& name) {
  const fs::path dir = fs::path(VELK_BINARY_DIR) / "settings_editor_test" / name;
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

// Files whose names start with `prefix` in `dir`, waiting up to 10 s for `count`.
int wait_for_files(const fs::path& dir, const std::string& prefix, int count) {
  int found = 0;
  for (int i = 0; i < 200; ++i) {
    found = 0;
    for (const auto& entry : fs::directory_iterator(dir)) found += entry.path().filename().string().starts_with(prefix);
    if (found >= count) break;
    std::this_thread::sleep_for(50ms);
  }
  return found;
}

// A stand-in editor: notes its working directory and process, then stays a while.
void install_fake_editor(const fs::path& install_dir, const std::string& stay_seconds) {
  const fs::path folder = install_dir / "velk_calc_quennet_py";
  fs::create_directories(folder);
  const fs::path program = folder / "quennet";
  std::ofstream(program) << "#!/bin/sh\npwd > \"started.$$\"\nexec sleep " << stay_seconds << "\n";
  fs::permissions(program, fs::perms::owner_all);
}

TEST(SettingsEditorTest, StartsInItsFolderReturnsAtOnceAndSeveralRunTogether) {
  const fs::path install = fresh_dir("installed");
  install_fake_editor(install, "3");
  const auto started = std::chrono::steady_clock::now();
  EXPECT_TRUE(open_quennet(install));
  EXPECT_TRUE(open_quennet(install));
  EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);  // the editors run on
  const fs::path folder = install / "velk_calc_quennet_py";
  ASSERT_EQ(wait_for_files(folder, "started.", 2), 2);
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (!entry.path().filename().string().starts_with("started.")) continue;
    std::ifstream in(entry.path());
    std::string cwd;
    std::getline(in, cwd);
    EXPECT_EQ(fs::canonical(cwd), fs::canonical(folder));
  }
}

TEST(SettingsEditorTest, WithoutTheFolderOrTheProgramNothingStarts) {
  const fs::path empty = fresh_dir("empty");
  const fs::path not_executable = fresh_dir("not_executable");
  fs::create_directories(not_executable / "velk_calc_quennet_py");
  std::ofstream(not_executable / "velk_calc_quennet_py" / "quennet") << "not a program";
  for (const fs::path& install : {empty, not_executable}) {
    testing::LogCapture log;
    EXPECT_FALSE(open_quennet(install));
    EXPECT_NE(log.text().find("settings editor not started"), std::string::npos) << log.text();
  }
}

TEST(SettingsEditorTest, DetachedChildIsReapedAndKeepsNoDescriptorOfTheStarter) {
  const fs::path dir = fresh_dir("detached");
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);  // without close-on-exec: only the closing keeps it from the child
  const platform::ProcessId pid = platform::spawn_detached("/bin/sleep", {"1"}, dir.string());
  ::close(pipe_fds[1]);
  // The reader sees the end at once, while the child sleeps, when the child
  // holds no copy of the writer.
  pollfd reader{pipe_fds[0], POLLIN, 0};
  EXPECT_EQ(::poll(&reader, 1, 500), 1);
  EXPECT_TRUE(reader.revents & POLLHUP);
  ::close(pipe_fds[0]);
  // The starter's waiting thread reaps it: no zombie is left for us.
  bool reaped = false;
  for (int i = 0; i < 200 && !reaped; ++i) {
    reaped = ::waitpid(pid, nullptr, WNOHANG) < 0 && errno == ECHILD;
    if (!reaped) std::this_thread::sleep_for(50ms);
  }
  EXPECT_TRUE(reaped);
  EXPECT_THROW(platform::spawn_detached((dir / "missing").string(), {}, dir.string()), std::system_error);
}

}  // namespace
}  // namespace velk
