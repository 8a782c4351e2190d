// The panel's window in this process under Wine: the layout the window starts with, also when
// its place lies on a monitor of another DPI, the move to such a monitor as the system
// announces it (WM_GETDPISCALEDSIZE, then WM_DPICHANGED), the fallbacks for systems without
// per-window DPI, the focus across a switch to another window, what screen readers hear of the
// status line and its mark as a live region, what the value box and the readout show after the
// operator's keys, Enter, and the ways out of the program. Also what the window does with the
// messages only the system sends when they come posted or out of their moment, with DPIs no
// display scale gives and with a DPI change while minimised, and the icons it shows at its DPI.
#include <windows.h>

#include <commctrl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "device/UsbDevice.h"
#include "panel/Layout.h"
#include "panel/MainForm.h"
#include "panel/WindowTexts.h"
#include "panel/win32/Dpi.h"
#include "panel/win32/LiveRegion.h"
#include "panel/win32/MainWindow.h"
#include "panel/win32/Owners.h"
#include "panel/win32/WideText.h"
#include "tests/support/FakeDeviceSystem.h"

namespace quorbel {
namespace {

constexpr int kSerialNumberLabelId = 100;
constexpr int kValueBoxId = 101;
constexpr int kMilliampereLabelId = 102;
constexpr int kExitButtonId = IDCANCEL;
constexpr UINT_PTR kSerialPollTimerId = 1;

struct ControlTwips {
  int Id;
  TwipRect Twips;
};
constexpr ControlTwips kControls[] = {
    {kSerialNumberLabelId, kStatusLineTwips},
    {kValueBoxId, kValueBoxTwips},
    {kMilliampereLabelId, kReadoutTwips},
    {kExitButtonId, kExitButtonTwips},
};

PixelRect ChildRect(HWND window, int id) {
  HWND child = GetDlgItem(window, id);
  RECT rect{};
  GetWindowRect(child, &rect);
  MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&rect), 2);
  return {rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
}

LONG FontHeight(HWND control) {
  const auto font = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
  LOGFONTW logFont{};
  if (font == nullptr || GetObjectW(font, sizeof logFont, &logFont) == 0) return 0;
  return logFont.lfHeight;
}

LONG MessageFontHeight(const DpiFunctions& functions, int dpi) {
  LOGFONTW font{};
  EXPECT_TRUE(functions.MessageFont(dpi, font));
  return font.lfHeight;
}

LONG StatusFontHeight(int dpi) {
  LOGFONTW font{};
  EXPECT_TRUE(DpiFunctions().StatusFont(dpi, font));
  return font.lfHeight;
}

// The tooltip the window owns.
HWND TooltipOf(HWND window) {
  struct Search {
    HWND owner;
    HWND found;
  } search{window, nullptr};
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND candidate, LPARAM context) -> BOOL {
        auto* wanted = reinterpret_cast<Search*>(context);
        wchar_t name[64] = {};
        GetClassNameW(candidate, name, 64);
        if (GetWindow(candidate, GW_OWNER) != wanted->owner ||
            lstrcmpiW(name, L"tooltips_class32")) {
          return TRUE;
        }
        wanted->found = candidate;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

void ExpectLayoutAt(HWND window, int dpi) {
  RECT client{};
  GetClientRect(window, &client);
  EXPECT_EQ(client.right, TwipsToPixels(kClientWidthTwips, dpi)) << dpi << " dpi";
  EXPECT_EQ(client.bottom, TwipsToPixels(kClientHeightTwips, dpi)) << dpi << " dpi";
  for (const ControlTwips& control : kControls) {
    const PixelRect want = ToPixels(control.Twips, dpi);
    const PixelRect got = ChildRect(window, control.Id);
    EXPECT_EQ(got, want) << "control " << control.Id << " at " << dpi << " dpi: " << got.Left << ","
                         << got.Top << " " << got.Width << "x" << got.Height;
    EXPECT_EQ(FontHeight(GetDlgItem(window, control.Id)), MessageFontHeight(DpiFunctions(), dpi))
        << "control " << control.Id << " at " << dpi << " dpi";
  }
  EXPECT_EQ(FontHeight(TooltipOf(window)), StatusFontHeight(dpi)) << "tooltip at " << dpi << " dpi";
}

class PanelWindow : public ::testing::Test {
 protected:
  void Open(int showCommand) {
    system_.BoardPresent = false;
    ASSERT_TRUE(window_.Open(form_, showCommand, 0));
    handle_ = window_.Handle();
    ASSERT_NE(handle_, nullptr);
  }

  testing::FakeDeviceSystem system_;
  MainWindow window_{GetModuleHandleW(nullptr)};
  UsbDevice device_{system_, window_};
  MainForm form_{window_, device_};
  HWND handle_ = nullptr;
};

// What the system does when a window reaches a monitor of another DPI: ask for the size at that
// DPI, then announce the DPI with a rectangle of that size.
void AnnounceDpi(HWND window, int dpi, POINT topLeft) {
  SIZE size{};
  ASSERT_TRUE(SendMessageW(window, WM_GETDPISCALEDSIZE, static_cast<WPARAM>(dpi),
                           reinterpret_cast<LPARAM>(&size)));
  RECT suggested{topLeft.x, topLeft.y, topLeft.x + size.cx, topLeft.y + size.cy};
  SendMessageW(window, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
}

class MainWindowDpi : public PanelWindow {
 protected:
  void SetUp() override { Open(SW_HIDE); }

  void MoveToMonitorOfDpi(int dpi, POINT topLeft) { AnnounceDpi(handle_, dpi, topLeft); }
};

TEST_F(MainWindowDpi, OpensWithTheTwipTableAtTheWindowsDpiAndItsClientCornerInPlace) {
  const int dpi = DpiFunctions().WindowDpi(handle_);
  ExpectLayoutAt(handle_, dpi);
  POINT corner{0, 0};
  ClientToScreen(handle_, &corner);
  EXPECT_EQ(corner.x, TwipsToPixels(kClientLeftTwips, dpi));
  EXPECT_EQ(corner.y, TwipsToPixels(kClientTopTwips, dpi));
}

TEST_F(MainWindowDpi, LaysOutAgainInTheSuggestedRectangleWhenTheDpiChanges) {
  const POINT topLeft{40, 30};
  for (int dpi : {144, 192, 120, 96}) {
    MoveToMonitorOfDpi(dpi, topLeft);
    ExpectLayoutAt(handle_, dpi);
    RECT frame{};
    GetWindowRect(handle_, &frame);
    EXPECT_EQ(frame.left, topLeft.x) << dpi << " dpi";
    EXPECT_EQ(frame.top, topLeft.y) << dpi << " dpi";
  }
}

// Handles every message waiting for this thread, as the event loop would.
void DispatchWaitingMessages() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
}

PixelRect FrameOf(HWND window) {
  RECT frame{};
  GetWindowRect(window, &frame);
  return {frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top};
}

// Any program may post these messages to the window, with whatever parameters it likes; the
// system only ever sends them.
TEST_F(MainWindowDpi, PostedTheDpiMessagesChangeNothing) {
  const int dpi = DpiFunctions().WindowDpi(handle_);
  const PixelRect before = FrameOf(handle_);
  const struct {
    UINT Message;
    WPARAM WParam;
    LPARAM LParam;
  } posted[] = {
      {WM_GETDPISCALEDSIZE, 144, 0x10},
      {WM_DPICHANGED, MAKEWPARAM(144, 144), 0x10},
      {WM_DPICHANGED, MAKEWPARAM(144, 144), 0},
      {WM_DPICHANGED, 0, 0},
      {WM_DPICHANGED, MAKEWPARAM(0xFFFF, 0xFFFF), 0},
  };
  for (const auto& p : posted) ASSERT_TRUE(PostMessageW(handle_, p.Message, p.WParam, p.LParam));
  DispatchWaitingMessages();

  ASSERT_TRUE(IsWindow(handle_));
  ExpectLayoutAt(handle_, dpi);
  EXPECT_EQ(FrameOf(handle_), before);
}

TEST_F(MainWindowDpi, SentWithoutItsRectangleTheNewDpiLaysTheWindowOutWhereItStands) {
  const PixelRect before = FrameOf(handle_);
  const int dpi = 144;
  EXPECT_FALSE(SendMessageW(handle_, WM_GETDPISCALEDSIZE, static_cast<WPARAM>(dpi), 0))
      << "no size to write: the size is left to the system";
  SendMessageW(handle_, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), 0);
  ExpectLayoutAt(handle_, dpi);
  const PixelRect after = FrameOf(handle_);
  EXPECT_EQ(after.Left, before.Left);
  EXPECT_EQ(after.Top, before.Top);
}

TEST_F(MainWindowDpi, ADpiNoScaleFactorGivesIsIgnored) {
  const int dpi = DpiFunctions().WindowDpi(handle_);
  const PixelRect before = FrameOf(handle_);
  for (int wrong : {0, 1, 72, 95, 481, 1000, 0xFFFF}) {
    SIZE size{-1, -1};
    EXPECT_FALSE(SendMessageW(handle_, WM_GETDPISCALEDSIZE, static_cast<WPARAM>(wrong),
                              reinterpret_cast<LPARAM>(&size)))
        << wrong << " dpi";
    EXPECT_EQ(size.cx, -1) << wrong << " dpi";
    RECT suggested{10, 10, 20, 20};
    SendMessageW(handle_, WM_DPICHANGED, MAKEWPARAM(wrong, wrong),
                 reinterpret_cast<LPARAM>(&suggested));
    ExpectLayoutAt(handle_, dpi);
    EXPECT_EQ(FrameOf(handle_), before) << wrong << " dpi";
  }
  RECT suggested{10, 10, 20, 20};
  SendMessageW(handle_, WM_DPICHANGED, MAKEWPARAM(144, 120), reinterpret_cast<LPARAM>(&suggested));
  EXPECT_EQ(FrameOf(handle_), before) << "two DPIs where Windows gives one";
  for (int right : {96, 120, 168, 480}) {
    SIZE size{};
    EXPECT_TRUE(SendMessageW(handle_, WM_GETDPISCALEDSIZE, static_cast<WPARAM>(right),
                             reinterpret_cast<LPARAM>(&size)))
        << right << " dpi";
  }
}

TEST_F(MainWindowDpi, ADpiChangeWhileMinimisedFitsTheWindowItComesBackAs) {
  ShowWindow(handle_, SW_SHOWNOACTIVATE);
  ShowWindow(handle_, SW_SHOWMINNOACTIVE);
  ASSERT_TRUE(IsIconic(handle_));
  MoveToMonitorOfDpi(144, POINT{40, 30});
  ShowWindow(handle_, SW_SHOWNOACTIVATE);
  ASSERT_FALSE(IsIconic(handle_));
  ExpectLayoutAt(handle_, 144);
}

// Counts the changes of the panel's window's rectangle as the system makes them.
struct FrameChanges {
  static inline int Count = 0;
  static inline RECT Last{};
  static LRESULT CALLBACK AfterMessage(int code, WPARAM wParam, LPARAM lParam) {
    const auto* sent = reinterpret_cast<const CWPRETSTRUCT*>(lParam);
    wchar_t className[64] = {};
    RECT frame{};
    if (code == HC_ACTION && sent->message == WM_WINDOWPOSCHANGED &&
        GetClassNameW(sent->hwnd, className, 64) &&
        lstrcmpW(className, MainWindow::kClassName) == 0 && GetWindowRect(sent->hwnd, &frame) &&
        !EqualRect(&frame, &Last)) {
      Last = frame;
      ++Count;
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
  }
};

// The frame the window system here draws: Wine's frames keep the system's DPI.
BOOL WINAPI FrameAsDrawn(RECT* rect, DWORD style, BOOL menu, DWORD exStyle, UINT /*dpi*/) {
  return AdjustWindowRectEx(rect, style, menu, exStyle);
}

// Windows 10 1607 runs the program per-monitor aware (v1), as it knows no v2: no
// WM_GETDPISCALEDSIZE comes, and the suggested rectangle is the old one scaled by the ratio of
// the DPIs. The frame is computed as the window system draws it (Windows scales it with the DPI
// once asked to), so one move is all it takes.
TEST(MainWindowPlacement, AsPerMonitorV1ADpiChangeMovesTheWindowOnceToTheSuggestedPlace) {
  testing::FakeDeviceSystem system;
  system.BoardPresent = false;
  MainWindow window(GetModuleHandleW(nullptr),
                    WindowServices{DpiFunctions::WithFrames(&FrameAsDrawn)});
  UsbDevice device(system, window);
  MainForm form(window, device);
  ASSERT_TRUE(window.Open(form, SW_HIDE, 0));
  HWND handle = window.Handle();
  const UniqueHook hook(SetWindowsHookExW(WH_CALLWNDPROCRET, &FrameChanges::AfterMessage, nullptr,
                                          GetCurrentThreadId()));
  ASSERT_TRUE(hook);
  int from = DpiFunctions().WindowDpi(handle);
  for (int dpi : {144, 192, 120, 96, 168}) {
    const PixelRect old = FrameOf(handle);
    RECT suggested{40, 30, 40 + MulDiv(old.Width, dpi, from), 30 + MulDiv(old.Height, dpi, from)};
    GetWindowRect(handle, &FrameChanges::Last);
    FrameChanges::Count = 0;
    SendMessageW(handle, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
    EXPECT_EQ(FrameChanges::Count, 1) << "from " << from << " to " << dpi << " dpi";
    RECT client{};
    GetClientRect(handle, &client);
    EXPECT_EQ(client.right, TwipsToPixels(kClientWidthTwips, dpi)) << dpi << " dpi";
    EXPECT_EQ(client.bottom, TwipsToPixels(kClientHeightTwips, dpi)) << dpi << " dpi";
    EXPECT_EQ(FrameOf(handle).Left, 40) << dpi << " dpi";
    EXPECT_EQ(FrameOf(handle).Top, 30) << dpi << " dpi";
    from = dpi;
  }
}

// Stands in for EnableNonClientDpiScaling.
struct NonClientScaling {
  static inline std::vector<HWND> Asked;
  static inline bool CaptionSetYet = false;
  static BOOL WINAPI Enable(HWND window) {
    Asked.push_back(window);
    CaptionSetYet = CaptionSetYet || GetWindowTextLengthW(window) != 0;
    return TRUE;
  }
};

TEST(MainWindowPlacement, AsksForItsFrameToScaleWithTheDpiAsItIsCreated) {
  testing::FakeDeviceSystem system;
  system.BoardPresent = false;
  MainWindow window(GetModuleHandleW(nullptr),
                    WindowServices{DpiFunctions::WithNonClientScaling(&NonClientScaling::Enable)});
  UsbDevice device(system, window);
  MainForm form(window, device);
  ASSERT_TRUE(window.Open(form, SW_HIDE, 0));
  EXPECT_EQ(NonClientScaling::Asked, std::vector<HWND>{window.Handle()});
  EXPECT_FALSE(NonClientScaling::CaptionSetYet)
      << "asked from WM_NCCREATE, before its default handling sets the caption";
}

// Two monitors side by side as the system shows them to the panel's window: one whose left edge
// lies left of x = Boundary is on the first. The system gives a window the DPI of the monitor it
// is created on and keeps it in a property of the window; when a move takes the window to the
// other monitor, the system records the new DPI and announces it while the move is under way, as
// Windows does inside SetWindowPos.
template <LONG Boundary, int FirstDpi, int SecondDpi>
struct TwoMonitors {
  static constexpr wchar_t kDpiProperty[] = L"QuorbelTestWindowDpi";
  static inline int Announced = 0;  // DPI changes announced

  // Stands in for the DPI of the monitor a frame would stand on.
  static UINT FrameDpi(const RECT& frame) {
    return static_cast<UINT>(frame.left < Boundary ? FirstDpi : SecondDpi);
  }
  static int DpiWhereItStands(HWND window) {
    RECT frame{};
    GetWindowRect(window, &frame);
    return static_cast<int>(FrameDpi(frame));
  }
  // Stands in for GetDpiForWindow.
  static UINT WINAPI WindowDpi(HWND window) {
    return static_cast<UINT>(reinterpret_cast<UINT_PTR>(GetPropW(window, kDpiProperty)));
  }
  // A hook after each message a panel window handled.
  static LRESULT CALLBACK AfterMessage(int code, WPARAM wParam, LPARAM lParam) {
    const auto* sent = reinterpret_cast<const CWPRETSTRUCT*>(lParam);
    wchar_t className[64] = {};
    if (code == HC_ACTION && GetClassNameW(sent->hwnd, className, 64) &&
        lstrcmpW(className, L"QuorbelPanelWindow") == 0) {
      const int dpi = DpiWhereItStands(sent->hwnd);
      if (sent->message == WM_CREATE) Record(sent->hwnd, dpi);
      if (sent->message == WM_WINDOWPOSCHANGED && static_cast<UINT>(dpi) != WindowDpi(sent->hwnd)) {
        Record(sent->hwnd, dpi);
        RECT frame{};
        GetWindowRect(sent->hwnd, &frame);
        ++Announced;
        AnnounceDpi(sent->hwnd, dpi, POINT{frame.left, frame.top});
      }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
  }

 private:
  static void Record(HWND window, int dpi) {
    SetPropW(window, kDpiProperty, reinterpret_cast<HANDLE>(static_cast<UINT_PTR>(dpi)));
  }
};

TEST(MainWindowPlacement, OpensLaidOutAtTheDpiOfTheMonitorItIsCreatedOn) {
  // The place from the twip table lies right of x = 200 at every DPI here.
  struct Case {
    const char* What;
    DpiFunctions::GetDpiForWindowFunction WindowDpi;
    DpiFunctions::DpiForFrameFunction FrameDpi;
    HOOKPROC AfterMessage;
    int* Announced;
    int Dpi;             // where the window ends
    bool CornerInPlace;  // at that DPI's place from the twip table
  };
  using Stays = TwoMonitors<200, 96, 96>;
  using Up = TwoMonitors<200, 96, 144>;
  using Down = TwoMonitors<200, 144, 96>;
  using Further = TwoMonitors<200, 120, 192>;
  // Placed at 144 dpi it lands on the 96 dpi monitor, placed at 96 dpi back on the other: the
  // place at 96 dpi lies on the 144 dpi monitor, the place at 144 dpi on the 96 dpi one, where
  // the window stays.
  using Swinging = TwoMonitors<400, 144, 96>;
  const Case cases[] = {
      {"one DPI for both monitors", &Stays::WindowDpi, &Stays::FrameDpi, &Stays::AfterMessage,
       &Stays::Announced, 96, true},
      {"from 96 to 144 dpi", &Up::WindowDpi, &Up::FrameDpi, &Up::AfterMessage, &Up::Announced, 144,
       true},
      {"from 144 to 96 dpi", &Down::WindowDpi, &Down::FrameDpi, &Down::AfterMessage,
       &Down::Announced, 96, true},
      {"from 120 to 192 dpi", &Further::WindowDpi, &Further::FrameDpi, &Further::AfterMessage,
       &Further::Announced, 192, true},
      {"a place that swings between the monitors", &Swinging::WindowDpi, &Swinging::FrameDpi,
       &Swinging::AfterMessage, &Swinging::Announced, 96, false},
  };
  for (const Case& c : cases) {
    const UniqueHook hook(
        SetWindowsHookExW(WH_CALLWNDPROCRET, c.AfterMessage, nullptr, GetCurrentThreadId()));
    ASSERT_TRUE(hook);
    testing::FakeDeviceSystem system;
    system.BoardPresent = false;
    MainWindow window(GetModuleHandleW(nullptr),
                      WindowServices{DpiFunctions::WithMonitors(c.WindowDpi, c.FrameDpi)});
    UsbDevice device(system, window);
    MainForm form(window, device);
    ASSERT_TRUE(window.Open(form, SW_HIDE, 0)) << c.What;
    HWND handle = window.Handle();
    SCOPED_TRACE(c.What);
    EXPECT_EQ(c.WindowDpi(handle), static_cast<UINT>(c.Dpi));
    EXPECT_EQ(*c.Announced, 0) << "created where it stays: no DPI change while it opened";
    ExpectLayoutAt(handle, c.Dpi);
    if (!c.CornerInPlace) continue;
    POINT corner{0, 0};
    ClientToScreen(handle, &corner);
    EXPECT_EQ(corner.x, TwipsToPixels(kClientLeftTwips, c.Dpi));
    EXPECT_EQ(corner.y, TwipsToPixels(kClientTopTwips, c.Dpi));
  }
}

// Stands in for a monitor's work area.
template <LONG Width, LONG Height>
bool WorkAreaOf(const RECT& /*frame*/, RECT& area) {
  area = RECT{0, 0, Width, Height};
  return true;
}

// Screens of several sizes at several scales, each one monitor; a Remote Desktop window of a small
// size is such a screen.
TEST(MainWindowPlacement, LiesWhollyOnItsMonitorsWorkAreaAndWhereTheTwipPlaceFitsStaysThere) {
  using At96 = TwoMonitors<100000, 96, 96>;
  using At120 = TwoMonitors<100000, 120, 120>;
  using At144 = TwoMonitors<100000, 144, 144>;
  using At192 = TwoMonitors<100000, 192, 192>;
  struct Case {
    const char* What;
    DpiFunctions::GetDpiForWindowFunction WindowDpi;
    DpiFunctions::DpiForFrameFunction FrameDpi;
    HOOKPROC AfterMessage;
    DpiFunctions::WorkAreaForFrameFunction WorkArea;
    int Dpi;
  };
  const Case cases[] = {
      {"1280 x 1024 at 100 %", &At96::WindowDpi, &At96::FrameDpi, &At96::AfterMessage,
       &WorkAreaOf<1280, 1024>, 96},
      {"800 x 600 at 100 %, less a taskbar", &At96::WindowDpi, &At96::FrameDpi, &At96::AfterMessage,
       &WorkAreaOf<800, 560>, 96},
      {"1920 x 1080 at 150 %", &At144::WindowDpi, &At144::FrameDpi, &At144::AfterMessage,
       &WorkAreaOf<1920, 1040>, 144},
      {"800 x 600 at 150 %", &At144::WindowDpi, &At144::FrameDpi, &At144::AfterMessage,
       &WorkAreaOf<800, 600>, 144},
      {"640 x 480 at 125 %", &At120::WindowDpi, &At120::FrameDpi, &At120::AfterMessage,
       &WorkAreaOf<640, 480>, 120},
      {"a Remote Desktop window of 700 x 420 at 125 %", &At120::WindowDpi, &At120::FrameDpi,
       &At120::AfterMessage, &WorkAreaOf<700, 420>, 120},
      {"1024 x 768 at 200 %", &At192::WindowDpi, &At192::FrameDpi, &At192::AfterMessage,
       &WorkAreaOf<1024, 768>, 192},
      {"a work area smaller than the window", &At96::WindowDpi, &At96::FrameDpi,
       &At96::AfterMessage, &WorkAreaOf<200, 50>, 96},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    const UniqueHook hook(
        SetWindowsHookExW(WH_CALLWNDPROCRET, c.AfterMessage, nullptr, GetCurrentThreadId()));
    ASSERT_TRUE(hook);
    testing::FakeDeviceSystem system;
    system.BoardPresent = false;
    MainWindow window(GetModuleHandleW(nullptr), WindowServices{DpiFunctions::WithMonitors(
                                                     c.WindowDpi, c.FrameDpi, c.WorkArea)});
    UsbDevice device(system, window);
    MainForm form(window, device);
    ASSERT_TRUE(window.Open(form, SW_HIDE, 0));
    HWND handle = window.Handle();
    ExpectLayoutAt(handle, c.Dpi);

    RECT area{};
    c.WorkArea(RECT{}, area);
    const PixelRect frame = FrameOf(handle);
    POINT corner{0, 0};
    ClientToScreen(handle, &corner);
    // The frame where the twip table's place would put it.
    const POINT table{TwipsToPixels(kClientLeftTwips, c.Dpi),
                      TwipsToPixels(kClientTopTwips, c.Dpi)};
    const PixelRect twipFrame{frame.Left + table.x - corner.x, frame.Top + table.y - corner.y,
                              frame.Width, frame.Height};
    if (frame.Width > area.right - area.left) {
      EXPECT_EQ(frame.Left, area.left) << "too wide: the caption's end on the work area";
    } else if (twipFrame.Left + twipFrame.Width > area.right) {
      EXPECT_EQ(frame.Left + frame.Width, area.right) << "moved left just enough";
    } else {
      EXPECT_EQ(corner.x, table.x) << "the twip table's place";
    }
    if (frame.Height > area.bottom - area.top) {
      EXPECT_EQ(frame.Top, area.top) << "too tall: the caption on the work area";
    } else if (twipFrame.Top + twipFrame.Height > area.bottom) {
      EXPECT_EQ(frame.Top + frame.Height, area.bottom) << "moved up just enough";
    } else {
      EXPECT_EQ(corner.y, table.y) << "the twip table's place";
    }
  }
}

// The first show as the program's start asks for it: a shortcut's "Run" setting comes to the
// program as this command.
TEST(MainWindowShow, OpensAtItsSizeWhenAskedForMaximisedAndMinimisedWhenAskedTo) {
  const struct {
    const char* What;
    int Command;
    bool Minimised;
  } cases[] = {
      {"maximised", SW_SHOWMAXIMIZED, false},
      {"normal", SW_SHOWNORMAL, false},
      {"minimised", SW_SHOWMINIMIZED, true},
      {"minimised, not activated", SW_SHOWMINNOACTIVE, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    testing::FakeDeviceSystem system;
    system.BoardPresent = false;
    MainWindow window(GetModuleHandleW(nullptr));
    UsbDevice device(system, window);
    MainForm form(window, device);
    ASSERT_TRUE(window.Open(form, c.Command, 0));
    HWND handle = window.Handle();
    EXPECT_TRUE(IsWindowVisible(handle));
    EXPECT_FALSE(IsZoomed(handle));
    EXPECT_EQ(IsIconic(handle) != FALSE, c.Minimised);
    // Restored, or as it stands, it has its size at its place.
    if (c.Minimised) ShowWindow(handle, SW_RESTORE);
    const int dpi = DpiFunctions().WindowDpi(handle);
    ExpectLayoutAt(handle, dpi);
    POINT corner{0, 0};
    ClientToScreen(handle, &corner);
    EXPECT_EQ(corner.x, TwipsToPixels(kClientLeftTwips, dpi));
    EXPECT_EQ(corner.y, TwipsToPixels(kClientTopTwips, dpi));
  }
}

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

// A plain top-level window of this process to switch to.
class OtherWindow {
 public:
  OtherWindow() {
    window_ = CreateWindowExW(0, L"STATIC", L"other", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr,
                              nullptr, GetModuleHandleW(nullptr), nullptr);
  }
  ~OtherWindow() {
    if (window_ != nullptr) DestroyWindow(window_);
  }
  OtherWindow(const OtherWindow&) = delete;
  OtherWindow& operator=(const OtherWindow&) = delete;
  HWND Get() const { return window_; }

 private:
  HWND window_ = nullptr;
};

using MainWindowFocus = PanelWindow;

TEST_F(MainWindowFocus, TheControlThatHadTheFocusGetsItBackWhenTheWindowIsActivatedAgain) {
  Open(SW_SHOW);
  ASSERT_EQ(GetFocus(), GetDlgItem(handle_, kValueBoxId));
  OtherWindow other;
  ASSERT_NE(other.Get(), nullptr);
  for (int id : {kExitButtonId, kValueBoxId}) {
    SetFocus(GetDlgItem(handle_, id));
    SetActiveWindow(other.Get());
    ASSERT_EQ(GetActiveWindow(), other.Get());
    SetActiveWindow(handle_);
    EXPECT_EQ(GetFocus(), GetDlgItem(handle_, id)) << "control " << id;
  }
}

// Records the live-region events of this process's windows. The hook's callback has no context
// of its own: it hands each event on as a message to this thread, where Take collects it.
class LiveRegionEvents {
 public:
  LiveRegionEvents()
      : hook_(SetWinEventHook(EVENT_OBJECT_LIVEREGIONCHANGED, EVENT_OBJECT_LIVEREGIONCHANGED,
                              nullptr, &LiveRegionEvents::OnEvent, GetCurrentProcessId(), 0,
                              WINEVENT_OUTOFCONTEXT)) {}
  ~LiveRegionEvents() {
    if (hook_ != nullptr) UnhookWinEvent(hook_);
  }
  LiveRegionEvents(const LiveRegionEvents&) = delete;
  LiveRegionEvents& operator=(const LiveRegionEvents&) = delete;
  bool Hooked() const { return hook_ != nullptr; }

  // The windows that raised an event since the last call. Everything posted before the call
  // is handled first, and whatever that handling posts in turn.
  std::vector<HWND> Take() {
    for (int round = 0; round < 2; ++round) {
      PostThreadMessageW(GetCurrentThreadId(), kDrained, 0, 0);
      MSG message;
      while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (message.hwnd == nullptr && message.message == kDrained) break;
        if (message.hwnd == nullptr && message.message == kEvent) {
          seen_.push_back(reinterpret_cast<HWND>(message.lParam));
          continue;
        }
        DispatchMessageW(&message);
      }
    }
    return std::exchange(seen_, {});
  }

 private:
  static constexpr UINT kEvent = WM_APP + 100;
  static constexpr UINT kDrained = WM_APP + 101;

  static void CALLBACK OnEvent(HWINEVENTHOOK, DWORD, HWND window, LONG object, LONG child, DWORD,
                               DWORD) {
    if (object == OBJID_CLIENT && child == CHILDID_SELF) {
      PostThreadMessageW(GetCurrentThreadId(), kEvent, 0, reinterpret_cast<LPARAM>(window));
    }
  }

  HWINEVENTHOOK hook_;
  std::vector<HWND> seen_;
};

using MainWindowStatusLine = PanelWindow;

TEST_F(MainWindowStatusLine, IsAnnouncedOnceForEachHandlerThatLeftItChanged) {
  LiveRegionEvents events;
  ASSERT_TRUE(events.Hooked());
  Open(SW_HIDE);
  HWND label = GetDlgItem(handle_, kSerialNumberLabelId);
  EXPECT_EQ(events.Take(), std::vector<HWND>{label}) << "the status at load";

  struct Case {
    const char* What;
    std::vector<std::string> Captions;  // set one after the other by one handler
    bool Announced;
  };
  const Case cases[] = {
      {"a new serial number", {"Serial Number: 513"}, true},
      {"the same text again", {"Serial Number: 513"}, false},
      {"a poll that puts the status back", {"Serial Number: 0", "Serial Number: 513"}, false},
      {"a poll that ends on a new status", {"Serial Number: 0", kNoControllerText}, true},
  };
  for (const Case& c : cases) {
    for (const std::string& caption : c.Captions) window_.SetStatusLineCaption(caption);
    const std::vector<HWND> expected = c.Announced ? std::vector<HWND>{label} : std::vector<HWND>{};
    EXPECT_EQ(events.Take(), expected) << c.What;
  }
}

// Records the name changes raised for one window: the hook's callback hands each on as a
// message to this thread, as LiveRegionEvents does.
class NameChanges {
 public:
  NameChanges()
      : hook_(SetWinEventHook(EVENT_OBJECT_NAMECHANGE, EVENT_OBJECT_NAMECHANGE, nullptr,
                              &NameChanges::OnEvent, GetCurrentProcessId(), 0,
                              WINEVENT_OUTOFCONTEXT)) {}
  ~NameChanges() {
    if (hook_ != nullptr) UnhookWinEvent(hook_);
  }
  NameChanges(const NameChanges&) = delete;
  NameChanges& operator=(const NameChanges&) = delete;
  bool Hooked() const { return hook_ != nullptr; }

  // The (object id) of each name change of window since the last call.
  std::vector<LONG> Take(HWND window) {
    std::vector<LONG> objects;
    PostThreadMessageW(GetCurrentThreadId(), kDrained, 0, 0);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
      if (message.hwnd == nullptr && message.message == kDrained) break;
      if (message.hwnd == nullptr && message.message == kEvent) {
        if (reinterpret_cast<HWND>(message.wParam) == window) {
          objects.push_back(static_cast<LONG>(message.lParam));
        }
        continue;
      }
      DispatchMessageW(&message);
    }
    return objects;
  }

 private:
  static constexpr UINT kEvent = WM_APP + 102;
  static constexpr UINT kDrained = WM_APP + 103;

  static void CALLBACK OnEvent(HWINEVENTHOOK, DWORD, HWND window, LONG object, LONG child, DWORD,
                               DWORD) {
    if (child == CHILDID_SELF) {
      PostThreadMessageW(GetCurrentThreadId(), kEvent, reinterpret_cast<WPARAM>(window), object);
    }
  }

  HWINEVENTHOOK hook_;
};

// The system raises a window's name change when its text is set: the panel raises none of its
// own, which screen readers would hear twice.
TEST_F(MainWindowStatusLine, NameChangesAreTheSystemsOwnOnly) {
  NameChanges changes;
  ASSERT_TRUE(changes.Hooked());
  Open(SW_HIDE);
  HWND label = GetDlgItem(handle_, kSerialNumberLabelId);
  changes.Take(label);
  SetWindowTextW(label, L"set by the system's call");
  const std::vector<LONG> ofOneText = changes.Take(label);
  for (const char* caption : {"Serial Number: 513", "Serial Number: 0", kNoControllerText}) {
    window_.SetStatusLineCaption(caption);
    EXPECT_EQ(changes.Take(label), ofOneText) << caption;
  }
}

TEST_F(MainWindowStatusLine, ShowsThePanelsTextAgainAfterAnotherProgramWroteOverIt) {
  LiveRegionEvents events;
  Open(SW_HIDE);
  HWND label = GetDlgItem(handle_, kSerialNumberLabelId);
  window_.SetStatusLineCaption("Serial Number: 513");
  events.Take();
  // What a WM_SETTEXT from another process does.
  SendMessageW(label, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"Serial Number: 42"));
  window_.SetStatusLineCaption("Serial Number: 513");
  EXPECT_EQ(WindowTextOf(label), L"Serial Number: 513");
  EXPECT_EQ(events.Take(), std::vector<HWND>{}) << "the panel's own text did not change";
}

// Property services standing in for the system's: they note what the window asks of them, and
// keep count of the references handed out.
class RecordingAccPropServices final : public IAccPropServices {
 public:
  struct Call {
    const char* Method;
    HWND Window;
    DWORD Object;
    DWORD Child;
    GUID Property;
    VARTYPE Type;  // of the value set; VT_EMPTY for a clearing
    LONG Value;
    bool WindowThere;  // when the call came
    bool operator==(const Call&) const = default;
  };

