// The window's texts read from its controls, under Wine.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "panel/win32/WideText.h"

namespace quorbel {
namespace {

TEST(WindowText, IsReadWholeAtEveryLength) {
  HWND label = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                               GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(label, nullptr);
  for (std::size_t length : {0, 1, 62, 63, 64, 65, 300}) {
    std::wstring text(length, L'7');
    if (length > 0) text[length - 1] = L'x';
    SetWindowTextW(label, text.c_str());
    EXPECT_EQ(WindowTextOf(label), text) << length << " characters";
  }
  DestroyWindow(label);
}

}  // namespace
}  // namespace quorbel
