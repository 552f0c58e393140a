/*
 * Builds a separate top-level window from a nested layout's title, geometry and resize flags,
 * painted in the background colour handed in.
 */
#include "orlimar/gui/nested_window.h"

namespace velk {

NestedWindow::NestedWindow(QWidget* owner, const LayoutConfig& layout, const QColor& background)
    : QWidget(owner, Qt::Window | Qt::WindowStaysOnTopHint) {
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QString::fromStdString(layout.title));
  setAutoFillBackground(true);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, background);
  setPalette(palette);
  setGeometry(layout.window_x_offset, layout.window_y_offset, layout.window_width, layout.window_height);
  // Fixing one dimension leaves the other free, so the two flags act independently.
  if (!layout.window_width_resizable) setFixedWidth(layout.window_width);
  if (!layout.window_height_resizable) setFixedHeight(layout.window_height);
}

}  // namespace velk