  explicit RecordingAccPropServices(HRESULT answer) : answer_(answer) {}

  // A new reference, as the system's source hands one out.
  IAccPropServices* NewReference() {
    AddRef();
    return this;
  }
  ULONG References() const { return references_; }
  std::vector<Call> Calls;

  HRESULT WINAPI QueryInterface(REFIID id, void** object) override {
    if (!IsEqualIID(id, IID_IUnknown) && !IsEqualIID(id, IID_IAccPropServices)) {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    *object = NewReference();
    return S_OK;
  }
  ULONG WINAPI AddRef() override { return ++references_; }
  ULONG WINAPI Release() override { return --references_; }

  HRESULT WINAPI SetHwndProp(HWND window, DWORD object, DWORD child, MSAAPROPID property,
                             VARIANT value) override {
    Calls.push_back({"SetHwndProp", window, object, child, property, value.vt,
                     value.vt == VT_I4 ? value.lVal : 0, IsWindow(window) != FALSE});
    return answer_;
  }
  HRESULT WINAPI ClearHwndProps(HWND window, DWORD object, DWORD child,
                                const MSAAPROPID* properties, int count) override {
    for (int i = 0; i < count; ++i) {
      Calls.push_back({"ClearHwndProps", window, object, child, properties[i], VT_EMPTY, 0,
                       IsWindow(window) != FALSE});
    }
    return S_OK;
  }

  HRESULT WINAPI SetPropValue(const BYTE*, DWORD, MSAAPROPID, VARIANT) override { return Unused(); }
  HRESULT WINAPI SetPropServer(const BYTE*, DWORD, const MSAAPROPID*, int, IAccPropServer*,
                               AnnoScope) override {
    return Unused();
  }
  HRESULT WINAPI ClearProps(const BYTE*, DWORD, const MSAAPROPID*, int) override {
    return Unused();
  }
  HRESULT WINAPI SetHwndPropStr(HWND, DWORD, DWORD, MSAAPROPID, LPCWSTR) override {
    return Unused();
  }
  HRESULT WINAPI SetHwndPropServer(HWND, DWORD, DWORD, const MSAAPROPID*, int, IAccPropServer*,
                                   AnnoScope) override {
    return Unused();
  }
  HRESULT WINAPI ComposeHwndIdentityString(HWND, DWORD, DWORD, BYTE**, DWORD*) override {
    return Unused();
  }
  HRESULT WINAPI DecomposeHwndIdentityString(const BYTE*, DWORD, HWND*, DWORD*, DWORD*) override {
    return Unused();
  }
  HRESULT WINAPI SetHmenuProp(HMENU, DWORD, MSAAPROPID, VARIANT) override { return Unused(); }
  HRESULT WINAPI SetHmenuPropStr(HMENU, DWORD, MSAAPROPID, LPCWSTR) override { return Unused(); }
  HRESULT WINAPI SetHmenuPropServer(HMENU, DWORD, const MSAAPROPID*, int, IAccPropServer*,
                                    AnnoScope) override {
    return Unused();
  }
  HRESULT WINAPI ClearHmenuProps(HMENU, DWORD, const MSAAPROPID*, int) override { return Unused(); }
  HRESULT WINAPI ComposeHmenuIdentityString(HMENU, DWORD, BYTE**, DWORD*) override {
    return Unused();
  }
  HRESULT WINAPI DecomposeHmenuIdentityString(const BYTE*, DWORD, HMENU*, DWORD*) override {
    return Unused();
  }

 private:
  HRESULT Unused() {
    Calls.push_back({"another method", nullptr, 0, 0, GUID_NULL, VT_EMPTY, 0, false});
    return E_NOTIMPL;
  }

  HRESULT answer_;
  ULONG references_ = 0;
};

// UI Automation's LiveSetting property and its value Polite, as the Windows SDK defines them.
constexpr GUID kLiveSettingProperty = {
    0xc12bcd8e, 0x2a8e, 0x4950, {0x8a, 0xe7, 0x36, 0x25, 0x11, 0x1d, 0x58, 0xeb}};
constexpr LONG kPolite = 1;

// What the window asks of the services about a label's client area and its LiveSetting.
RecordingAccPropServices::Call LiveSettingCall(const char* method, HWND label, VARTYPE type,
                                               LONG value) {
  // The mark goes on and comes off while the label is there.
  const DWORD client = static_cast<DWORD>(OBJID_CLIENT);
  return {method, label, client, CHILDID_SELF, kLiveSettingProperty, type, value, true};
}

TEST(MainWindowLiveRegion, TheStatusLineIsAPoliteLiveRegionUntilTheWindowEnds) {
  struct Case {
    const char* What;
    HRESULT Answer;   // of the services to the mark
    bool EndProgram;  // as Exit does; otherwise the window's owner goes while it is up
  };
  const Case cases[] = {
      {"marked, then Exit", S_OK, true},
      {"marked, then the owner goes", S_OK, false},
      {"services that refuse the mark (as Wine's do)", E_NOTIMPL, true},
  };
  for (const Case& c : cases) {
    RecordingAccPropServices services(c.Answer);
    testing::FakeDeviceSystem system;
    system.BoardPresent = false;
    HWND label = nullptr;
    {
      MainWindow window(GetModuleHandleW(nullptr),
                        WindowServices{DpiFunctions(), [&] {
                                         return UniqueAccPropServices(services.NewReference());
                                       }});
      UsbDevice device(system, window);
      MainForm form(window, device);
      ASSERT_TRUE(window.Open(form, SW_HIDE, 0)) << c.What;
      label = GetDlgItem(window.Handle(), kSerialNumberLabelId);
      EXPECT_EQ(services.Calls, std::vector{LiveSettingCall("SetHwndProp", label, VT_I4, kPolite)})
          << c.What;
      EXPECT_EQ(services.References(), SUCCEEDED(c.Answer) ? 1u : 0u) << c.What;
      EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), RPC_E_CHANGED_MODE)
          << c.What << ": the window's thread is in a single-threaded apartment";
      services.Calls.clear();
      if (c.EndProgram) window.EndProgram();
    }
    MSG quit;
    PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);  // left by Exit
    const std::vector<RecordingAccPropServices::Call> unmarked =
        SUCCEEDED(c.Answer) ? std::vector{LiveSettingCall("ClearHwndProps", label, VT_EMPTY, 0)}
                            : std::vector<RecordingAccPropServices::Call>{};
    EXPECT_EQ(services.Calls, unmarked) << c.What;
    EXPECT_EQ(services.References(), 0u) << c.What;
    const HRESULT afterwards = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    EXPECT_EQ(afterwards, S_OK) << c.What << ": the thread left the apartment with the window";
    if (SUCCEEDED(afterwards)) CoUninitialize();
  }
}

