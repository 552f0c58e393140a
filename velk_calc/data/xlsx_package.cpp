/*
 * Loads a zip package into memory as a list of named parts, lets callers replace or remove parts,
 * and writes the list back with libzip. Reading inflates each entry under a size budget shared by
 * the whole package. Writing goes to a temporary file beside the target, which replace_with_temp()
 * then renames into place. The temporary name carries the writer's process id, so
 * remove_stale_temp_files() can tell leftovers of ended processes from files still being written.
 */
#include "xlsx_package.h"

#include <signal.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <string_view>
#include <atomic>
#include <memory>
#include <random>

#include <fmt/format.h>

namespace velk::xlsx {
namespace {

struct ArchiveCloser {
  // Discarding closes without writing, so an archive abandoned by an exception leaves no changes
  // on disk.
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
using ArchivePtr = std::unique_ptr<zip_t, ArchiveCloser>;

struct FileCloser {
  void operator()(zip_file_t* file) const { zip_fclose(file); }
};
using FilePtr = std::unique_ptr<zip_file_t, FileCloser>;

std::string zip_open_error_text(int code) {
  zip_error_t error;
  zip_error_init_with_code(&error, code);
  // Copied before zip_error_fini(), which releases the text owned by the error object.
  std::string text = zip_error_strerror(&error);
  zip_error_fini(&error);
  return text;
}

ArchivePtr open_archive(const std::filesystem::path& path) {
  int code = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &code);
  if (archive == nullptr) {
    if (code == ZIP_ER_NOZIP || code == ZIP_ER_INCONS) {
      throw XlsxError(fmt::format("{} is not a workbook file: {}", path.string(), zip_open_error_text(code)));
    }
    throw XlsxError(fmt::format("cannot open {}: {}", path.string(), zip_open_error_text(code)));
  }
  return ArchivePtr(archive);
}

// Inflates one entry, counting the bytes really produced: the sizes stored in
// the zip may lie.
std::string inflate_entry(zip_t* archive, zip_uint64_t index, const std::string& name,
                          std::uint64_t max_size) {
  FilePtr file(zip_fopen_index(archive, index, 0));
  if (!file) {
    throw XlsxError(fmt::format("cannot read part {}: {}", name, zip_strerror(archive)));
  }
  std::string data;
  char buffer[1 << 16];
  while (true) {
    zip_int64_t got = zip_fread(file.get(), buffer, sizeof buffer);
    if (got < 0) {
      throw XlsxError(fmt::format("cannot read part {}: {}", name, zip_file_strerror(file.get())));
    }
    if (got == 0) break;
    // Checked before appending, so data never grows past max_size; a part of exactly max_size
    // bytes passes.
    if (data.size() + static_cast<std::uint64_t>(got) > max_size) {
      throw XlsxError(fmt::format("part {} inflates to more than {} bytes", name, max_size));
    }
    data.append(buffer, static_cast<std::size_t>(got));
  }
  return data;
}

}  // namespace

Package Package::read(const std::filesystem::path& path, const PackageLimits& limits) {
  ArchivePtr archive = open_archive(path);
  zip_int64_t count = zip_get_num_entries(archive.get(), 0);
  if (count < 0 || static_cast<std::uint64_t>(count) > limits.max_part_count) {
    throw XlsxError(fmt::format("{} holds too many parts ({})", path.string(), count));
  }
  Package package;
  std::uint64_t total = 0;
  for (zip_uint64_t index = 0; index < static_cast<zip_uint64_t>(count); ++index) {
    zip_stat_t stat;
    if (zip_stat_index(archive.get(), index, 0, &stat) != 0 || stat.name == nullptr) {
      throw XlsxError(fmt::format("cannot read entry {} of {}", index, path.string()));
    }
    std::string name = stat.name;
    if (!name.empty() && name.back() == '/') continue;  // directory entry
    // What this part may still use. With a part limit of 100, a total limit of 150 and 120 bytes
    // already read, room is 30. Since no part exceeds its room, total stays within max_total_size
    // and the subtraction cannot wrap.
    std::uint64_t room = std::min(limits.max_part_size, limits.max_total_size - total);
    // The declared size just allows an early refusal before inflating; a missing or understated
    // one is caught by inflate_entry().
    if ((stat.valid & ZIP_STAT_SIZE) && stat.size > room) {
      throw XlsxError(fmt::format("part {} inflates to more than {} bytes", name, room));
    }
    PackagePart part{name, inflate_entry(archive.get(), index, name, room), 0};
    // Stays 0 when the zip gives no time, and write() then sets none.
    if (stat.valid & ZIP_STAT_MTIME) part.mtime = stat.mtime;
    total += part.data.size();
    package.parts_.push_back(std::move(part));
  }
  return package;
}

bool Package::has_part(const std::string& name) const {
  return std::any_of(parts_.begin(), parts_.end(), [&](const PackagePart& p) { return p.name == name; });
}

// Gives the first part of that name. The reference points into parts_, so adding or removing parts
// can invalidate it.
const std::string& Package::part(const std::string& name) const {
  for (const PackagePart& p : parts_) {
    if (p.name == name) return p.data;
  }
  throw XlsxError(fmt::format("the package has no part {}", name));
}

void Package::set_part(const std::string& name, std::string data) {
  for (PackagePart& p : parts_) {
    if (p.name == name) {
      p.data = std::move(data);
      // An edited part gets the current time, while untouched parts keep the one they were read
      // with.
      p.mtime = std::time(nullptr);
      return;
    }
  }
  parts_.push_back(PackagePart{name, std::move(data), std::time(nullptr)});
}

void Package::remove_part(const std::string& name) {
  std::erase_if(parts_, [&](const PackagePart& p) { return p.name == name; });
}

void Package::write(const std::filesystem::path& path) const {
  std::filesystem::path temp = temp_path_beside(path);
  int code = 0;
  zip_t* raw = zip_open(temp.c_str(), ZIP_CREATE | ZIP_EXCL, &code);
  if (raw == nullptr) {
    throw XlsxError(fmt::format("cannot create {}: {}", temp.string(), zip_open_error_text(code)));
  }
  // Until zip_close() libzip just collects changes in memory, so a throw in the loop leaves no
  // temporary file to remove.
  ArchivePtr archive(raw);
  for (const PackagePart& part : parts_) {
    // The last argument 0 means libzip neither copies nor frees the bytes. It reads them during
    // zip_close(), so parts_ must stay unchanged until then.
    zip_source_t* source = zip_source_buffer(archive.get(), part.data.data(), part.data.size(), 0);
    zip_int64_t index = source ? zip_file_add(archive.get(), part.name.c_str(), source, ZIP_FL_ENC_UTF_8) : -1;
    if (index < 0) {
      // A successful add hands the source to the archive; after a failed one it still belongs to
      // us.
      if (source) zip_source_free(source);
      throw XlsxError(fmt::format("cannot add part {}: {}", part.name, zip_strerror(archive.get())));
    }
    zip_set_file_compression(archive.get(), static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 0);
    if (part.mtime != 0) zip_file_set_mtime(archive.get(), static_cast<zip_uint64_t>(index), part.mtime, 0);
  }
  // A failed close leaves the archive open, so its error text can still be read and ArchivePtr
  // discards it.
  if (zip_close(archive.get()) != 0) {
    std::string text = zip_strerror(archive.get());
    std::error_code ignored;
    std::filesystem::remove(temp, ignored);
    throw XlsxError(fmt::format("cannot write {}: {}", path.string(), text));
  }
  archive.release();  // zip_close freed it
  replace_with_temp(temp, path);
}

std::filesystem::path temp_path_beside(const std::filesystem::path& target) {
  // The first call in process 4242 for "book.xlsx" gives a name like ".book.xlsx.4242-0-981.tmp".
  // temp_file_pid() parses this format, so change both together. The same directory keeps the
  // final rename within one file system.
  static std::atomic<unsigned> counter{0};
  std::random_device random;
  std::string name = fmt::format(".{}.{}-{}-{}.tmp", target.filename().string(), ::getpid(), counter++,
                                 random() % 1000000);
  return target.parent_path() / name;
}

namespace {

// The pid of a name ".{file name}.{pid}-{counter}-{random}.tmp", or -1.
long temp_file_pid(const std::string& name, const std::string& file_name) {
  const std::string prefix = "." + file_name + ".";
  const std::string suffix = ".tmp";
  // The length test also keeps prefix and suffix from overlapping and leaves at least one
  // character between them.
  if (name.size() <= prefix.size() + suffix.size() || !name.starts_with(prefix) || !name.ends_with(suffix)) return -1;
  const std::string_view middle(name.data() + prefix.size(), name.size() - prefix.size() - suffix.size());
  long numbers[3] = {-1, -1, -1};
  std::size_t at = 0;
  for (int i = 0; i < 3; ++i) {
    const char* begin = middle.data() + at;
    const char* end = middle.data() + middle.size();
    const auto [next, error] = std::from_chars(begin, end, numbers[i]);
    // from_chars accepts a minus sign, so negative numbers are refused here.
    if (error != std::errc() || next == begin || numbers[i] < 0) return -1;
    at = static_cast<std::size_t>(next - middle.data());
    if (i < 2) {
      if (at >= middle.size() || middle[at] != '-') return -1;
      ++at;
    }
  }
  // Nothing may follow the third number. Pid 0 is refused because kill() would take it as the
  // caller's process group.
  return at == middle.size() && numbers[0] > 0 ? numbers[0] : -1;
}

bool process_alive(long pid) {
  // Signal 0 delivers nothing and just tests for the process; EPERM means it exists but belongs to
  // another user.
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

}  // namespace

// Best effort: an unreadable directory gives an empty list, and a file that cannot be removed is
// left out of it. This process counts as alive, so its own pending files stay.
std::vector<std::filesystem::path> remove_stale_temp_files(const std::filesystem::path& target) {
  std::vector<std::filesystem::path> removed;
  const std::filesystem::path directory = target.parent_path().empty() ? "." : target.parent_path();
  const std::string file_name = target.filename().string();
  std::error_code error;
  std::filesystem::directory_iterator entries(directory, error);
  if (error) return removed;
  for (const std::filesystem::directory_entry& entry : entries) {
    const long pid = temp_file_pid(entry.path().filename().string(), file_name);
    if (pid < 0 || process_alive(pid) || !entry.is_regular_file(error)) continue;
    if (std::filesystem::remove(entry.path(), error)) removed.push_back(entry.path());
  }
  return removed;
}

void replace_with_temp(const std::filesystem::path& temp, const std::filesystem::path& target) {
  std::error_code error;
  auto discard_temp = [&] {
    std::error_code ignored;
    std::filesystem::remove(temp, ignored);
  };
  std::filesystem::file_status status = std::filesystem::status(target, error);
  if (std::filesystem::exists(status)) {
    // A file marked read-only is refused, whoever runs the program.
    if ((status.permissions() & std::filesystem::perms::owner_write) == std::filesystem::perms::none) {
      discard_temp();
      throw XlsxError(fmt::format("cannot write {}: the file is read-only", target.string()));
    }
    // The rename puts the temporary file's own mode in place, so the target's permissions are
    // copied over first.
    std::filesystem::permissions(temp, status.permissions(), std::filesystem::perm_options::replace, error);
  }
  // The rename swaps the file in one step, so a reader opening the target finds either the old or
  // the new content, complete.
  std::filesystem::rename(temp, target, error);
  if (error) {
    discard_temp();
    throw XlsxError(fmt::format("cannot replace {}: {}", target.string(), error.message()));
  }
}

}  // namespace velk::xlsx
