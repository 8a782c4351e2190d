// The window's fonts and icons, under Wine: the text size setting followed, each font made to fit
// its control, and the icons at the window's DPI, replaced when it changes.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "device/UsbDevice.h"
#include "panel/Layout.h"
#include "panel/WindowTexts.h"
#include "panel/win32/Dpi.h"
#include "panel/win32/WideText.h"
#include "tests/wine/WindowTestSupport.h"

namespace quorbel {
namespace {

// Windows' text size setting (Settings, Accessibility, Text size) makes the system's message font
// larger; the controls keep their rectangles. Set here as the setting sets it, for this process
// only (nothing is written to the prefix), and put back at the end.
class TextSizeSetting {
 public:
  TextSizeSetting() {
    saved_.cbSize = sizeof saved_;
    ok_ = SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof saved_, &saved_, 0) != FALSE;
  }
  ~TextSizeSetting() {
    if (ok_) SystemParametersInfoW(SPI_SETNONCLIENTMETRICS, sizeof saved_, &saved_, 0);
  }
  TextSizeSetting(const TextSizeSetting&) = delete;
  TextSizeSetting& operator=(const TextSizeSetting&) = delete;

  // The message font's height at the system's DPI as the setting leaves it.
  LONG Height() const { return saved_.lfMessageFont.lfHeight; }
  // The message font this many times as large.
  bool Scale(double factor) {
    NONCLIENTMETRICSW metrics = saved_;
    metrics.lfMessageFont.lfHeight = static_cast<LONG>(saved_.lfMessageFont.lfHeight * factor);
    return ok_ && SystemParametersInfoW(SPI_SETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
  }

 private:
  NONCLIENTMETRICSW saved_{};
  bool ok_ = false;
};

// What each control shows at its longest, and the room it has for it, as an operator sees it:
// the status line above the controls beneath it, its lines wrapped; the others on one line
// within the control (the value box and the button inside their edges).
struct ShownText {
  int Id;
  std::wstring Text;
  UINT Format;
};
std::vector<ShownText> LongestTexts() {
  return {
      {kSerialNumberLabelId, WideFromUtf8(kNoControllerText), DT_WORDBREAK | DT_NOPREFIX},
      {kSerialNumberLabelId, WideFromUtf8(SerialNumberCaption(0xFFFFFFFF)),
       DT_WORDBREAK | DT_NOPREFIX},
      {kValueBoxId, L"2047", DT_SINGLELINE | DT_NOPREFIX},
      {kMilliampereLabelId, WideFromUtf8(MilliampereReadout(2047)), DT_SINGLELINE | DT_NOPREFIX},
      {kExitButtonId, WideFromUtf8(kExitButtonCaption), DT_SINGLELINE},
  };
}

SIZE NeededFor(HWND control, HFONT font, const ShownText& shown, LONG width) {
  HDC dc = GetDC(control);
  const HGDIOBJ before = SelectObject(dc, font);
  RECT needed{0, 0, width, 0};
  DrawTextW(dc, shown.Text.c_str(), -1, &needed, shown.Format | DT_CALCRECT);
  SelectObject(dc, before);
  ReleaseDC(control, dc);
  return SIZE{needed.right, needed.bottom};
}

// Whether each control's text fits it in the control's font.
void ExpectNoTextClipped(HWND window, int dpi) {
  const int valueBoxTop = ChildRect(window, kValueBoxId).Top;
  for (const ShownText& shown : LongestTexts()) {
    HWND control = GetDlgItem(window, shown.Id);
    const auto font = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
    ASSERT_NE(font, nullptr);
    RECT client{};
    GetClientRect(control, &client);
    SIZE room{client.right, client.bottom};
    if (shown.Id == kSerialNumberLabelId) room.cy = valueBoxTop - ChildRect(window, shown.Id).Top;
    const SIZE needed = NeededFor(control, font, shown, room.cx);
    EXPECT_LE(needed.cx, room.cx) << "control " << shown.Id << " at " << dpi << " dpi";
    EXPECT_LE(needed.cy, room.cy) << "control " << shown.Id << " at " << dpi << " dpi";
  }
}

using MainWindowTextSize = PanelWindow;

TEST_F(MainWindowTextSize, FollowsTheSettingWhenItChanges) {
  TextSizeSetting setting;
  Open(SW_HIDE);
  const int dpi = DpiFunctions().WindowDpi(handle_);
  const LONG before = FontHeight(GetDlgItem(handle_, kValueBoxId));
  ASSERT_TRUE(setting.Scale(1.1));
  SendMessageW(handle_, WM_SETTINGCHANGE, SPI_SETNONCLIENTMETRICS, 0);
  const LONG after = MessageFontHeight(DpiFunctions(), dpi);
  ASSERT_NE(after, before) << "the setting changed the message font";
  for (const ControlTwips& control : kControls) {
    EXPECT_EQ(FontHeight(GetDlgItem(handle_, control.Id)), after) << "control " << control.Id;
    EXPECT_EQ(ChildRect(handle_, control.Id), ToPixels(control.Twips, dpi))
        << "control " << control.Id << " keeps its rectangle";
  }
  ExpectNoTextClipped(handle_, dpi);
}

TEST_F(MainWindowTextSize, AFontThatWouldNotFitItsControlIsMadeToFit) {
  TextSizeSetting setting;
  // The largest text size, at the start and as a change.
  ASSERT_TRUE(setting.Scale(2.25));
  Open(SW_HIDE);
  const int dpi = DpiFunctions().WindowDpi(handle_);
  const LONG large = MessageFontHeight(DpiFunctions(), dpi);
  ExpectNoTextClipped(handle_, dpi);
  // Made smaller only as far as it must: the readout's font still grew with the setting.
  EXPECT_GT(std::abs(FontHeight(GetDlgItem(handle_, kMilliampereLabelId))),
            std::abs(setting.Height()));
  EXPECT_LT(std::abs(FontHeight(GetDlgItem(handle_, kValueBoxId))), std::abs(large));

  ASSERT_TRUE(setting.Scale(1.0));
  SendMessageW(handle_, WM_SETTINGCHANGE, SPI_SETNONCLIENTMETRICS, 0);
  ExpectLayoutAt(handle_, dpi);
  ASSERT_TRUE(setting.Scale(2.25));
  SendMessageW(handle_, WM_SETTINGCHANGE, SPI_SETNONCLIENTMETRICS, 0);
  ExpectNoTextClipped(handle_, dpi);
  // And at another DPI, as the window moves to a monitor of it.
  AnnounceDpi(handle_, 192, POINT{40, 30});
  ExpectNoTextClipped(handle_, 192);
}

// The icons the window shows: each from the icon group at the size the window's DPI asks for,
// so the system stretches none; those they replace are destroyed.
struct IconSizes {
  int Big;
  int Small;
};

IconSizes IconSizesOf(HWND window) {
  auto size = [&](WPARAM which) {
    const auto icon = reinterpret_cast<HICON>(SendMessageW(window, WM_GETICON, which, 0));
    ICONINFO info{};
    if (icon == nullptr || !GetIconInfo(icon, &info)) return 0;
    BITMAP bitmap{};
    GetObjectW(info.hbmColor != nullptr ? info.hbmColor : info.hbmMask, sizeof bitmap, &bitmap);
    if (info.hbmColor != nullptr) DeleteObject(info.hbmColor);
    if (info.hbmMask != nullptr) DeleteObject(info.hbmMask);
    return static_cast<int>(bitmap.bmWidth);
  };
  return {size(ICON_BIG), size(ICON_SMALL)};
}

bool IsIcon(HICON icon) {
  ICONINFO info{};
  if (!GetIconInfo(icon, &info)) return false;
  if (info.hbmColor != nullptr) DeleteObject(info.hbmColor);
  if (info.hbmMask != nullptr) DeleteObject(info.hbmMask);
  return true;
}

TEST_F(MainWindowDpi, ShowsBothIconsAtTheWindowsDpiAndReplacesThemWhenItChanges) {
  const DpiFunctions dpiFunctions;
  const int dpi = dpiFunctions.WindowDpi(handle_);
  const IconSizes opened = IconSizesOf(handle_);
  EXPECT_EQ(opened.Big, dpiFunctions.SystemMetric(SM_CXICON, dpi));
  EXPECT_EQ(opened.Small, dpiFunctions.SystemMetric(SM_CXSMICON, dpi));
  // Every display scale factor's DPI, 125 % to 500 %, and back to 100 %.
  for (int newDpi : {144, 120, 192, 168, 216, 240, 288, 336, 384, 432, 480, 96}) {
    const auto oldBig = reinterpret_cast<HICON>(SendMessageW(handle_, WM_GETICON, ICON_BIG, 0));
    const auto oldSmall = reinterpret_cast<HICON>(SendMessageW(handle_, WM_GETICON, ICON_SMALL, 0));
    MoveToMonitorOfDpi(newDpi, POINT{40, 30});
    const IconSizes moved = IconSizesOf(handle_);
    EXPECT_EQ(moved.Big, dpiFunctions.SystemMetric(SM_CXICON, newDpi)) << newDpi << " dpi";
    EXPECT_EQ(moved.Small, dpiFunctions.SystemMetric(SM_CXSMICON, newDpi)) << newDpi << " dpi";
    EXPECT_EQ(moved.Big, 32 * newDpi / 96) << newDpi << " dpi";
    EXPECT_EQ(moved.Small, 16 * newDpi / 96) << newDpi << " dpi";
    EXPECT_FALSE(IsIcon(oldBig)) << "the large icon replaced at " << newDpi << " dpi is destroyed";
    EXPECT_FALSE(IsIcon(oldSmall))
        << "the small icon replaced at " << newDpi << " dpi is destroyed";
  }
}

}  // namespace
}  // namespace quorbel