TEST(MainWindowLiveRegion, TheSystemsServicesAreThereForTheWindowsThread) {
  const ComApartment apartment = EnterComApartment();
  ASSERT_TRUE(apartment);
  EXPECT_TRUE(CreateSystemAccPropServices());
}

// The value box driven with the messages the operator's keys become. The handlers' own table runs
// against an in-memory view; this one checks that the real controls end up showing what the
// handlers set, including texts set and set again within one key.
class MainWindowValueBox : public PanelWindow {
 protected:
  void SetUp() override {
    system_.SetBoardValue();
    ASSERT_TRUE(window_.Open(form_, SW_HIDE, 0));
    handle_ = window_.Handle();
    box_ = GetDlgItem(handle_, kValueBoxId);
    ASSERT_NE(box_, nullptr);
  }

  void KeyDown(WPARAM key) { SendMessageW(box_, WM_KEYDOWN, key, 1); }
  // One tick of the serial poll's timer.
  void Poll() { SendMessageW(handle_, WM_TIMER, kSerialPollTimerId, 0); }
  void Type(const std::string& text) {
    for (char c : text) {
      KeyDown(c == '.' ? VK_OEM_PERIOD : static_cast<WPARAM>(c));
      SendMessageW(box_, WM_CHAR, static_cast<WPARAM>(c), 1);
    }
  }
  // Selecting all and pasting over it.
  void PasteOver(const std::string& text) {
    SendMessageW(box_, EM_SETSEL, 0, -1);
    const std::wstring wide(text.begin(), text.end());
    SendMessageW(box_, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(wide.c_str()));
  }

