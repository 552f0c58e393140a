/*
 * Places both secondary windows by one rule that differs only in their sizes.
 */
#include "window_geometry.h"

namespace velk {
namespace {

// Python-style floor division: the centring offset may be negative.
int floor_div(int a, int b) {
  // C++ division truncates toward zero, so an inexact quotient of mixed signs is lowered by one:
  // -55 / 2 gives -27, corrected to -28.
  int q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

WindowRect beside_main(const LayoutConfig& main, int width, int height) {
  return {main.window_x_offset + main.window_width + 10,
          main.window_y_offset + floor_div(main.window_height - height, 2), width, height};
}

}  // namespace

SecondaryWindowGeometry derive_window_geometry(const LayoutConfig& main_layout) {
  SecondaryWindowGeometry geometry;
  geometry.result_window = beside_main(main_layout, 585, 402 + 54);
  geometry.custom_values_window = beside_main(main_layout, 620, 400);
  return geometry;
}

}  // namespace velk
