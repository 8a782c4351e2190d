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
    EXPECT_EQ(ToPixels(kSerialNumberLabelTwips, c.dpi), c.serial) << c.dpi;
    EXPECT_EQ(ToPixels(kValueBoxTwips, c.dpi), c.value) << c.dpi;
    EXPECT_EQ(ToPixels(kMilliampereLabelTwips, c.dpi), c.readout) << c.dpi;
    EXPECT_EQ(ToPixels(kExitButtonTwips, c.dpi), c.exit) << c.dpi;
    EXPECT_EQ(TwipsToPixels(kClientWidthTwips, c.dpi), c.clientWidth) << c.dpi;
    EXPECT_EQ(TwipsToPixels(kClientHeightTwips, c.dpi), c.clientHeight) << c.dpi;
  }
}

}  // namespace
}  // namespace quorbel
