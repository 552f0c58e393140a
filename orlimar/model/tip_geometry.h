// Size and place of a tooltip, without widgets.
#pragma once

#include <string>

namespace velk {

struct TipBox {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool operator==(const TipBox&) const = default;
};

// Height 20 x lines; width the larger of 15 and 15 x the characters of the
// longest line (lines split at "\n"). x and y are 0.
TipBox tip_size(const std::string& text);

// The surface of `text` anchored at (x, y) with the offsets, in a window
// `window_width` wide: x' = x + x_offset + 5, y' = y + y_offset; when
// x' + width reaches the window's width the tip goes left of the anchor
// (x' = x - width - 5); a y' of 0 or less becomes y.
TipBox place_tip(const std::string& text, int x, int y, int x_offset, int y_offset, int window_width);

// The surface's place when no tip is shown.
inline constexpr int hidden_tip_position = -200;

}  // namespace velk
