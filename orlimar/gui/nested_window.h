// The window of a nested block: a top-level
// window owned by the main window, always on top, background dark_main, with
// the geometry and resizable flags of its nested layout. Closing it destroys
// it (its buttons are gone; the grid's registries then hold null pointers).
#pragma once

#include <QWidget>

#include "config.h"

namespace velk {

class NestedWindow : public QWidget {
  Q_OBJECT

 public:
  NestedWindow(QWidget* owner, const LayoutConfig& layout, const QColor& background);
};

}  // namespace velk
