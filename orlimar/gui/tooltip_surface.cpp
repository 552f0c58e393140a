/*
 * Draws one tooltip box inside a window. The widget stays shown for its whole life; showing and
 * hiding a tip only changes its text, size and position, and a repaint follows.
 */
#include "orlimar/gui/tooltip_surface.h"

#include <QPainter>

#include "orlimar/model/tip_geometry.h"

namespace velk {

TooltipSurface::TooltipSurface(QWidget* window, const QPixmap& background_picture, const QColor& background,
                               const QFont& font)
    : QWidget(window), picture_(background_picture), background_(background), font_(font) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setObjectName(QStringLiteral("tooltip_surface"));
  setGeometry(hidden_tip_position, hidden_tip_position, 78, 20);
  raise();
  // A child created after its parent is visible stays hidden until shown, and show_text() never
  // calls show() itself.
  show();
}

void TooltipSurface::show_text(const QString& text, int x, int y, int width, int height) {
  text_ = text;
  setGeometry(x, y, width, height);
  // Puts the tip above sibling widgets added or raised since the last one.
  raise();
  update();
}

void TooltipSurface::hide_text() {
  text_.clear();
  move(hidden_tip_position, hidden_tip_position);
  update();
}

void TooltipSurface::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), background_);
  if (!picture_.isNull()) painter.drawPixmap(0, 0, picture_);
  if (text_.isEmpty()) return;
  painter.setFont(font_);
  painter.setPen(Qt::white);
  painter.drawText(rect(), Qt::AlignCenter, text_);
}

}  // namespace velk
