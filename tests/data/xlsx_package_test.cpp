/*
 * Exercises the zip container beneath the workbook code: round trips, damaged input, limits on
 * decompression, and writes that must leave the folder clean. Every test works in its own emptied
 * folder, so a listing of it reveals leftover temporary files. The clean-up test needs the id of a
 * finished process, because a temporary file counts as stale only when the process in its name is
 * gone.
 */
#include "xlsx_package.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

namespace velk::xlsx {
namespace {

namespace fs = std::filesystem;

class PackageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::path(VELK_BINARY_DIR) / "xlsx_package_test" /
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  // Returns bare file names in whatever order the system lists them, so comparisons with a fixed
  // list suit folders with a single file.
  std::vector<fs::path> files_in_dir() const {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(dir_)) files.push_back(entry.path().filename());
    return files;
  }
  fs::path dir_;
};

// The pid of a process that has ended.
pid_t ended_pid() {
  const pid_t pid = fork();
  // _exit ends the child at once, without running exit handlers or flushing buffers copied from
  // the parent.
  if (pid == 0) _exit(0);
  // Until it is waited for, an ended child still occupies its pid and would look alive.
  waitpid(pid, nullptr, 0);
  return pid;
}

// Only the temporary names of this program's writes to the target, of a process
// that is gone, are removed; everything else in the folder stays.
TEST_F(PackageTest, StaleTempFilesOfTheTargetAreRemovedAndNothingElse) {
  const std::string dead = std::to_string(ended_pid());
  const std::string alive = std::to_string(getpid());
  // Listed in sorted order, as the removed names are sorted before the comparison.
  const std::vector<std::string> stale = {".preset.xlsx." + dead + "-0-123456.tmp", ".preset.xlsx." + dead + "-17-0.tmp"};
  const std::vector<std::string> kept = {
      "preset.xlsx",
      ".preset.xlsx." + alive + "-0-1.tmp",       // a write going on
      ".preset.xlsx.tmp",                          // not the pattern
      "preset.xlsx." + dead + "-0-1.tmp",          // no leading dot
      ".preset.xlsx." + dead + "-0-1.tmp.bak",     // more after it
      ".preset.xlsx." + dead + "-0.tmp",           // two numbers
      ".preset.xlsx.x" + dead + "-0-1.tmp",        // not a number
      ".DATA.xlsx." + dead + "-0-1.tmp",           // another target's
      ".preset.xlsx.0-0-1.tmp",                    // no process 0
      "notes.txt",
  };
  for (const auto& name : stale) std::ofstream(dir_ / name) << "partial";
  for (const auto& name : kept) std::ofstream(dir_ / name) << "keep";
  // Its name fits the pattern and its process is gone, but it is a directory and must stay.
  fs::create_directory(dir_ / (".preset.xlsx." + dead + "-1-1.tmp"));  // a folder of that name

  std::vector<fs::path> removed = remove_stale_temp_files(dir_ / "preset.xlsx");
  std::vector<std::string> removed_names;
  for (const fs::path& path : removed) removed_names.push_back(path.filename().string());
  std::sort(removed_names.begin(), removed_names.end());
  EXPECT_EQ(removed_names, stale);
  for (const auto& name : kept) EXPECT_TRUE(fs::exists(dir_ / name)) << name;
  EXPECT_TRUE(fs::is_directory(dir_ / (".preset.xlsx." + dead + "-1-1.tmp")));
  // A folder that doesn't exist gives an empty list rather than an exception.
  EXPECT_TRUE(remove_stale_temp_files(dir_ / "missing" / "x.xlsx").empty());
}

