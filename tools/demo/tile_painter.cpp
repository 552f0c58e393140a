/*
 * Paints small pictures with QPainter onto transparent ARGB images and returns them by value;
 * save_picture is the one function that touches the disk. The drawing functions lay down a rounded
 * box first and the text last, so nothing covers the characters. Item tiles compute their dark
 * look with dimmed, whereas set labels pick from fixed colour pairs. Text sizes go through
 * demo_font.
 */
#include "tools/demo/tile_painter.h"

#include <algorithm>

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <stdexcept>

namespace velk::demo {

namespace {

const QColor kGold(236, 190, 64);

// Averages each channel with the colour's grey value and halves the result, which is the division
// by 4. For kGold the grey is 186, so (236, 190, 64) becomes (105, 94, 62).
QColor dimmed(const QColor& colour) {
  int grey = qGray(colour.rgb());
  return QColor((colour.red() + grey) / 4, (colour.green() + grey) / 4, (colour.blue() + grey) / 4);
}

// Each step moves the band 9 pixels to the right: x is -10 at step 0 and 8 at step 2. Beyond its
// two ends the gradient keeps the end colours, which have alpha 0, so filling the whole tile tints
// just the slanted band.
void draw_shimmer(QPainter& painter, int step) {
  int x = step * 9 - 10;
  QLinearGradient band(x, 0, x + 12, kTileSize);
  band.setColorAt(0, QColor(255, 255, 255, 0));
  band.setColorAt(0.5, QColor(255, 250, 220, 150));
  band.setColorAt(1, QColor(255, 255, 255, 0));
  painter.fillRect(QRect(0, 0, kTileSize, kTileSize), band);
}

}  // namespace

QFont demo_font(int pixel_size, bool bold) {
  QFont font("Noto Sans CJK SC");
  // A size in pixels keeps the text the same whatever the screen resolution; a point size would
  // scale with it.
  font.setPixelSize(pixel_size);
  font.setBold(bold);
  return font;
}

QImage draw_item_tile(const TileSpec& spec) {
  QImage image(kTileSize, kTileSize, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);

  // A god tile ignores spec.base and takes both colours from kGold. Dimming comes after this
  // choice, so it applies to either kind.
  QColor fill = spec.god ? kGold.darker(160) : spec.base;
  QColor frame = spec.god ? kGold : spec.base.lighter(150);
  if (!spec.bright) {
    fill = dimmed(fill);
    frame = dimmed(frame);
  }
  // The pen is centred on the box edge, so the 2-pixel god frame reaches one pixel outwards. The
  // inset of 1 leaves room for that.
  QRectF box(1, 1, kTileSize - 2, kTileSize - 2);
  painter.setPen(QPen(frame, spec.god ? 2 : 1));
  painter.setBrush(fill);
  painter.drawRoundedRect(box, 4, 4);
  if (spec.shimmer_step >= 0) draw_shimmer(painter, spec.shimmer_step);

  painter.setPen(spec.bright ? (spec.god ? QColor(255, 244, 200) : QColor(Qt::white)) : QColor(120, 120, 120));
  painter.setFont(demo_font(15));
  // The rectangle is centred on (12, 10) rather than the tile's (14, 14), which moves the glyph up
  // and left, away from the label in the lower right corner.
  painter.drawText(QRect(0, -2, kTileSize - 4, kTileSize - 4), Qt::AlignCenter, spec.glyph);
  painter.setFont(demo_font(9, false));
  painter.drawText(QRect(0, 0, kTileSize - 3, kTileSize - 1), Qt::AlignRight | Qt::AlignBottom, spec.label);
  return image;
}

QImage draw_set_picture(const QString& number, const QString& name, bool bright) {
  QImage image(kSetPictureWidth, kSetPictureHeight, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  QColor fill = bright ? QColor(170, 120, 40) : QColor(58, 60, 66);
  painter.setPen(QPen(bright ? kGold : QColor(90, 92, 98), 1));
  painter.setBrush(fill);
  // The half-pixel offset puts the 1-pixel outline on pixel centres, so antialiasing doesn't smear
  // it over two rows.
  painter.drawRoundedRect(QRectF(0.5, 0.5, kSetPictureWidth - 1, kSetPictureHeight - 1), 4, 4);
  painter.setPen(bright ? QColor(Qt::white) : QColor(150, 150, 150));
  painter.setFont(demo_font(10));
  painter.drawText(QRect(3, 1, kSetPictureWidth - 6, 12), Qt::AlignLeft | Qt::AlignVCenter, number);
  painter.setFont(demo_font(10, false));
  // Longer names are cut to five characters to fit the label; shorter ones stay whole.
  painter.drawText(QRect(2, 13, kSetPictureWidth - 4, 14), Qt::AlignCenter, name.left(5));
  return image;
}

QImage draw_button(int width, int height, const QString& caption, const QColor& colour) {
  QImage image(width, height, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  QLinearGradient fill(0, 0, 0, height);
  fill.setColorAt(0, colour.lighter(130));
  fill.setColorAt(1, colour.darker(120));
  painter.setPen(QPen(colour.lighter(170), 1));
  painter.setBrush(fill);
  painter.drawRoundedRect(QRectF(0.5, 0.5, width - 1, height - 1), 5, 5);
  painter.setPen(Qt::white);
  // Spreads 90% of the width over the characters: width 100 with 4 characters gives 900 / 40 = 22.
  // The max avoids a division by zero for an empty caption.
  int by_width = width * 9 / (10 * std::max(1, static_cast<int>(caption.size())));
  // Takes the smallest of 55% of the height, 22 and by_width, but at least 9. A height of 30 gives
  // 16; a long caption on a narrow button stays at 9 and may not fit.
  painter.setFont(demo_font(std::max(9, std::min({height * 11 / 20, 22, by_width}))));
  painter.drawText(QRect(0, 0, width, height), Qt::AlignCenter, caption);
  return image;
}

void save_picture(const QImage& image, const std::filesystem::path& path) {
  if (!image.save(QString::fromStdString(path.string())))
    throw std::runtime_error("cannot write picture " + path.string());
}

}  // namespace velk::demo