  std::string TextOf(HWND control) const {
    wchar_t text[64] = {};
    GetWindowTextW(control, text, 64);
    return std::string(text, text + lstrlenW(text));
  }
  COLORREF BoxTextColour() const {
    HDC dc = GetDC(box_);
    SendMessageW(handle_, WM_CTLCOLOREDIT, reinterpret_cast<WPARAM>(dc),
                 reinterpret_cast<LPARAM>(box_));
    const COLORREF colour = GetTextColor(dc);
    ReleaseDC(box_, dc);
    return colour;
  }
  DWORD CaretPosition() const {
    DWORD start = 0;
    DWORD end = 0;
    SendMessageW(box_, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    return start == end ? end : ~DWORD{0};
  }

  HWND box_ = nullptr;
};

TEST_F(MainWindowValueBox, ShowsWhatTheHandlersSettledOnAfterEachKey) {
  const COLORREF black = GetSysColor(COLOR_WINDOWTEXT);
  ASSERT_EQ(black, RGB(0, 0, 0)) << "the prefix's default scheme";
  const COLORREF grey = GetSysColor(COLOR_GRAYTEXT);
  struct Case {
    const char* What;
    std::function<void()> Act;
    const char* Text;
    double ReadoutOf;  // the number whose readout shows: the text's, 0 when empty
    COLORREF Colour;
    std::vector<int> Written;  // by this case's keys
  };
  // One window through all the cases, each going on from where the one before ended.
  const Case cases[] = {
      {"up, up, up",
       [&] {
         KeyDown(VK_UP);
         KeyDown(VK_UP);
         KeyDown(VK_UP);
       },
       "3",
       3,
       black,
       {1, 2, 3}},
      {"page up", [&] { KeyDown(VK_PRIOR); }, "13", 13, black, {13}},
      {"typing behind the stepped text", [&] { Type("5"); }, "135", 135, grey, {13}},
      {"leading zeros go", [&] { PasteOver("007"); }, "7", 7, grey, {}},
      {"a trailing point goes", [&] { Type("."); }, "7", 7, grey, {7}},
      {"another key writes", [&] { KeyDown(VK_F5); }, "7", 7, black, {7}},
      {"page up near the top is held",
       [&] {
         PasteOver("2040");
         KeyDown(VK_PRIOR);
       },
       "2047",
       2047,
       black,
       {2047}},
      {"down from the top", [&] { KeyDown(VK_DOWN); }, "2046", 2046, black, {2046}},
      // The box refuses a fifth character and still notifies a change in some edit controls.
      {"a fifth character is refused", [&] { Type("5"); }, "2046", 2046, black, {2046}},
      {"page down near 0 is held",
       [&] {
         PasteOver("5");
         KeyDown(VK_NEXT);
       },
       "0",
       0,
       black,
       {0}},
      {"down at 0 stays", [&] { KeyDown(VK_DOWN); }, "0", 0, black, {0}},
      {"above the top typed", [&] { PasteOver("3000"); }, "2047", 2047, grey, {}},
      // an empty box reads as 0, the value the next write sends
      {"emptied with the keyboard",
       [&] {
         SendMessageW(box_, EM_SETSEL, 0, -1);
         KeyDown(VK_DELETE);
       },
       "",
       0,
       grey,
       {2047}},
      {"the poll writes the empty box's 0", [&] { Poll(); }, "", 0, black, {0}},
  };
  HWND readout = GetDlgItem(handle_, kMilliampereLabelId);
  for (const Case& c : cases) {
    system_.Sent.clear();
    c.Act();
    EXPECT_EQ(TextOf(box_), c.Text) << c.What;
    EXPECT_EQ(TextOf(readout), MilliampereReadout(c.ReadoutOf)) << c.What;
    EXPECT_EQ(BoxTextColour(), c.Colour) << c.What;
    std::string fault;
    EXPECT_EQ(testing::WrittenValues(system_, &fault), c.Written) << c.What;
    EXPECT_EQ(fault, "") << c.What;
    EXPECT_EQ(system_.OpenHandles, 0) << c.What;
  }
}

TEST_F(MainWindowValueBox, AFreshWindowTakesTheTypedNumberInPlaceOfItsText) {
  DWORD start = ~DWORD{0};
  DWORD end = ~DWORD{0};
  SendMessageW(box_, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  EXPECT_EQ(start, 0u);
  EXPECT_EQ(end, 1u) << "the whole of the text \"0\" selected";
  system_.Sent.clear();
  Type("100");  // each key-down writes the value as it stood before its character
  EXPECT_EQ(TextOf(box_), "100");
  EXPECT_EQ(TextOf(GetDlgItem(handle_, kMilliampereLabelId)), MilliampereReadout(100));
  EXPECT_EQ(testing::WrittenValues(system_), (std::vector<int>{0, 1, 10}));
  KeyDown(VK_F5);
  EXPECT_EQ(testing::WrittenValues(system_), (std::vector<int>{0, 1, 10, 100}));
}

TEST_F(MainWindowValueBox, TheCaretStandsBehindATextTheProgramSet) {
  for (const char* text : {"25", "0", "2047"}) {
    PasteOver(text);
    KeyDown(VK_PRIOR);  // a key the box itself leaves alone
    EXPECT_EQ(CaretPosition(), static_cast<DWORD>(TextOf(box_).size())) << text;
  }
  window_.SetValueBoxText("12");  // outside any handler, as at load
  EXPECT_EQ(TextOf(box_), "12");
  EXPECT_EQ(CaretPosition(), 2u);
}

TEST_F(MainWindowValueBox, ItsTooltipSaysWhatToEnter) {
  HWND tooltip = TooltipOf(handle_);
  ASSERT_NE(tooltip, nullptr);
  wchar_t text[128] = {};
  TTTOOLINFOW tool{};
  tool.cbSize = TTTOOLINFOW_V2_SIZE;
  tool.hwnd = handle_;
  tool.uId = reinterpret_cast<UINT_PTR>(box_);  // the tool is the box itself
  tool.lpszText = text;
  SendMessageW(tooltip, TTM_GETTEXTW, std::size(text), reinterpret_cast<LPARAM>(&tool));
  EXPECT_EQ(std::wstring(text), WideFromUtf8(kValueBoxTooltip));
}

TEST_F(MainWindowValueBox, ShowsItsTextCentred) {
  for (const char* text : {"0", "12", "2047", "1.5"}) {
    window_.SetValueBoxText(text);
    const std::wstring wide(text, text + std::strlen(text));
    RECT client{};
    GetClientRect(box_, &client);
    const auto first = static_cast<DWORD>(SendMessageW(box_, EM_POSFROMCHAR, 0, 0));
    const int left = static_cast<short>(LOWORD(first));
    HDC dc = GetDC(box_);
    const HGDIOBJ before =
        SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(box_, WM_GETFONT, 0, 0)));
    SIZE extent{};
    GetTextExtentPoint32W(dc, wide.c_str(), static_cast<int>(wide.size()), &extent);
    SelectObject(dc, before);
    ReleaseDC(box_, dc);
    const int right = client.right - (left + extent.cx);
    // As much room on either side, give or take the pixel an odd difference leaves over.
    EXPECT_LE(std::abs(left - right), 1)
        << text << ": " << left << " px left, " << right << " px right of " << client.right;
  }
}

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

