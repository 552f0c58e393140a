/*
 * Draws the interface pictures that do not depend on game data and saves them into one directory.
 * A table gives each file name its pixel size, and draw_fixed picks the drawing by that name: six
 * names have a routine of their own, and the rest become captioned buttons. A new button therefore
 * needs an entry in both the size table and the caption table. Since text is painted, a
 * QGuiApplication has to exist before the pictures are drawn.
 */
#include "tools/demo/fixed_pictures.h"

#include <QLinearGradient>
#include <QPainter>
#include <map>

#include "tools/demo/tile_painter.h"

namespace velk::demo {

namespace {

const QColor kDarkMain(32, 34, 37);
const QColor kButton(58, 84, 128);
const QColor kAction(160, 72, 48);
const QColor kLink(70, 104, 70);

struct Caption {
  const char* text;
  QColor colour;
};

// Captions of the button and label pictures.
const std::map<std::string, Caption>& captions() {
  // The keys must match the file names in fixed_pictures exactly, including upper case as in
  // "SAVE.png".
  static const std::map<std::string, Caption> table = {
      {"show_usage.png", {"说明", kButton}},   {"reset.png", {"重置", kButton}},
      {"check_all.png", {"全选", kButton}},    {"wep.png", {"武器", kButton}},
      {"calc.png", {"计算", kAction}},         {"stop.png", {"停止", QColor(110, 110, 118)}},
      {"reload_config_and_setting.png", {"重载", kButton}},
      {"custom.png", {"自定义", kButton}},     {"SAVE.png", {"保存", kButton}},
      {"LOAD.png", {"读取", kButton}},         {"name_change.png", {"改名", kButton}},
      {"donate.png", {"赞助", kLink}},         {"open_quennet.png", {"配置工具", kButton}},
      {"skelmor.png", {"视频", kLink}},        {"blog.png", {"博客", kLink}},
      {"maker.png", {"制作", kLink}},          {"type_bless.png", {"祝福", kButton}},
      {"type_crux.png", {"一觉", kButton}},    {"type_all.png", {"综合", kButton}},
      {"type_mianban.png", {"面板", kButton}}, {"show_name.png", {"套装名", kButton}},
      {"show_detail.png", {"详情", kButton}}};
  return table;
}

QImage draw_background(int width, int height, const QString& title) {
  QImage image(width, height, QImage::Format_ARGB32);
  QPainter painter(&image);
  // A new QImage has undefined pixels, so the gradient has to cover the whole area before the
  // lines and the title are drawn over it. It runs from a 15 % brighter shade at the top to the
  // plain colour at the bottom.
  QLinearGradient fill(0, 0, 0, height);
  fill.setColorAt(0, kDarkMain.lighter(115));
  fill.setColorAt(1, kDarkMain);
  painter.fillRect(image.rect(), fill);
  painter.setPen(QColor(48, 51, 56));
  // The lines start at 24 and stop short of the lower edge: a height of 456 gives 18 lines, the
  // last at y = 432.
  for (int y = 24; y < height; y += 24) painter.drawLine(0, y, width, y);
  painter.setPen(QColor(90, 94, 100));
  painter.setFont(demo_font(12));
  painter.drawText(QRect(0, 0, width - 8, height - 4), Qt::AlignRight | Qt::AlignBottom, title);
  return image;
}

QImage draw_empty_weapon() {
  QImage image(kTileSize, kTileSize, QImage::Format_ARGB32);
  // Clearing first is needed because the outline leaves the rest of the tile untouched, and that
  // part has to be transparent.
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setPen(QPen(QColor(96, 100, 108), 1, Qt::DashLine));
  // A margin of 1.5 on each side puts the centre of the one-pixel pen in the middle of a pixel, so
  // the dashes stay inside the image.
  painter.drawRoundedRect(QRectF(1.5, 1.5, kTileSize - 3, kTileSize - 3), 4, 4);
  return image;
}

QImage draw_tooltip_background(int width, int height) {
  QImage image(width, height, QImage::Format_ARGB32);
  QPainter painter(&image);
  painter.fillRect(image.rect(), QColor(24, 26, 30));
  painter.setPen(QColor(200, 168, 80));
  // With a one-pixel pen drawRect covers one pixel more than the given size, so a 78 by 20 picture
  // needs 77 by 19 to keep its right and lower borders visible.
  painter.drawRect(0, 0, width - 1, height - 1);
  return image;
}

QImage draw_icon() {
  TileSpec spec{QStringLiteral("算"), QString(), QColor(160, 72, 48), true};
  // The tile is drawn at full size and then reduced with smoothing to a fixed 32 by 32; the size
  // in the table is not passed in.
  return draw_item_tile(spec).scaled(32, 32, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QImage draw_fixed(const FixedPicture& picture) {
  if (picture.file == "bg_img.png") return draw_background(picture.width, picture.height, "装备搭配计算器");
  if (picture.file == "bg_result.png") return draw_background(picture.width, picture.height, "输出排行");
  if (picture.file == "bg_result2.png") return draw_background(picture.width, picture.height, "奶系排行");
  if (picture.file == "empty_wep.png") return draw_empty_weapon();
  if (picture.file == "tips.png") return draw_tooltip_background(picture.width, picture.height);
  if (picture.file == "icon.ico") return draw_icon();
  // A file name that has neither a branch above nor a caption makes at() throw std::out_of_range.
  const Caption& caption = captions().at(picture.file);
  return draw_button(picture.width, picture.height, QString::fromUtf8(caption.text), caption.colour);
}

}  // namespace

const std::vector<FixedPicture>& fixed_pictures() {
  static const std::vector<FixedPicture> pictures = {
      {"bg_img.png", 710, 720},        {"bg_result.png", 585, 456},   {"bg_result2.png", 585, 456},
      {"tips.png", 78, 20},            {"icon.ico", 32, 32},          {"empty_wep.png", kTileSize, kTileSize},
      {"show_usage.png", 56, 26},      {"reset.png", 54, 26},         {"check_all.png", 54, 26},
      {"wep.png", 72, 26},             {"calc.png", 120, 48},         {"stop.png", 120, 28},
      {"reload_config_and_setting.png", 60, 26},                     {"custom.png", 80, 26},
      {"SAVE.png", 80, 26},            {"LOAD.png", 80, 26},          {"name_change.png", 80, 26},
      {"donate.png", 70, 56},          {"open_quennet.png", 60, 40},  {"skelmor.png", 60, 36},
      {"blog.png", 60, 36},            {"maker.png", 70, 40},         {"type_bless.png", 54, 26},
      {"type_crux.png", 54, 26},       {"type_all.png", 54, 26},      {"type_mianban.png", 54, 26},
      {"show_name.png", 64, 26},       {"show_detail.png", 52, 26}};
  return pictures;
}

void write_fixed_pictures(const std::filesystem::path& ext_img_dir) {
  // Directories that already exist are accepted, so a second run overwrites the pictures in place.
  std::filesystem::create_directories(ext_img_dir);
  for (const FixedPicture& picture : fixed_pictures()) save_picture(draw_fixed(picture), ext_img_dir / picture.file);
}

}  // namespace velk::demo
