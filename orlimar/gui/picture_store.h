// The pictures of the windows, loaded
// once at start-up from the working directory: the piece and weapon pictures
// of "image" (ticked: variant letter "n"; unticked: any other letter; a god
// piece's GIF wins over its PNG), the set pictures of "set_name" (complete and
// incomplete "f"), every frame of every GIF, and the fixed pictures of
// "ext_img" (loaded on first use and kept).
//
// Window thread only (QPixmap).
#pragma once

#include <QPixmap>
#include <QString>
#include <string>
#include <unordered_map>
#include <vector>

namespace velk {

struct Picture {
  QPixmap pixmap;
  QString file;  // the file name it came from, e.g. "11011n.gif"
  bool is_gif() const { return file.endsWith(QLatin1String(".gif")); }
};

class PictureStore {
 public:
  // Loads "image" and "set_name" under `root` (the working directory).
  explicit PictureStore(const QString& root = QStringLiteral("."));

  const Picture* ticked(const std::string& code) const;    // image_list
  const Picture* unticked(const std::string& code) const;  // image_list2
  const Picture* set_complete(const std::string& set_index) const;    // image_list_set
  const Picture* set_incomplete(const std::string& set_index) const;  // image_list_set2
  // The frames of a GIF of "image" by file name; null for other files.
  const std::vector<QPixmap>* gif_frames(const QString& file) const;
  // "ext_img/<name>"; a null pixmap when it cannot be read.
  QPixmap fixed(const QString& name) const;

  std::size_t picture_count() const { return ticked_.size() + unticked_.size(); }
  std::size_t gif_count() const { return frames_.size(); }
  const QString& root() const { return root_; }

 private:
  void load_images();
  void load_set_pictures();

  QString root_;
  std::unordered_map<std::string, Picture> ticked_;
  std::unordered_map<std::string, Picture> unticked_;
  std::unordered_map<std::string, Picture> set_complete_;
  std::unordered_map<std::string, Picture> set_incomplete_;
  std::unordered_map<std::string, std::vector<QPixmap>> frames_;  // by file name
  mutable std::unordered_map<std::string, QPixmap> fixed_;
};

}  // namespace velk