// Whether this thread's queue holds the quit message, which it then takes.
bool TakeQuitMessage() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) return true;
  }
  return false;
}

using MainWindowEnd = PanelWindow;

TEST_F(MainWindowEnd, EveryWayOutDestroysTheWindowAndEndsTheEventLoop) {
  struct Case {
    const char* What;
    UINT Message;
    WPARAM WParam;
  };
  const Case cases[] = {
      {"the Exit button (Esc presses it)", WM_COMMAND, MAKEWPARAM(kExitButtonId, BN_CLICKED)},
      {"the system's close command (Alt+F4, the frame's close box)", WM_SYSCOMMAND, SC_CLOSE},
      {"a close request", WM_CLOSE, 0},
  };
  for (const Case& c : cases) {
    MainWindow window(GetModuleHandleW(nullptr));
    UsbDevice device(system_, window);
    MainForm form(window, device);
    ASSERT_TRUE(window.Open(form, SW_HIDE, 0)) << c.What;
    HWND handle = window.Handle();
    HWND exitButton = GetDlgItem(handle, kExitButtonId);
    TakeQuitMessage();
    SendMessageW(handle, c.Message, c.WParam, reinterpret_cast<LPARAM>(exitButton));
    EXPECT_FALSE(IsWindow(handle)) << c.What;
    EXPECT_EQ(window.Handle(), nullptr) << c.What;
    EXPECT_TRUE(TakeQuitMessage()) << c.What;
    EXPECT_EQ(system_.OpenHandles, 0) << c.What;
  }
}

