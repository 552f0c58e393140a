/*
 * Reads files whole and replaces them by way of a temporary sibling. TemporaryFile owns the
 * descriptor and the name from creation on, so a return at a failed step closes and deletes what
 * was made, while a successful rename keeps it. The order is fixed: permissions, bytes, fsync,
 * close, rename, then a sync of the folder.
 */
#include "quennet/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

namespace velk::quennet {
namespace {

namespace fs = std::filesystem;

std::string system_error_text(int error) { return std::strerror(error); }

// "{before}{path}{after}：{system error}"
std::string failure(const char* before, const fs::path& path, const char* after, int error) {
  return before + display_path(path) + after + "：" + system_error_text(error);
}

// An open temporary file that is closed and removed unless it was renamed.
class TemporaryFile {
 public:
  TemporaryFile(std::string path, int descriptor)
      : path_(std::move(path)), descriptor_(descriptor) {}
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile() {
    if (descriptor_ >= 0) ::close(descriptor_);
    if (!renamed_) ::unlink(path_.c_str());
  }

  int descriptor() const { return descriptor_; }

  // Closes the file; false with errno set when the close reports an error.
  bool close() {
    // The descriptor is forgotten before the close, so the destructor does not close the same
    // number again, even after a failed close.
    const int descriptor = descriptor_;
    descriptor_ = -1;
    return ::close(descriptor) == 0;
  }

  bool rename_over(const fs::path& target) {
    renamed_ = ::rename(path_.c_str(), target.c_str()) == 0;
    return renamed_;
  }

 private:
  std::string path_;
  int descriptor_;
  bool renamed_ = false;
};

// A hidden name beside `target`; mkostemp fills in the X's.
std::string temporary_name_pattern(const fs::path& folder, const fs::path& target) {
  // For target conf/a.yaml this gives conf/.a.yaml.XXXXXX. It shares the target's folder because
  // rename cannot cross file systems.
  std::string name = ".";
  name += target.filename().string();
  name += ".XXXXXX";
  return (folder / name).string();
}

bool write_all(int descriptor, std::string_view bytes) {
  while (!bytes.empty()) {
    // write may take fewer bytes than offered: if 6 of 10 are written, the next round offers the
    // remaining 4.
    const ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

// Makes the rename itself durable. Best effort: the file is already replaced.
void sync_folder(const fs::path& folder) {
  const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) return;
  ::fsync(descriptor);
  ::close(descriptor);
}

}  // namespace

std::string display_path(const fs::path& path) {
  std::error_code ignored;
  return fs::absolute(path, ignored).lexically_normal().string();
}

std::optional<std::string> read_file_bytes(const fs::path& path, std::string& error) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    error = system_error_text(errno);
    return std::nullopt;
  }
  std::ostringstream bytes;
  // An empty file sets failbit on `bytes`, which does not count as a failure here, so the result
  // is an empty string.
  bytes << file.rdbuf();
  if (file.bad()) {
    error = system_error_text(errno);
    return std::nullopt;
  }
  return std::move(bytes).str();
}

std::optional<std::string> replace_file_contents(const fs::path& target, std::string_view bytes,
                                                 fs::perms permissions) {
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  std::string name = temporary_name_pattern(folder, target);
  const int descriptor = ::mkostemp(name.data(), O_CLOEXEC);
  if (descriptor < 0) return failure("无法在文件夹 ", folder, " 中建立临时文件", errno);
  TemporaryFile temporary(std::move(name), descriptor);

  const auto mode = static_cast<mode_t>(permissions & fs::perms::mask);
  // mkostemp creates the file as 0600; fchmod sets the requested bits without the umask reducing
  // them.
  if (::fchmod(temporary.descriptor(), mode) != 0) {
    return failure("无法设置 ", target, " 的临时文件的权限", errno);
  }
  // fsync precedes the rename so that a crash cannot leave the target's name on data that had not
  // reached the disk. errno is copied into the argument before the text is built and before
  // `temporary` is destroyed, so their system calls cannot change the reported error.
  if (!write_all(temporary.descriptor(), bytes) || ::fsync(temporary.descriptor()) != 0 ||
      !temporary.close()) {
    return failure("无法写入 ", target, " 的临时文件", errno);
  }
  if (!temporary.rename_over(target)) return failure("无法用临时文件替换 ", target, "", errno);
  sync_folder(folder);
  return std::nullopt;
}

}  // namespace velk::quennet
