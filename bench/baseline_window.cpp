// The baseline for startup, key latency and size: the least a Win32 program needs to show the
// panel's controls and drive the board. One window with the same controls and font; the load
// write goes out from WM_CREATE, and each Up or Down key sends its DAC write straight from
// WM_KEYDOWN of the window, which keeps the focus itself. No event layer, no texts kept.
#include <windows.h>

#include <commctrl.h>

#include "bench/RawBoard.h"
#include "panel/Layout.h"

namespace {

constexpr wchar_t kClassName[] = L"QuorbelBaselineWindow";
constexpr wchar_t kCaption[] = L"Quorbel baseline";
constexpr DWORD kStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
constexpr int kDpi = USER_DEFAULT_SCREEN_DPI;

struct BaselineState {
  unsigned value = 0;
  HFONT font = nullptr;
};

HWND Child(HWND parent, const wchar_t* className, const wchar_t* text, DWORD style, DWORD exStyle,
           quorbel::TwipRect twips) {
  const quorbel::PixelRect r = quorbel::ToPixels(twips, kDpi);
  return CreateWindowExW(exStyle, className, text, WS_CHILD | WS_VISIBLE | style, r.Left, r.Top,
                         r.Width, r.Height, parent, nullptr, nullptr, nullptr);
}

void CreateControls(HWND window, BaselineState& state) {
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) {
    state.font = CreateFontIndirectW(&metrics.lfMessageFont);
  }
  HWND controls[] = {
      Child(window, L"STATIC", L"", SS_LEFT, 0, quorbel::kSerialNumberLabelTwips),
      Child(window, L"EDIT", L"0", ES_CENTER, WS_EX_CLIENTEDGE, quorbel::kValueBoxTwips),
      Child(window, L"STATIC", L"0mA", SS_LEFT, 0, quorbel::kMilliampereLabelTwips),
      Child(window, L"BUTTON", L"&Exit", BS_PUSHBUTTON, 0, quorbel::kExitButtonTwips),
  };
  for (HWND control : controls) {
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(state.font), FALSE);
  }
  HWND tooltip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP, CW_USEDEFAULT,
                                 CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, window, nullptr,
                                 nullptr, nullptr);
  TTTOOLINFOW tool{};
  tool.cbSize = TTTOOLINFOW_V2_SIZE;
  tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  tool.hwnd = window;
  tool.uId = reinterpret_cast<UINT_PTR>(controls[1]);
  tool.lpszText = const_cast<wchar_t*>(L"Enter number 0 to 2047 or use arrow keys.");
  SendMessageW(tooltip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* state = reinterpret_cast<BaselineState*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  switch (message) {
    case WM_CREATE:
      state = static_cast<BaselineState*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
      SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(state));
      CreateControls(window, *state);
      quorbel::bench::WriteDac(state->value);
      return 0;
    case WM_KEYDOWN:
      if (wParam == VK_UP && state->value < 2047) ++state->value;
      if (wParam == VK_DOWN && state->value > 0) --state->value;
      quorbel::bench::WriteDac(state->value);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand) {
  INITCOMMONCONTROLSEX commonControls{sizeof commonControls, ICC_STANDARD_CLASSES | ICC_BAR_CLASSES};
  InitCommonControlsEx(&commonControls);

  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = WindowProc;
  windowClass.hInstance = instance;
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  windowClass.lpszClassName = kClassName;
  if (RegisterClassExW(&windowClass) == 0) return 1;

  RECT frame{0, 0, quorbel::TwipsToPixels(quorbel::kClientWidthTwips, kDpi),
             quorbel::TwipsToPixels(quorbel::kClientHeightTwips, kDpi)};
  AdjustWindowRectEx(&frame, kStyle, FALSE, 0);
  BaselineState state;
  HWND window = CreateWindowExW(0, kClassName, kCaption, kStyle, CW_USEDEFAULT, CW_USEDEFAULT,
                                frame.right - frame.left, frame.bottom - frame.top, nullptr,
                                nullptr, instance, &state);
  if (window == nullptr) return 1;
  ShowWindow(window, showCommand);
  UpdateWindow(window);
  SetFocus(window);

  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  if (state.font != nullptr) DeleteObject(state.font);
  return 0;
}
