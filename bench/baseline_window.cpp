// The baseline for startup, key latency and size: the least a Win32 program needs to show the
// panel's controls and drive the board. One window with the same controls and font; the load
// write goes out from WM_CREATE, and every key on the value box sends its DAC write straight
// from the box's WM_KEYDOWN. No event layer, no texts kept.
//
//   quorbel_baseline [--set-text]
//
// With --set-text, Up and Down first put the new value into the box (text and caret), then
// write: the platform's cost of updating the box ahead of the write, which the panel leaves until
// its handler is done.
#include <windows.h>

#include <commctrl.h>

#include <cwchar>

#include "bench/RawBoard.h"
#include "panel/Layout.h"

namespace {

constexpr wchar_t kClassName[] = L"QuorbelBaselineWindow";
constexpr wchar_t kCaption[] = L"Quorbel baseline";
constexpr DWORD kStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
constexpr int kDpi = USER_DEFAULT_SCREEN_DPI;

struct BaselineState {
  unsigned value = 0;
  bool setText = false;
  HFONT font = nullptr;
  HWND valueBox = nullptr;
  WNDPROC valueBoxProc = nullptr;
};

LRESULT CALLBACK ValueBoxProc(HWND box, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* state = reinterpret_cast<BaselineState*>(GetWindowLongPtrW(box, GWLP_USERDATA));
  if (message == WM_KEYDOWN) {
    if (wParam == VK_UP && state->value < 2047) ++state->value;
    if (wParam == VK_DOWN && state->value > 0) --state->value;
    if (state->setText && (wParam == VK_UP || wParam == VK_DOWN)) {
      wchar_t text[8];
      wsprintfW(text, L"%u", state->value);
      SetWindowTextW(box, text);
      const LRESULT length = GetWindowTextLengthW(box);
      SendMessageW(box, EM_SETSEL, static_cast<WPARAM>(length), length);
    }
    quorbel::bench::WriteDac(state->value);
  }
  return CallWindowProcW(state->valueBoxProc, box, message, wParam, lParam);
}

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
  state.valueBox = controls[1];
  SetWindowLongPtrW(state.valueBox, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&state));
  state.valueBoxProc = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(state.valueBox, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ValueBoxProc)));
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
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR commandLine, int showCommand) {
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
  state.setText = commandLine != nullptr && std::wcsstr(commandLine, L"--set-text") != nullptr;
  HWND window = CreateWindowExW(0, kClassName, kCaption, kStyle, CW_USEDEFAULT, CW_USEDEFAULT,
                                frame.right - frame.left, frame.bottom - frame.top, nullptr,
                                nullptr, instance, &state);
  if (window == nullptr) return 1;
  ShowWindow(window, showCommand);
  UpdateWindow(window);
  SetFocus(state.valueBox);

  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  if (state.font != nullptr) DeleteObject(state.font);
  return 0;
}