TEST_F(MainWindowEnd, TheWindowStillThereWhenItsOwnerGoesIsDestroyed) {
  HWND handle = nullptr;
  {
    MainWindow window(GetModuleHandleW(nullptr));
    UsbDevice device(system_, window);
    MainForm form(window, device);
    ASSERT_TRUE(window.Open(form, SW_HIDE, 0));
    handle = window.Handle();
  }
  EXPECT_FALSE(IsWindow(handle));
  TakeQuitMessage();
}

// Any program may post or send the window the messages that create and destroy it; the system
// sends them only from CreateWindowEx and DestroyWindow, once each.
TEST_F(MainWindowEnd, CreationAndDestructionMessagesOutsideTheirMomentChangeNothing) {
  Open(SW_HIDE);
  HWND valueBox = GetDlgItem(handle_, kValueBoxId);
  HWND label = GetDlgItem(handle_, kSerialNumberLabelId);
  const LONG_PTR object = GetWindowLongPtrW(handle_, GWLP_USERDATA);
  // A creation parameter that points somewhere valid, and a caption of its own.
  std::vector<std::byte> block(4096);
  CREATESTRUCTW create{};
  create.lpCreateParams = block.data();
  create.lpszName = L"Forged";
  TakeQuitMessage();
  for (UINT message : {WM_NCDESTROY, WM_DESTROY}) {
    ASSERT_TRUE(PostMessageW(handle_, message, 0, 0)) << message;
  }
  // The system posts no message below WM_USER whose parameters point (Windows says so).
  for (UINT message : {WM_NCCREATE, WM_CREATE}) {
    EXPECT_FALSE(PostMessageW(handle_, message, 0, 0)) << message;
  }
  ASSERT_TRUE(PostMessageW(valueBox, WM_NCDESTROY, 0, 0));
  DispatchWaitingMessages();
  SendMessageW(handle_, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&create));
  SendMessageW(handle_, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create));
  SendMessageW(handle_, WM_DESTROY, 0, 0);
  SendMessageW(handle_, WM_NCDESTROY, 0, 0);

  EXPECT_EQ(window_.Handle(), handle_);
  EXPECT_EQ(GetWindowLongPtrW(handle_, GWLP_USERDATA), object);
  EXPECT_EQ(WindowTextOf(handle_), WideFromUtf8(kWindowCaption));
  EXPECT_FALSE(TakeQuitMessage()) << "the event loop goes on";
  // The poll still reaches the handlers, and the value box still reaches the form.
  SetWindowTextW(label, L"");
  SendMessageW(handle_, WM_TIMER, kSerialPollTimerId, 0);
  EXPECT_EQ(WindowTextOf(label), WideFromUtf8(kNoControllerText));
  SendMessageW(valueBox, WM_KEYDOWN, VK_UP, 0);
  EXPECT_EQ(WindowTextOf(valueBox), L"1");
  // Exit still ends it.
  SendMessageW(handle_, WM_COMMAND, MAKEWPARAM(kExitButtonId, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(handle_, kExitButtonId)));
  EXPECT_FALSE(IsWindow(handle_));
  EXPECT_TRUE(TakeQuitMessage());
}

