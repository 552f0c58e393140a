/*
 * Reads the piece and set pictures into maps once, in the constructor, and answers lookups by
 * code, set index or file name with pointers into those maps. A file's name decides its map and
 * key, and the sorted directory order decides which of two files for one key stays. Pictures of
 * ext_img take another path: fixed() loads them on first request and keeps the result.
 */
#include "orlimar/gui/picture_store.h"

#include <QDir>
#include <QImageReader>

#include "common.h"

namespace velk {
namespace {

// The pointer stays valid as long as the store, whose picture maps are filled by the constructor
// alone; null means no such picture.
const Picture* find(const std::unordered_map<std::string, Picture>& map, const std::string& key) {
  auto it = map.find(key);
  return it == map.end() ? nullptr : &it->second;
}

QStringList files_of(const QString& folder) {
  return QDir(folder).entryList(QDir::Files, QDir::Name);
}

}  // namespace

PictureStore::PictureStore(const QString& root) : root_(root) {
  load_images();
  load_set_pictures();
}

void PictureStore::load_images() {
  const QString folder = root_ + QStringLiteral("/image/");
  for (const QString& file : files_of(folder)) {
    const bool gif = file.endsWith(QLatin1String(".gif"));
    if (!gif && !file.endsWith(QLatin1String(".png"))) continue;
    // The variant letter and the extension take five characters, so a name needs at least six to
    // hold a code.
    if (file.size() < 6) continue;
    const std::string code = file.left(file.size() - 5).toStdString();
    const QChar variant = file.at(file.size() - 5);
    const bool is_ticked = variant == QLatin1Char('n');
    // In name order 11011n.gif comes before 11011n.png, so the GIF is already stored and its PNG
    // is skipped; if the GIF could not be read, the PNG is taken.
    if (is_ticked && !gif && !code.empty() && code.back() == '1' && ticked_.count(code)) continue;

    Picture picture;
    picture.file = file;
    if (gif) {
      QImageReader reader(folder + file);
      std::vector<QPixmap> frames;
      for (QImage image = reader.read(); !image.isNull(); image = reader.read()) {
        frames.push_back(QPixmap::fromImage(image));
        if (!reader.supportsAnimation()) break;
      }
      if (frames.empty()) {
        LOG_ERROR("picture image/{} cannot be read", file.toStdString());
        continue;
      }
      picture.pixmap = frames.front();
      frames_[file.toStdString()] = std::move(frames);
    } else if (!picture.pixmap.load(folder + file)) {
      LOG_ERROR("picture image/{} cannot be read", file.toStdString());
      continue;
    }
    (is_ticked ? ticked_ : unticked_)[code] = std::move(picture);
  }
}

void PictureStore::load_set_pictures() {
  const QString folder = root_ + QStringLiteral("/set_name/");
  for (const QString& file : files_of(folder)) {
    if (!file.endsWith(QLatin1String(".png"))) continue;
    Picture picture;
    picture.file = file;
    if (!picture.pixmap.load(folder + file)) {
      LOG_ERROR("picture set_name/{} cannot be read", file.toStdString());
      continue;
    }
    // 12f.png is stored as incomplete under 12, and 12.png as complete under 12.
    if (file.endsWith(QLatin1String("f.png"))) {
      set_incomplete_[file.left(file.size() - 5).toStdString()] = std::move(picture);
    } else {
      set_complete_[file.left(file.size() - 4).toStdString()] = std::move(picture);
    }
  }
}

const Picture* PictureStore::ticked(const std::string& code) const { return find(ticked_, code); }
const Picture* PictureStore::unticked(const std::string& code) const { return find(unticked_, code); }
const Picture* PictureStore::set_complete(const std::string& s) const { return find(set_complete_, s); }
const Picture* PictureStore::set_incomplete(const std::string& s) const { return find(set_incomplete_, s); }

const std::vector<QPixmap>* PictureStore::gif_frames(const QString& file) const {
  auto it = frames_.find(file.toStdString());
  return it == frames_.end() ? nullptr : &it->second;
}

QPixmap PictureStore::fixed(const QString& name) const {
  const std::string key = name.toStdString();
  auto it = fixed_.find(key);
  if (it != fixed_.end()) return it->second;
  QPixmap pixmap;
  if (!pixmap.load(root_ + QStringLiteral("/ext_img/") + name)) {
    LOG_ERROR("picture ext_img/{} cannot be read", key);
  }
  // A failed load is kept too, as a null pixmap, so the error is logged once per name and not at
  // each request.
  fixed_[key] = pixmap;
  return pixmap;
}

}  // namespace velk
