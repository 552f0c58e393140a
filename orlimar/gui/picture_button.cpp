/*
 * Draws one picture at its natural size over a solid background, with the widget's size following
 * the picture through sizeHint().
 */
#include "orlimar/gui/picture_button.h"

#include <QPainter>

#include "orlimar/gui/picture_store.h"

namespace velk {

PictureButton::PictureButton(QWidget* parent, QColor background) : QAbstractButton(parent), background_(background) {
  setFocusPolicy(Qt::NoFocus);
  setCursor(Qt::ArrowCursor);
}

void PictureButton::set_picture(const QPixmap& pixmap, const QString& file) {
  // Sizes are compared in device-independent pixels: a 56-pixel picture at ratio 2 counts as 28.
  const bool resize_needed = pixmap.size() / pixmap.devicePixelRatio() != pixmap_.size() / pixmap_.devicePixelRatio();
  pixmap_ = pixmap;
  file_ = file;
  if (resize_needed || size() != sizeHint()) resize(sizeHint());
  update();
}

void PictureButton::set_picture(const Picture& picture) { set_picture(picture.pixmap, picture.file); }

QSize PictureButton::sizeHint() const {
  // Without a picture the button shrinks to one pixel instead of an empty size.
  if (pixmap_.isNull()) return QSize(1, 1);
  return pixmap_.size() / pixmap_.devicePixelRatio();
}

void PictureButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), background_);
  if (!pixmap_.isNull()) painter.drawPixmap(0, 0, pixmap_);
}

}  // namespace velk
