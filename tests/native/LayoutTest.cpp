#include "panel/Layout.h"

#include <gtest/gtest.h>

namespace quorbel {
namespace {

TEST(Layout, TwipRectanglesInPixelsAtCommonDpis) {
  const struct {
    int dpi;
    PixelRect serial, value, readout, exit;
    int clientWidth, clientHeight;
  } cases[] = {
      {96, {0, 0, 233, 39}, {7, 35, 43, 22}, {60, 40, 64, 17}, {189, 35, 45, 25}, 239, 62},
      {144, {0, 0, 350, 59}, {11, 53, 65, 33}, {90, 60, 96, 25}, {284, 53, 68, 38}, 359, 93},
      {192, {0, 0, 466, 78}, {14, 70, 86, 44}, {120, 80, 128, 33}, {378, 70, 90, 50}, 478, 124},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ToPixels(kStatusLineTwips, c.dpi), c.serial) << c.dpi;
    EXPECT_EQ(ToPixels(kValueBoxTwips, c.dpi), c.value) << c.dpi;
    EXPECT_EQ(ToPixels(kReadoutTwips, c.dpi), c.readout) << c.dpi;
    EXPECT_EQ(ToPixels(kExitButtonTwips, c.dpi), c.exit) << c.dpi;
    EXPECT_EQ(TwipsToPixels(kClientWidthTwips, c.dpi), c.clientWidth) << c.dpi;
    EXPECT_EQ(TwipsToPixels(kClientHeightTwips, c.dpi), c.clientHeight) << c.dpi;
  }
}

TEST(Layout, AWindowMovesJustEnoughToLieWhollyOnItsWorkArea) {
  const struct {
    const char* What;
    PixelRect Frame, Area;
    PixelShift Shift;
  } cases[] = {
      {"lies on it", {530, 422, 365, 124}, {0, 0, 1280, 1024}, {0, 0}},
      {"touches its right and bottom edges", {915, 900, 365, 124}, {0, 0, 1280, 1024}, {0, 0}},
      {"past the right edge", {530, 422, 365, 124}, {0, 0, 800, 600}, {-95, 0}},
      {"past the right and bottom edges", {706, 562, 484, 155}, {0, 0, 1024, 600}, {-166, -117}},
      {"past the bottom edge of a work area above a taskbar",
       {300, 500, 250, 90},
       {0, 0, 800, 560},
       {0, -30}},
      {"left of a work area that starts right of a taskbar",
       {10, 10, 250, 90},
       {60, 0, 740, 600},
       {50, 0}},
      {"on a monitor left of the main one", {-200, 100, 250, 90}, {-1024, 0, 1024, 768}, {-50, 0}},
      {"on a monitor right of the main one", {2000, 900, 250, 90}, {1920, 0, 1280, 960}, {0, -30}},
      {"wider and taller than it", {100, 100, 900, 700}, {0, 0, 800, 600}, {-100, -100}},
      {"wider than it, left of it", {-50, 0, 900, 100}, {0, 0, 800, 600}, {50, 0}},
  };
  for (const auto& c : cases) EXPECT_EQ(ShiftOnto(c.Frame, c.Area), c.Shift) << c.What;
}

}  // namespace
}  // namespace quorbel
