/*
 * Checks the positions and sizes derived for the secondary windows from the main window's
 * rectangle.
 */
#include <gtest/gtest.h>

#include "window_geometry.h"

namespace velk {
namespace {

TEST(WindowGeometryTest, SecondaryWindowsSitBesideTheMainWindowCentredVertically) {
  LayoutConfig main;
  main.window_x_offset = 100;
  main.window_y_offset = 50;
  main.window_width = 710;
  main.window_height = 720;
  const SecondaryWindowGeometry g = derive_window_geometry(main);
  // x is 100 + 710 plus a gap of 10. The vertical offsets centre each height: (720 - 456) / 2 =
  // 132 and (720 - 400) / 2 = 160.
  EXPECT_EQ(g.result_window, (WindowRect{820, 50 + 132, 585, 456}));
  EXPECT_EQ(g.custom_values_window, (WindowRect{820, 50 + 160, 620, 400}));
  EXPECT_EQ(g.result_summary_x, 292);
  EXPECT_EQ(g.result_summary_y, 429);
}

TEST(WindowGeometryTest, OffsetFloorsTowardMinusInfinityForASmallMainWindow) {
  // The offsets stay at their defaults, and the expected values rely on those being 0.
  LayoutConfig main;
  main.window_height = 455;  // (455 - 456) // 2 = -1, not 0
  main.window_width = 0;
  EXPECT_EQ(derive_window_geometry(main).result_window.y, -1);
  EXPECT_EQ(derive_window_geometry(main).result_window.x, 10);
  main.window_height = 399;  // (399 - 400) // 2 = -1
  EXPECT_EQ(derive_window_geometry(main).custom_values_window.y, -1);
}

}  // namespace
}  // namespace velk