// Another program at the same integrity level can write any window's user data: here a pointer to
// a block shaped like the window's object, all zero (no form, no default procedure).
TEST_F(MainWindowEnd, AForeignPointerInTheWindowsUserDataReachesNothing) {
  Open(SW_HIDE);
  HWND label = GetDlgItem(handle_, kSerialNumberLabelId);
  alignas(MainWindow) std::array<std::byte, sizeof(MainWindow)> forged{};
  const LONG_PTR before =
      SetWindowLongPtrW(handle_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(forged.data()));

  // The poll still reaches the panel's handlers, and nothing goes through the forged pointer (a
  // message that reached it would find no form to poll with, and no procedure to hand on to).
  SetWindowTextW(label, L"");
  SendMessageW(handle_, WM_TIMER, kSerialPollTimerId, 0);
  EXPECT_EQ(WindowTextOf(label), WideFromUtf8(kNoControllerText));
  EXPECT_TRUE(
      std::all_of(forged.begin(), forged.end(), [](std::byte b) { return b == std::byte{0}; }));
  // Put back for the window's end, whatever the panel keeps there.
  SetWindowLongPtrW(handle_, GWLP_USERDATA, before);
}

// The event loop's retrieval stood in for: a failure (-1) that leaves a message the loop must not
// take for the quit message.
BOOL WINAPI FailingRetrieval(MSG* message, HWND, UINT, UINT) {
  message->message = WM_QUIT;
  message->wParam = 0x55;
  return -1;
}

