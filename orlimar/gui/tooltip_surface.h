// The tooltip surface of one top-level window: a child of the
// window drawn with the background colour, the picture "tips.png" at its
// top-left corner and the text centred in white; placed out of sight at
// (-200, -200) while no tip is shown. It never takes pointer events.
#pragma once

#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QWidget>

namespace velk {

class TooltipSurface : public QWidget {
  Q_OBJECT

 public:
  TooltipSurface(QWidget* window, const QPixmap& background_picture, const QColor& background, const QFont& font);

  // Resizes to the box, draws `text` and places the surface at (x, y).
  void show_text(const QString& text, int x, int y, int width, int height);
  // Deletes the text and moves the surface out of sight.
  void hide_text();
  const QString& text() const { return text_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QPixmap picture_;
  QColor background_;
  QFont font_;
  QString text_;
};

}  // namespace velk
