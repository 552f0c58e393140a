// The zip package of an .xlsx file, held in memory as named parts.
//
// Reading inflates every part into memory under hard limits, so a damaged file
// or a zip bomb ends in XlsxError instead of exhausting memory. Writing builds a
// new package in a temporary file beside the target and renames it over the
// target; the old file is untouched when anything fails.
//
// Errors: every failure is an XlsxError with a readable English text.
// Threads: a Package is a plain value; no shared state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace velk::xlsx {

// Any failure of the workbook layer: not a zip, missing part, malformed XML,
// missing sheet, limits exceeded, write failures.
class XlsxError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Bounds on what reading a package may allocate.
struct PackageLimits {
  std::uint64_t max_part_size = 64ull << 20;    // inflated bytes of one part
  std::uint64_t max_total_size = 256ull << 20;  // inflated bytes of all parts
  std::size_t max_part_count = 10000;
};

struct PackagePart {
  std::string name;  // path inside the zip, e.g. "xl/worksheets/sheet1.xml"
  std::string data;  // inflated content
  std::time_t mtime = 0;
};

class Package {
 public:
  // Reads every part of the zip file at `path`. Throws XlsxError.
  static Package read(const std::filesystem::path& path, const PackageLimits& limits = {});

  const std::vector<PackagePart>& parts() const { return parts_; }
  bool has_part(const std::string& name) const;
  // Throws XlsxError when the part is missing.
  const std::string& part(const std::string& name) const;
  // Replaces the content of an existing part or appends a new one.
  void set_part(const std::string& name, std::string data);
  void remove_part(const std::string& name);

  // Writes all parts, in their order, into a new zip that replaces `path`.
  void write(const std::filesystem::path& path) const;

 private:
  std::vector<PackagePart> parts_;
};

// A temporary path beside `target` (same directory, so that a rename is atomic):
// ".{file name}.{pid}-{counter}-{random}.tmp".
std::filesystem::path temp_path_beside(const std::filesystem::path& target);

// Removes the temporary files of temp_path_beside(target) that a write killed
// before its rename left behind: names of exactly that pattern whose process is
// gone. Other files, and those of a running process, stay. Returns the removed
// paths; files that can't be removed are skipped.
std::vector<std::filesystem::path> remove_stale_temp_files(const std::filesystem::path& target);

// Renames the finished `temp` over `target`. Refuses (XlsxError) when `target`
// exists but is marked read-only, so a read-only file stays as it was; keeps the
// permissions of an existing target. Removes `temp` on failure.
void replace_with_temp(const std::filesystem::path& temp, const std::filesystem::path& target);

}  // namespace velk::xlsx
