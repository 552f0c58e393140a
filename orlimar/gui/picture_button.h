// A picture button (or, without an action, a picture label) of the windows:
// shows one picture without border on its background colour and remembers the
// file the picture came from, which the animation ticker reads.
// A piece button also knows its equipment code.
#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QPixmap>
#include <string>

namespace velk {

struct Picture;

class PictureButton : public QAbstractButton {
  Q_OBJECT

 public:
  explicit PictureButton(QWidget* parent, QColor background = QColor(0x20, 0x22, 0x25));

  // Shows `pixmap`; `file` names its file ("" for none). Resizes to it.
  void set_picture(const QPixmap& pixmap, const QString& file);
  void set_picture(const Picture& picture);
  const QString& picture_file() const { return file_; }
  const QPixmap& picture() const { return pixmap_; }

  // The equipment code of a piece button; empty for other buttons and labels.
  void set_code(std::string code) { code_ = std::move(code); }
  const std::string& code() const { return code_; }

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor background_;
  QPixmap pixmap_;
  QString file_;
  std::string code_;
};

}  // namespace velk
