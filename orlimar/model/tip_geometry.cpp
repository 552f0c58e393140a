/*
 * Computes a tooltip's size from its text and then its place beside an anchor.
 */
#include "orlimar/model/tip_geometry.h"

#include <algorithm>
#include <string_view>

#include "utf8.h"

namespace velk {

TipBox tip_size(const std::string& text) {
  std::size_t lines = 0;
  std::size_t longest = 0;
  std::string_view rest = text;
  while (true) {
    const std::size_t end = rest.find('\n');
    // Counts characters, not bytes: "ab\ncdef" has 2 lines, the longest of 4, so it is 60 wide and
    // 40 high.
    longest = std::max(longest, utf8_length(rest.substr(0, end)));
    ++lines;
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  TipBox box;
  box.height = 20 * static_cast<int>(lines);
  box.width = std::max(15, 15 * static_cast<int>(longest));
  return box;
}

TipBox place_tip(const std::string& text, int x, int y, int x_offset, int y_offset, int window_width) {
  TipBox box = tip_size(text);
  box.x = x + x_offset + 5;
  box.y = y + y_offset;
  // The flip drops x_offset: with x 500, width 300 and window width 700, 505 + 300 is too far, so
  // x becomes 195.
  if (box.x + box.width >= window_width) box.x = x - box.width - 5;
  if (box.y <= 0) box.y = y;
  return box;
}

}  // namespace velk