TEST_F(PackageTest, WriteThenReadKeepsPartsAndOrder) {
  // b.xml is set twice: the second call replaces the content but keeps the part's first place in
  // the order.
  Package package;
  package.set_part("b.xml", "<b/>");
  package.set_part("a/c.bin", std::string("\0\1\2", 3));
  package.set_part("b.xml", "<b>2</b>");
  fs::path path = dir_ / "p.zip";
  package.write(path);

  Package read = Package::read(path);
  ASSERT_EQ(read.parts().size(), 2u);
  EXPECT_EQ(read.parts()[0].name, "b.xml");
  EXPECT_EQ(read.part("b.xml"), "<b>2</b>");
  // The length is given because the data starts with a zero byte, at which a plain C string would
  // end.
  EXPECT_EQ(read.part("a/c.bin"), std::string("\0\1\2", 3));
  EXPECT_THROW(read.part("missing.xml"), XlsxError);
  EXPECT_EQ(files_in_dir(), std::vector<fs::path>{"p.zip"}) << "no temporary file is left behind";
}

TEST_F(PackageTest, UnreadableFilesEndInXlsxError) {
  fs::path text = dir_ / "text.xlsx";
  std::ofstream(text) << "this is not a zip archive at all";
  fs::path empty = dir_ / "empty.xlsx";
  std::ofstream(empty).flush();
  // Covers a missing file, a file that is no archive, an empty file and a directory.
  for (const fs::path& path : {dir_ / "missing.xlsx", text, empty, dir_}) {
    EXPECT_THROW(Package::read(path), XlsxError) << path;
  }
}

TEST_F(PackageTest, InflationIsBoundedPerPartAndInTotal) {
  Package bomb;
  // 8 MiB of zeros shrink to less than 64 KiB on disk, so the limit must apply to the inflated
  // size.
  bomb.set_part("zeros.xml", std::string(8 << 20, '\0'));  // deflates to a few kB
  fs::path path = dir_ / "bomb.zip";
  bomb.write(path);
  ASSERT_LT(fs::file_size(path), 64u << 10);

  try {
    Package::read(path, PackageLimits{.max_part_size = 1 << 20});
    FAIL() << "expected XlsxError";
  } catch (const XlsxError& error) {
    // The message has to name the part that broke the limit.
    EXPECT_NE(std::string(error.what()).find("zeros.xml"), std::string::npos) << error.what();
  }

  Package many;
  // Four parts of 300 KiB make 1200 KiB: over a total of 1 MiB, under 2 MiB, and one part more
  // than a count limit of 3.
  for (int i = 0; i < 4; ++i) many.set_part("p" + std::to_string(i), std::string(300 << 10, 'x'));
  many.write(path);
  EXPECT_THROW(Package::read(path, PackageLimits{.max_total_size = 1 << 20}), XlsxError);
  EXPECT_THROW(Package::read(path, PackageLimits{.max_part_count = 3}), XlsxError);
  EXPECT_NO_THROW(Package::read(path, PackageLimits{.max_total_size = 2 << 20}));
}

TEST_F(PackageTest, ReadOnlyTargetIsRefusedAndKept) {
  fs::path path = dir_ / "ro.zip";
  std::ofstream(path) << "old";
  // Replacing a file by renaming needs no write permission on it, so the refusal depends on the
  // target's own permissions being respected.
  fs::permissions(path, fs::perms::owner_read | fs::perms::group_read);
  Package package;
  package.set_part("a.xml", "<a/>");
  EXPECT_THROW(package.write(path), XlsxError);
  fs::permissions(path, fs::perms::owner_all);
  std::ifstream in(path);
  std::string content((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(content, "old");
  // The refused write must not leave a temporary file beside the target.
  EXPECT_EQ(files_in_dir(), std::vector<fs::path>{"ro.zip"});
}

TEST_F(PackageTest, WritingIntoMissingDirectoryFails) {
  Package package;
  package.set_part("a.xml", "<a/>");
  // Writing does not create the parent folder.
  EXPECT_THROW(package.write(dir_ / "no_such_dir" / "x.zip"), XlsxError);
}

}  // namespace
}  // namespace velk::xlsx
