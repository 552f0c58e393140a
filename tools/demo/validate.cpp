#include "tools/demo/validate.h"

#include <QImageReader>

#include <set>

#include "tools/demo/fixed_pictures.h"
#include "velk_calc/xlsx.h"

namespace velk::demo {

namespace fs = std::filesystem;

namespace {

QString q(const fs::path& path) { return QString::fromStdString(path.string()); }

// Decodes all frames; returns the frame count, 0 when the file does not decode.
int decoded_frames(const fs::path& path, QSize* size = nullptr) {
  QImageReader reader(q(path));
  int frames = 0;
  for (QImage image = reader.read(); !image.isNull(); image = reader.read()) {
    if (size) *size = image.size();
    ++frames;
    if (!reader.supportsAnimation()) break;
  }
  return frames;
}

void check_folder(const fs::path& dir, Problems& problems) {
  if (!fs::is_directory(dir)) {
    problems.push_back("missing folder " + dir.string());
    return;
  }
  for (const auto& entry : fs::directory_iterator(dir)) {
    const fs::path& path = entry.path();
    int frames = decoded_frames(path);
    if (frames == 0) problems.push_back("does not decode: " + path.string());
    if (path.extension() == ".gif" && frames < 2) problems.push_back("gif without animation: " + path.string());
  }
}

bool exists(const fs::path& path, Problems& problems) {
  if (fs::exists(path)) return true;
  problems.push_back("missing " + path.string());
  return false;
}

}  // namespace

Problems check_pictures(const fs::path& install_dir) {
  Problems problems;
  for (const char* folder : {"image", "set_name", "ext_img"}) check_folder(install_dir / folder, problems);
  for (const FixedPicture& picture : fixed_pictures()) {
    fs::path path = install_dir / "ext_img" / picture.file;
    QSize size;
    if (exists(path, problems) && decoded_frames(path, &size) > 0 && size != QSize(picture.width, picture.height))
      problems.push_back("wrong size: " + path.string());
  }
  return problems;
}

Problems check_grid(const Catalog& catalog, const fs::path& install_dir) {
  Problems problems;
  xlsx::Workbook data = xlsx::Workbook::open(install_dir / "DATA.xlsx");
  std::set<std::string> named;
  for (const auto& row : data.sheet("one").rows())
    if (!row.cell(1).is_empty() && !row.cell(2).is_empty()) named.insert(row.cell(1).to_text());
  for (const std::string& code : catalog.grid.codes()) {
    if (!named.count(code)) problems.push_back("grid code without name: " + code);
    exists(install_dir / "image" / (code + "n.png"), problems);
    exists(install_dir / "image" / (code + "d.png"), problems);
  }
  for (const std::string& set_index : catalog.grid.set_indexes) {
    exists(install_dir / "set_name" / (set_index + ".png"), problems);
    exists(install_dir / "set_name" / (set_index + "f.png"), problems);
  }
  return problems;
}

Problems check_readers(const fs::path& install_dir) {
  Problems problems;
  try {
    xlsx::Workbook save = xlsx::Workbook::open(install_dir / "preset.xlsx");
    for (const char* sheet : {"one", "custom"})
      if (!save.has_sheet(sheet)) problems.push_back(std::string("preset.xlsx without sheet ") + sheet);
  } catch (const std::exception& error) {
    problems.push_back(std::string("preset.xlsx: ") + error.what());
  }
  return problems;
}

}  // namespace velk::demo
