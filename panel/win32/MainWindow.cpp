#include "panel/win32/MainWindow.h"

#include <commctrl.h>

#include <utility>

#include "panel/Layout.h"
#include "panel/win32/ResourceIds.h"
#include "panel/win32/WideText.h"

namespace quorbel {

namespace {

constexpr const wchar_t* kWindowClassName = MainWindow::kClassName;
constexpr wchar_t kWindowCaption[] = L"Quorbel";
constexpr DWORD kWindowStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
constexpr DWORD kWindowExStyle = WS_EX_CONTROLPARENT;

constexpr int kSerialNumberLabelId = 100;
constexpr int kValueBoxId = 101;
constexpr int kMilliampereLabelId = 102;
constexpr int kValueBoxNameId = 103;
constexpr int kExitButtonId = IDCANCEL;  // the cancel button: Esc presses it
constexpr UINT_PTR kSerialPollTimerId = 1;
constexpr UINT kValueBoxTypingLimit = 4;
constexpr UINT_PTR kValueBoxSubclassId = 1;
// Posted to the window after the status line changed, to announce it once the handler is done.
constexpr UINT kAnnounceStatusMessage = WM_APP + 1;

// What screen readers call the value box. They name an edit control after the label just
// before it in the z-order, which would be the status line: a label of no size stands between.
constexpr wchar_t kValueBoxName[] = L"DAC value, 0 to 2047";

// Windows scales a display by 100 % to 500 % of 96 DPI.
constexpr int kLowestScaleFactorDpi = USER_DEFAULT_SCREEN_DPI;
constexpr int kHighestScaleFactorDpi = 5 * USER_DEFAULT_SCREEN_DPI;

// Every message posted to the thread's windows passes here as it is taken from the queue, in the
// panel's event loop and in the loops the system runs on the thread (a menu, moving the window)
// alike; a sent message never does. Only here can a posted message be told from a sent one, so
// this is where the messages that only the system sends are turned into WM_NULL, which every
// window ignores, when they come posted.
LRESULT CALLBACK IgnorePostedSystemMessages(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HC_ACTION) {
    auto* message = reinterpret_cast<MSG*>(lParam);
    if (IsSentOnlyBySystem(message->message)) message->message = WM_NULL;
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

// A font of the system's at a DPI, or null.
HFONT CreateSystemFont(const DpiFunctions& dpiFunctions, int dpi,
                       bool (DpiFunctions::*which)(int, LOGFONTW&) const) {
  LOGFONTW font{};
  return (dpiFunctions.*which)(dpi, font) ? CreateFontIndirectW(&font) : nullptr;
}

HWND CreateChild(HWND parent, const wchar_t* className, const wchar_t* text, DWORD style,
                 DWORD exStyle, int id, HINSTANCE instance) {
  return CreateWindowExW(exStyle, className, text, WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0,
                         parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance,
                         nullptr);
}

// The client area's size at a DPI.
SIZE ClientSizeAt(int dpi) {
  return SIZE{TwipsToPixels(kClientWidthTwips, dpi), TwipsToPixels(kClientHeightTwips, dpi)};
}

void MoveToPixels(HWND control, const PixelRect& rect) {
  MoveWindow(control, rect.Left, rect.Top, rect.Width, rect.Height, TRUE);
}

// Resizes the window so that its client area has the given size, keeping its top-left corner.
// The frame computed for a DPI can differ from the one the system draws (a window system that
// keeps its frames at one DPI, a caption that grew): what counts is the client area.
void FitClientArea(HWND window, SIZE wanted) {
  RECT client{};
  RECT frame{};
  if (!GetClientRect(window, &client) || !GetWindowRect(window, &frame)) return;
  const int missingWidth = wanted.cx - client.right;
  const int missingHeight = wanted.cy - client.bottom;
  if (missingWidth == 0 && missingHeight == 0) return;
  SetWindowPos(window, nullptr, 0, 0, frame.right - frame.left + missingWidth,
               frame.bottom - frame.top + missingHeight,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Moves the window so that its client area's top-left corner lands on the given screen point.
void MoveClientCornerTo(HWND window, POINT wanted) {
  POINT corner{0, 0};
  RECT frame{};
  if (!ClientToScreen(window, &corner) || !GetWindowRect(window, &frame)) return;
  if (corner.x == wanted.x && corner.y == wanted.y) return;
  SetWindowPos(window, nullptr, frame.left + wanted.x - corner.x, frame.top + wanted.y - corner.y,
               0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace

bool IsSentOnlyBySystem(UINT message) {
  switch (message) {
    case WM_NCCREATE:
    case WM_CREATE:
    case WM_DESTROY:
    case WM_NCDESTROY:
    case WM_ACTIVATE:
    case WM_SIZE:
    case WM_DPICHANGED:
    case WM_GETDPISCALEDSIZE:
    case WM_CTLCOLOREDIT:
    case WM_GETDLGCODE:
      return true;
    default:
      return false;
  }
}

bool IsScaleFactorDpi(int dpi) {
  return dpi >= kLowestScaleFactorDpi && dpi <= kHighestScaleFactorDpi;
}

MainWindow::MainWindow(HINSTANCE instance, WindowServices services)
    : instance_(instance),
      accPropServices_(std::move(services.AccPropServices)),
      defaultProcedure_(services.DefaultProcedure),
      retrieveMessage_(services.RetrieveMessage),
      loadIconWithScaleDown_(SystemFunction<decltype(loadIconWithScaleDown_)>(
          GetModuleHandleW(L"comctl32.dll"), "LoadIconWithScaleDown")),
      dpiFunctions_(services.Dpi) {}

MainWindow::~MainWindow() {
  // The form may be gone already: destroying the controls raises no handler.
  form_ = nullptr;
  DestroyTheWindow();
}

void MainWindow::DestroyTheWindow() {
  if (window_ == nullptr) return;
  destroying_ = true;
  DestroyWindow(window_);
}

bool MainWindow::Open(MainForm& form, int showCommand, unsigned pollIntervalMs) {
  INITCOMMONCONTROLSEX commonControls{sizeof commonControls,
                                      ICC_STANDARD_CLASSES | ICC_BAR_CLASSES};
  InitCommonControlsEx(&commonControls);

  // The accessibility services are COM objects, used on the window's thread.
  if (!comApartment_) comApartment_ = EnterComApartment();
  postedSystemMessages_.Reset(
      SetWindowsHookExW(WH_GETMESSAGE, &IgnorePostedSystemMessages, nullptr, GetCurrentThreadId()));

  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = &MainWindow::WindowProc;
  windowClass.hInstance = instance_;
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  windowClass.hIcon = LoadIconW(instance_, MAKEINTRESOURCEW(QUORBEL_ICON_ID));
  windowClass.lpszClassName = kWindowClassName;
  if (RegisterClassExW(&windowClass) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    return false;
  }

  window_ = CreateWindowExW(kWindowExStyle, kWindowClassName, kWindowCaption, kWindowStyle,
                            CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr,
                            nullptr, instance_, this);
  if (window_ == nullptr || !CreateControls()) return false;
  // Screen readers speak each new status line, wherever the focus is.
  if (accPropServices_) {
    statusLiveRegion_ = MarkPoliteLiveRegion(accPropServices_(), serialNumberLabel_);
  }
  PlaceWindow();
  LayOutControls();
  SetIcons();

  lastValueText_ = WindowTextOf(valueBox_);
  form_ = &form;
  form.Form_Load();

  // The box takes the focus first with its whole text selected, as a dialog's edit control
  // does when the dialog manager gives it the focus: what the operator types replaces the
  // text rather than standing in front of it.
  SendMessageW(valueBox_, EM_SETSEL, 0, -1);
  ShowWindow(window_, showCommand);
  UpdateWindow(window_);
  FocusCurrent();
  if (pollIntervalMs != 0) SetTimer(window_, kSerialPollTimerId, pollIntervalMs, nullptr);
  return true;
}

bool MainWindow::CreateControls() {
  serialNumberLabel_ = CreateChild(window_, L"STATIC", L"", SS_LEFT | SS_NOPREFIX | WS_CLIPSIBLINGS,
                                   0, kSerialNumberLabelId, instance_);
  valueBoxName_ = CreateChild(window_, L"STATIC", kValueBoxName, SS_LEFT | SS_NOPREFIX, 0,
                              kValueBoxNameId, instance_);
  valueBox_ = CreateChild(window_, L"EDIT", L"0", ES_CENTER | ES_AUTOHSCROLL | WS_TABSTOP,
                          WS_EX_CLIENTEDGE, kValueBoxId, instance_);
  milliampereLabel_ = CreateChild(window_, L"STATIC", L"0mA", SS_LEFT | SS_NOPREFIX, 0,
                                  kMilliampereLabelId, instance_);
  exitButton_ = CreateChild(window_, L"BUTTON", L"&Exit", BS_PUSHBUTTON | WS_TABSTOP, 0,
                            kExitButtonId, instance_);
  if (serialNumberLabel_ == nullptr || valueBoxName_ == nullptr || valueBox_ == nullptr ||
      milliampereLabel_ == nullptr || exitButton_ == nullptr) {
    return false;
  }
  // The status line's rectangle reaches down into the value box's and the button's. It lies
  // beneath them and leaves their area alone when it repaints (each poll rewrites it).
  SetWindowPos(serialNumberLabel_, HWND_BOTTOM, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOREDRAW);

  // The operator types at most four characters; texts the program sets are not cut.
  SendMessageW(valueBox_, EM_SETLIMITTEXT, kValueBoxTypingLimit, 0);
  // The box's key-downs reach txtCurrent_KeyDown before the box acts on them.
  if (!SetWindowSubclass(valueBox_, &MainWindow::ValueBoxProc, kValueBoxSubclassId,
                         reinterpret_cast<DWORD_PTR>(this))) {
    return false;
  }

  tooltip_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP,
                             CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, window_,
                             nullptr, instance_, nullptr);
  if (tooltip_ != nullptr) {
    static const std::wstring tooltipText = WideFromUtf8(kValueBoxTooltip);
    TTTOOLINFOW tool{};
    tool.cbSize = TTTOOLINFOW_V2_SIZE;
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;  // the tooltip watches the box's pointer itself
    tool.hwnd = window_;
    tool.uId = reinterpret_cast<UINT_PTR>(valueBox_);
    tool.lpszText = const_cast<wchar_t*>(tooltipText.c_str());
    SendMessageW(tooltip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
  }
  return true;
}

RECT MainWindow::FrameAt(int dpi) const {
  return dpiFunctions_.FrameAround(ClientSizeAt(dpi), kWindowStyle, kWindowExStyle, dpi);
}

void MainWindow::PlaceWindow() {
  // The window is created at the DPI of the point where the system put it. Placing it can take
  // it to a monitor of another DPI (the system announces that inside SetWindowPos, before the
  // placing is done): then it is placed again at the DPI where it landed. Only once: a place
  // worked out at that DPI which lands on the first monitor again would swing between the two.
  const int created = dpiFunctions_.WindowDpi(window_);
  PlaceWindowAt(created);
  const int landed = dpiFunctions_.WindowDpi(window_);
  if (landed != created) PlaceWindowAt(landed);
  // Where a place swings, the size is still the one of the DPI the window ends at.
  dpi_ = dpiFunctions_.WindowDpi(window_);
  FitClientArea(window_, ClientSizeAt(dpi_));
}

void MainWindow::PlaceWindowAt(int dpi) {
  // The client area's corner goes to its place on the screen; the frame lies around it.
  const POINT corner{TwipsToPixels(kClientLeftTwips, dpi), TwipsToPixels(kClientTopTwips, dpi)};
  const RECT frame = FrameAt(dpi);
  SetWindowPos(window_, nullptr, corner.x + frame.left, corner.y + frame.top,
               frame.right - frame.left, frame.bottom - frame.top, SWP_NOZORDER | SWP_NOACTIVATE);
  FitClientArea(window_, ClientSizeAt(dpi));
  MoveClientCornerTo(window_, corner);
}

void MainWindow::LayOutControls() {
  MoveToPixels(serialNumberLabel_, ToPixels(kSerialNumberLabelTwips, dpi_));
  MoveToPixels(valueBox_, ToPixels(kValueBoxTwips, dpi_));
  MoveToPixels(milliampereLabel_, ToPixels(kMilliampereLabelTwips, dpi_));
  MoveToPixels(exitButton_, ToPixels(kExitButtonTwips, dpi_));

  // The controls take the new fonts before the old ones are deleted.
  UniqueFont font(CreateSystemFont(dpiFunctions_, dpi_, &DpiFunctions::MessageFont));
  if (font.Get() != nullptr) {
    for (HWND control : {serialNumberLabel_, valueBox_, milliampereLabel_, exitButton_}) {
      SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font.Get()), TRUE);
    }
    font_ = std::move(font);
  }
  UniqueFont tooltipFont(CreateSystemFont(dpiFunctions_, dpi_, &DpiFunctions::StatusFont));
  if (tooltip_ != nullptr && tooltipFont.Get() != nullptr) {
    SendMessageW(tooltip_, WM_SETFONT, reinterpret_cast<WPARAM>(tooltipFont.Get()), FALSE);
    tooltipFont_ = std::move(tooltipFont);
  }
}

void MainWindow::SetIcons() {
  // The icon group holds each size a display scale asks for; the system would stretch the one
  // icon of the class, loaded at the system's DPI, on a monitor of another. Where the group has
  // no image of a size, LoadIconWithScaleDown scales the next larger one down (LoadImage would
  // scale the next smaller one up, blurred).
  auto load = [&](int metric) {
    const int size = dpiFunctions_.SystemMetric(metric, dpi_);
    HICON icon = nullptr;
    if (loadIconWithScaleDown_ == nullptr ||
        FAILED(loadIconWithScaleDown_(instance_, MAKEINTRESOURCEW(QUORBEL_ICON_ID), size, size,
                                      &icon))) {
      icon = static_cast<HICON>(LoadImageW(instance_, MAKEINTRESOURCEW(QUORBEL_ICON_ID), IMAGE_ICON,
                                           size, size, LR_DEFAULTCOLOR));
    }
    return UniqueIcon(icon);
  };
  // The window takes the new icons before the ones it had are destroyed.
  UniqueIcon big = load(SM_CXICON);
  UniqueIcon small = load(SM_CXSMICON);
  if (big) {
    SendMessageW(window_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big.Get()));
    bigIcon_ = std::move(big);
  }
  if (small) {
    SendMessageW(window_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small.Get()));
    smallIcon_ = std::move(small);
  }
}

void MainWindow::OnDpiChanged(int dpi, const RECT* suggested) {
  dpi_ = dpi;
  if (IsIconic(window_)) {
    // A minimised window has no client area to measure, and its rectangle is not the one it
    // comes back to: the restored rectangle takes the frame's size at the new DPI, and the client
    // area is fitted once the window is restored.
    WINDOWPLACEMENT placement{};
    placement.length = sizeof placement;
    if (GetWindowPlacement(window_, &placement)) {
      const RECT frame = FrameAt(dpi_);
      RECT& restored = placement.rcNormalPosition;
      restored.right = restored.left + (frame.right - frame.left);
      restored.bottom = restored.top + (frame.bottom - frame.top);
      placement.showCmd = SW_SHOWMINNOACTIVE;
      SetWindowPlacement(window_, &placement);
    }
    fitOnRestore_ = true;
  } else {
    // The window moved to a monitor of another DPI (or the DPI changed): the system suggests the
    // window's new rectangle, the size of which OnGetDpiScaledSize gave. Without a suggestion
    // the window stays where it stands and only its size follows the DPI.
    if (suggested != nullptr) {
      SetWindowPos(window_, nullptr, suggested->left, suggested->top,
                   suggested->right - suggested->left, suggested->bottom - suggested->top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
    }
    FitClientArea(window_, ClientSizeAt(dpi_));
  }
  LayOutControls();
  SetIcons();
}

bool MainWindow::OnGetDpiScaledSize(int dpi, SIZE& size) const {
  // The client area keeps its size in twips; scaling the whole window by the ratio of the DPIs
  // would round it differently.
  const RECT frame = FrameAt(dpi);
  size = SIZE{frame.right - frame.left, frame.bottom - frame.top};
  return true;
}

int MainWindow::RunEventLoop() {
  MSG message{};
  for (;;) {
    const BOOL result = retrieveMessage_(&message, nullptr, 0, 0);
    // 0: the quit message, which carries the exit code. -1: the retrieval failed (Windows
    // documents it for an invalid window or message pointer); the message is no message, and
    // the program cannot go on.
    if (result == 0) return static_cast<int>(message.wParam);
    if (result == -1) return kExitEventLoopFailed;
    // Dialog navigation: Esc presses the cancel button, Tab moves, Alt+E presses Exit.
    if (window_ != nullptr && IsDialogMessageW(window_, &message)) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

LRESULT CALLBACK MainWindow::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Messages posted as if the system had sent them never get here (IgnorePostedSystemMessages).
  // Sent ones are the system's only at their moment: creation once, before the window has its
  // object; destruction while the panel destroys the window (HandleMessage).
  auto* self = reinterpret_cast<MainWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (message == WM_NCCREATE) {
    if (self != nullptr) return TRUE;
    self = static_cast<MainWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    self->window_ = window;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  return self != nullptr ? self->HandleMessage(message, wParam, lParam)
                         : DefWindowProcW(window, message, wParam, lParam);
}

LRESULT MainWindow::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
      OnCommand(LOWORD(wParam), HIWORD(wParam));
      return 0;
    case WM_CTLCOLOREDIT:
      return OnControlColourEdit(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam));
    case WM_TIMER:
      OnTimer(wParam);
      return 0;
    // A DPI that no scale factor gives is no DPI of a monitor's: the window keeps its layout.
    // Both DPIs of WM_DPICHANGED are the same for every window on Windows.
    case WM_DPICHANGED:
      if (LOWORD(wParam) == HIWORD(wParam) && IsScaleFactorDpi(LOWORD(wParam))) {
        OnDpiChanged(LOWORD(wParam), reinterpret_cast<const RECT*>(lParam));
      }
      return 0;
    case WM_GETDPISCALEDSIZE:
      // Without a size to write, FALSE leaves the scaling to the system.
      return lParam != 0 && IsScaleFactorDpi(static_cast<int>(wParam)) &&
             OnGetDpiScaledSize(static_cast<int>(wParam), *reinterpret_cast<SIZE*>(lParam));
    case WM_SIZE:
      if (wParam == SIZE_RESTORED && fitOnRestore_) {
        fitOnRestore_ = false;
        FitClientArea(window_, ClientSizeAt(dpi_));
      }
      return defaultProcedure_(window_, message, wParam, lParam);
    case WM_ACTIVATE:
      if (OnActivate(LOWORD(wParam), HIWORD(wParam) != 0)) return 0;
      return defaultProcedure_(window_, message, wParam, lParam);
    case kAnnounceStatusMessage:
      OnAnnounceStatus();
      return 0;
    case WM_CLOSE:
      // Alt+F4, the frame's close box, the system's close command, the taskbar's.
      EndProgram();
      return 0;
    case WM_DESTROY:
      if (!destroying_) return 0;
      statusLiveRegion_.Reset();  // the mark comes off while the label is still there
      // However the window ends (Exit, Esc, Alt+F4, the system's close command), the program
      // ends with it.
      PostQuitMessage(0);
      return 0;
    case WM_NCDESTROY: {
      if (!destroying_) return 0;
      // The system frees what it holds for the window in its default handling of this message.
      SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
      HWND window = std::exchange(window_, nullptr);
      return defaultProcedure_(window, message, wParam, lParam);
    }
    default:
      return defaultProcedure_(window_, message, wParam, lParam);
  }
}

LRESULT CALLBACK MainWindow::ValueBoxProc(HWND box, UINT message, WPARAM wParam, LPARAM lParam,
                                          UINT_PTR /*subclassId*/, DWORD_PTR self) {
  return reinterpret_cast<MainWindow*>(self)->HandleValueBoxMessage(box, message, wParam, lParam);
}

LRESULT MainWindow::HandleValueBoxMessage(HWND box, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      // The handler runs before the key acts on the text, then the box handles the key as usual.
      if (form_ != nullptr) form_->txtCurrent_KeyDown(static_cast<std::int16_t>(wParam), 0);
      break;
    case WM_CHAR:
      // Enter has done its work as a key-down (the value went out). The character it makes
      // means nothing to a single-line box, which would answer it with the default beep.
      if (wParam == L'\r') return 0;
      break;
    case WM_GETDLGCODE:
      // Enter is a key like any other here: keep it from the dialog navigation.
      if (lParam != 0 && reinterpret_cast<const MSG*>(lParam)->message == WM_KEYDOWN &&
          reinterpret_cast<const MSG*>(lParam)->wParam == VK_RETURN) {
        return DLGC_WANTMESSAGE | DefSubclassProc(box, message, wParam, lParam);
      }
      break;
    case WM_NCDESTROY:
      RemoveWindowSubclass(box, &MainWindow::ValueBoxProc, kValueBoxSubclassId);
      break;
    default:
      break;
  }
  return DefSubclassProc(box, message, wParam, lParam);
}

void MainWindow::OnCommand(int controlId, int notification) {
  if (form_ == nullptr) return;
  if (controlId == kExitButtonId && notification == BN_CLICKED) {
    form_->cmdExit_Click();
  } else if (controlId == kValueBoxId && notification == EN_CHANGE) {
    OnValueBoxChanged();
  }
}

void MainWindow::OnValueBoxChanged() {
  // Some edit controls notify a change for a typed character they refused at the length limit,
  // and a text set to what the box already shows is no change either: only a text that really
  // changed counts.
  std::wstring text = WindowTextOf(valueBox_);
  if (text == lastValueText_) return;
  lastValueText_ = std::move(text);
  form_->txtCurrent_Change();
}

LRESULT MainWindow::OnControlColourEdit(HDC dc, HWND control) {
  if (control != valueBox_) {
    return defaultProcedure_(window_, WM_CTLCOLOREDIT, reinterpret_cast<WPARAM>(dc),
                             reinterpret_cast<LPARAM>(control));
  }
  // A sent value is drawn in the system's text colour for windows, which is black in the usual
  // schemes and stays readable on the window colour in a high-contrast one.
  SetTextColor(dc,
               GetSysColor(valueColour_ == TextColour::Black ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
  SetBkColor(dc, GetSysColor(COLOR_WINDOW));
  return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_WINDOW));
}

bool MainWindow::OnActivate(WORD state, bool minimized) {
  // As in a dialog: the control that had the focus when the window was left gets it back when
  // the window is activated again (the system alone would give it to the window itself).
  if (state == WA_INACTIVE) {
    HWND focus = GetFocus();
    if (focus != nullptr && IsChild(window_, focus)) focusToRestore_ = focus;
    return false;
  }
  if (minimized) return false;
  SetFocus(focusToRestore_ != nullptr && IsChild(window_, focusToRestore_) ? focusToRestore_
                                                                           : valueBox_);
  return true;
}

void MainWindow::OnTimer(UINT_PTR timerId) {
  if (timerId == kSerialPollTimerId && form_ != nullptr) form_->tmrSN_Timer();
}

std::string MainWindow::CurrentText() const { return Utf8FromWide(WindowTextOf(valueBox_)); }

void MainWindow::SetCurrentText(const std::string& text) {
  // The single-line box notifies the new text before the call returns, which raises
  // txtCurrent_Change inside this call.
  SetWindowTextW(valueBox_, WideFromUtf8(text).c_str());
  // The caret goes behind the new text, where the operator continues typing.
  const LRESULT length = GetWindowTextLengthW(valueBox_);
  SendMessageW(valueBox_, EM_SETSEL, static_cast<WPARAM>(length), length);
}

void MainWindow::SetCurrentForeground(TextColour colour) {
  if (colour == valueColour_) return;
  valueColour_ = colour;
  InvalidateRect(valueBox_, nullptr, TRUE);
}

bool MainWindow::FocusCurrent() {
  if (!IsWindowVisible(window_)) return false;
  return SetFocus(valueBox_) != nullptr || GetFocus() == valueBox_;
}

void MainWindow::SetSerialNumberCaption(const std::string& caption) {
  std::wstring wide = WideFromUtf8(caption);
  // The line shows the caption after every call, also when another program wrote over it since;
  // a text it already shows is not set again (which would only repaint it).
  if (WindowTextOf(serialNumberLabel_) != wide) SetWindowTextW(serialNumberLabel_, wide.c_str());
  // Screen readers hear of the line only when the panel's own text changed.
  if (wide == serialNumberCaption_) return;
  serialNumberCaption_ = std::move(wide);
  ScheduleStatusAnnouncement();
}

void MainWindow::ScheduleStatusAnnouncement() {
  if (statusAnnouncementPending_ || window_ == nullptr) return;
  statusAnnouncementPending_ = PostMessageW(window_, kAnnounceStatusMessage, 0, 0) != FALSE;
}

void MainWindow::OnAnnounceStatus() {
  // A handler may set the status line more than once (each poll writes the serial number, then
  // puts a pending status back): only the text it settled on counts, and only when it differs
  // from the one announced last.
  statusAnnouncementPending_ = false;
  if (serialNumberCaption_ == announcedStatus_) return;
  announcedStatus_ = serialNumberCaption_;
  // The system raised the label's name change when its text was set; the live-region event asks
  // screen readers to speak the new name although the focus is elsewhere.
  NotifyWinEvent(EVENT_OBJECT_LIVEREGIONCHANGED, serialNumberLabel_, OBJID_CLIENT, CHILDID_SELF);
}

std::string MainWindow::SerialNumberTag() const { return serialNumberTag_; }

void MainWindow::SetSerialNumberTag(const std::string& text) { serialNumberTag_ = text; }

void MainWindow::SetMilliampereCaption(const std::string& caption) {
  // As the status line: the readout shows the panel's caption after every call, also when
  // another program wrote over it since.
  const std::wstring wide = WideFromUtf8(caption);
  if (WindowTextOf(milliampereLabel_) != wide) SetWindowTextW(milliampereLabel_, wide.c_str());
}

void MainWindow::EndProgram() {
  // The window goes the way a top-level window ends: destroying it stops its timer and takes
  // its controls with it, and WM_DESTROY ends the event loop. No further handler runs: the
  // destroyed window's messages no longer reach the form.
  DestroyTheWindow();
}

}  // namespace quorbel
