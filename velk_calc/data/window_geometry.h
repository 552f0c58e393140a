// Geometry of the secondary windows, derived from the main window's layout:
// both start 10 pixels right of the main window and are centred vertically on it.
// Pure; any thread.
#pragma once

#include "config.h"

namespace velk {

struct WindowRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool operator==(const WindowRect&) const = default;
};

struct SecondaryWindowGeometry {
  WindowRect result_window;         // 585 x 456 (402 + the 54-pixel summary strip)
  int result_summary_x = 292;       // centre of the readable result line
  int result_summary_y = 429;
  WindowRect custom_values_window;  // 620 x 400
  bool operator==(const SecondaryWindowGeometry&) const = default;
};

SecondaryWindowGeometry derive_window_geometry(const LayoutConfig& main_layout);

}  // namespace velk
