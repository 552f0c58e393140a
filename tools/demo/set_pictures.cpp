/*
 * Draws a complete and an incomplete label for each catalog set and saves both as PNG files in one
 * folder.
 */
#include "tools/demo/set_pictures.h"

#include "tools/demo/tile_painter.h"

namespace velk::demo {

void write_set_pictures(const Catalog& catalog, const std::filesystem::path& set_name_dir) {
  std::filesystem::create_directories(set_name_dir);
  for (const CatalogRow& set : catalog.sets) {
    // Drops the first character of the code, so "a12" would give "12"; an empty code makes substr
    // throw.
    QString number = QStringLiteral("套装 ") + QString::fromStdString(set.code.substr(1));
    QString name = QString::fromStdString(set.name);
    save_picture(draw_set_picture(number, name, true), set_name_dir / (set.code + ".png"));
    save_picture(draw_set_picture(number, name, false), set_name_dir / (set.code + "f.png"));
  }
}

}  // namespace velk::demo