TEST_F(MainWindowEnd, TheEventLoopEndsWithTheQuitMessagesCodeOrAsAFailure) {
  struct Case {
    const char* What;
    BOOL(WINAPI* Retrieval)(MSG*, HWND, UINT, UINT);
    int ExitCode;
    const wchar_t* ValueAfter;  // the key posted before the quit message is handled first
  };
  const Case cases[] = {
      {"the quit message, after the messages before it", &GetMessageW, 7, L"13"},
      {"a retrieval that failed", &FailingRetrieval, MainWindow::kExitEventLoopFailed, L"12"},
  };
  for (const Case& c : cases) {
    WindowServices services;
    services.RetrieveMessage = c.Retrieval;
    MainWindow window(GetModuleHandleW(nullptr), services);
    UsbDevice device(system_, window);
    MainForm form(window, device);
    ASSERT_TRUE(window.Open(form, SW_HIDE, 0)) << c.What;
    TakeQuitMessage();
    SetWindowTextW(GetDlgItem(window.Handle(), kValueBoxId), L"12");
    PostMessageW(GetDlgItem(window.Handle(), kValueBoxId), WM_KEYDOWN, VK_UP, 0);
    PostQuitMessage(7);
    EXPECT_EQ(window.RunEventLoop(), c.ExitCode) << c.What;
    EXPECT_EQ(WindowTextOf(GetDlgItem(window.Handle(), kValueBoxId)), c.ValueAfter) << c.What;
    TakeQuitMessage();
  }
}

// What reaches the system's default handling, through the window's seam: the default procedure
// stands in for DefWindowProc and hands every message on to it.
std::vector<UINT> defaultHandled;
LRESULT CALLBACK RecordingDefaultProcedure(HWND window, UINT message, WPARAM wParam,
                                           LPARAM lParam) {
  defaultHandled.push_back(message);
  return DefWindowProcW(window, message, wParam, lParam);
}

TEST_F(MainWindowEnd, TheSystemGetsTheWindowsLastMessageToFreeWhatItHolds) {
  defaultHandled.clear();
  {
    WindowServices services;
    services.DefaultProcedure = &RecordingDefaultProcedure;
    MainWindow window(GetModuleHandleW(nullptr), services);
    UsbDevice device(system_, window);
    MainForm form(window, device);
    ASSERT_TRUE(window.Open(form, SW_HIDE, 0));
    defaultHandled.clear();
    window.EndProgram();
  }
  TakeQuitMessage();
  ASSERT_FALSE(defaultHandled.empty());
  EXPECT_EQ(defaultHandled.back(), static_cast<UINT>(WM_NCDESTROY));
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

// The edit control's own window procedure, as every edit made while a recorder lives gets it,
// with a look at the characters reaching it: what gets there is what the box acts on (and where
// it has no use for a character, Windows' edit control answers it with the default beep). The
// procedure has no context of its own; the original procedure stays with a class registered for
// it, and the characters go where the box's window property points.
class EditCharacterRecorder {
 public:
  EditCharacterRecorder() {
    WNDCLASSEXW edit{};
    edit.cbSize = sizeof edit;
    if (!GetClassInfoExW(nullptr, L"EDIT", &edit)) return;
    WNDCLASSEXW plain{};
    plain.cbSize = sizeof plain;
    plain.lpfnWndProc = edit.lpfnWndProc;
    plain.hInstance = GetModuleHandleW(nullptr);
    plain.lpszClassName = kPlainEditClass;
    if (RegisterClassExW(&plain) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return;
    sample_ = CreateWindowExW(0, L"EDIT", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                              GetModuleHandleW(nullptr), nullptr);
    if (sample_ != nullptr) {
      SetClassLongPtrW(sample_, GCLP_WNDPROC, reinterpret_cast<LONG_PTR>(&RecordingProc));
    }
  }
  ~EditCharacterRecorder() {
    if (box_ != nullptr && IsWindow(box_)) RemovePropW(box_, kSeenProperty);
    if (sample_ != nullptr) {
      SetClassLongPtrW(sample_, GCLP_WNDPROC, reinterpret_cast<LONG_PTR>(PlainProc()));
      DestroyWindow(sample_);
    }
  }
  EditCharacterRecorder(const EditCharacterRecorder&) = delete;
  EditCharacterRecorder& operator=(const EditCharacterRecorder&) = delete;

  bool Installed() const { return sample_ != nullptr; }
  // From now on, the characters that reach this box's own procedure are kept.
  void Watch(HWND box) {
    box_ = box;
    SetPropW(box, kSeenProperty, &seen_);
  }
  std::wstring Seen() const { return seen_; }

 private:
  static constexpr wchar_t kPlainEditClass[] = L"QuorbelTestPlainEdit";
  static constexpr wchar_t kSeenProperty[] = L"QuorbelTestSeenCharacters";

  static WNDPROC PlainProc() {
    WNDCLASSEXW plain{};
    plain.cbSize = sizeof plain;
    GetClassInfoExW(GetModuleHandleW(nullptr), kPlainEditClass, &plain);
    return plain.lpfnWndProc;
  }
  static LRESULT CALLBACK RecordingProc(HWND box, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* seen = static_cast<std::wstring*>(GetPropW(box, kSeenProperty));
    if (message == WM_CHAR && seen != nullptr) seen->push_back(static_cast<wchar_t>(wParam));
    return CallWindowProcW(PlainProc(), box, message, wParam, lParam);
  }

  HWND sample_ = nullptr;
  HWND box_ = nullptr;
  std::wstring seen_;
};

// Keys that reach the box as the operator's do: posted to it, then taken through the event loop
// the panel runs (dialog navigation first, then translation into characters).
class MainWindowKeyboard : public MainWindowValueBox {
 protected:
  void SetUp() override {
    ASSERT_TRUE(recorder_.Installed());
    MainWindowValueBox::SetUp();
    recorder_.Watch(box_);
  }

  // The characters the key made for the box, wherever they went then.
  std::wstring Press(WPARAM key, UINT scanCode) {
    const LPARAM down = 1 | static_cast<LPARAM>(scanCode) << 16;
    PostMessageW(box_, WM_KEYDOWN, key, down);
    PostMessageW(box_, WM_KEYUP, key, down | 0xC0000000);
    std::wstring made;
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.hwnd == box_ && message.message == WM_CHAR) {
        made.push_back(static_cast<wchar_t>(message.wParam));
      }
      if (IsDialogMessageW(handle_, &message)) continue;
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    return made;
  }

  EditCharacterRecorder recorder_;
};

TEST_F(MainWindowKeyboard, EnterSendsTheValueAndLeavesTheBoxNoCharacter) {
  constexpr UINT kEnterScanCode = 0x1c;
  constexpr UINT kFiveScanCode = 0x06;
  SendMessageW(box_, EM_SETSEL, 0, -1);
  EXPECT_EQ(Press('5', kFiveScanCode), L"5") << "a digit is typed as usual";
  EXPECT_EQ(recorder_.Seen(), L"5");
  system_.Sent.clear();

  EXPECT_EQ(Press(VK_RETURN, kEnterScanCode), L"\r") << "the key makes its character";
  std::string fault;
  EXPECT_EQ(testing::WrittenValues(system_, &fault), std::vector<int>{5});
  EXPECT_EQ(fault, "");
  EXPECT_EQ(recorder_.Seen(), L"5") << "the box's own procedure got no character for Enter";
  EXPECT_EQ(TextOf(box_), "5");
  EXPECT_EQ(BoxTextColour(), GetSysColor(COLOR_WINDOWTEXT));
}

}  // namespace
}  // namespace quorbel
