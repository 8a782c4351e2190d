// Where a DPI's metrics come from on systems without per-window DPI functions, under Wine.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>

#include "panel/win32/Dpi.h"
#include "tests/wine/WindowTestSupport.h"

namespace quorbel {
namespace {

TEST(DpiFallback, WithoutPerWindowFunctionsTheScreensMessageFontIsScaledLikeTheSystemsOwn) {
  const DpiFunctions current;
  const DpiFunctions old(nullptr);
  for (int dpi : {96, 120, 144, 192}) {
    // The fallback scales the screen DPI's font; its rounding may differ from the system's by
    // a pixel.
    EXPECT_LE(std::abs(MessageFontHeight(old, dpi) - MessageFontHeight(current, dpi)), 1)
        << dpi << " dpi";
  }
}

}  // namespace
}  // namespace quorbel
