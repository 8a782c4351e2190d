// The panel's window on Win32: a plain top-level window with the value box, the two labels and
// the Exit button, dispatching each message to one handler of MainForm.
#pragma once

#include <windows.h>

#include <string>

#include "panel/FormView.h"
#include "panel/MainForm.h"
#include "panel/win32/Dpi.h"
#include "panel/win32/LiveRegion.h"
#include "panel/win32/Owners.h"

namespace quorbel {

// What the window takes from the system beyond its windows: the system's own unless a test
// stands in for it.
struct WindowServices {
  DpiFunctions Dpi;
  AccPropServicesSource AccPropServices = &CreateSystemAccPropServices;
  // What the window leaves to the system's default handling.
  WNDPROC DefaultProcedure = &DefWindowProcW;
  // How the event loop takes the thread's next message (GetMessageW's signature).
  BOOL(WINAPI* RetrieveMessage)(MSG*, HWND, UINT, UINT) = &GetMessageW;
};

// Messages that only the system sends, from inside calls on the window's own thread: a window's
// creation and destruction, its activation and size, the DPI messages, and what the controls and
// the dialog navigation ask of the window. Arriving posted, they are another program's.
bool IsSentOnlyBySystem(UINT message);
// A DPI that one of Windows' display scale factors (100 % to 500 %) gives.
bool IsScaleFactorDpi(int dpi);

class MainWindow final : public FormView {
 public:
  // The class the window registers: how another start of the program finds it.
  static constexpr wchar_t kClassName[] = L"QuorbelPanelWindow";

  explicit MainWindow(HINSTANCE instance, WindowServices services = WindowServices());
  ~MainWindow() override;  // destroys the window when it still exists
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  // Creates the window and its controls hidden, runs Form_Load, then shows the window and starts
  // the serial poll (every pollIntervalMs; 0 leaves it stopped, for measurements only). False
  // when the window could not be created.
  bool Open(MainForm& form, int showCommand, unsigned pollIntervalMs = kSerialPollIntervalMs);
  // Runs the event loop until the program ends; returns the exit code: the quit message's, or
  // kExitEventLoopFailed when the thread's messages could not be retrieved.
  int RunEventLoop();
  static constexpr int kExitEventLoopFailed = 1;
  // The top-level window, null before Open and after it is gone.
  HWND Handle() const { return window_; }

  // FormView
  std::string CurrentText() const override;
  void SetCurrentText(const std::string& text) override;
  void SetCurrentForeground(TextColour colour) override;
  bool FocusCurrent() override;
  void SetSerialNumberCaption(const std::string& caption) override;
  std::string SerialNumberTag() const override;
  void SetSerialNumberTag(const std::string& text) override;
  void SetMilliampereCaption(const std::string& caption) override;
  void EndProgram() override;

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  static LRESULT CALLBACK ValueBoxProc(HWND box, UINT message, WPARAM wParam, LPARAM lParam,
                                       UINT_PTR subclassId, DWORD_PTR self);
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT HandleValueBoxMessage(HWND box, UINT message, WPARAM wParam, LPARAM lParam);

  bool CreateControls();
  // Every way the window ends goes through here: WM_DESTROY and WM_NCDESTROY count only then.
  void DestroyTheWindow();
  // The window's place and size from the twip table at the DPI where it lands.
  void PlaceWindow();
  // Its place and size at the given DPI.
  void PlaceWindowAt(int dpi);
  // The controls' rectangles and the font at the window's DPI.
  void LayOutControls();
  // The window's rectangle around its client area at dpi, relative to the client area's corner.
  RECT FrameAt(int dpi) const;
  // suggested: the rectangle the system suggests at the new DPI, or null.
  void OnDpiChanged(int dpi, const RECT* suggested);
  // The large and the small icon at the window's DPI, replacing the ones it had.
  void SetIcons();
  bool OnGetDpiScaledSize(int dpi, SIZE& size) const;
  void OnCommand(int controlId, int notification);
  // The box notified a change: txtCurrent_Change runs when its text really changed.
  void OnValueBoxChanged();
  LRESULT OnControlColourEdit(HDC dc, HWND control);
  // True when the focus was placed and the system must not place it.
  bool OnActivate(WORD state, bool minimized);
  void OnTimer(UINT_PTR timerId);
  // Screen readers hear of a new status line once the handler that set it is done: the handler
  // may set it more than once.
  void ScheduleStatusAnnouncement();
  void OnAnnounceStatus();

  HINSTANCE instance_;
  AccPropServicesSource accPropServices_;
  WNDPROC defaultProcedure_;
  BOOL(WINAPI* retrieveMessage_)(MSG*, HWND, UINT, UINT);
  // comctl32's, looked up at run time (its import library lacks it); null where there is none.
  HRESULT(WINAPI* loadIconWithScaleDown_)(HINSTANCE, PCWSTR, int, int, HICON*);
  UniqueHook postedSystemMessages_;    // makes them WM_NULL as the thread takes them
  ComApartment comApartment_;          // outlives what the window holds of COM
  PoliteLiveRegion statusLiveRegion_;  // lblSerNum
  HWND window_ = nullptr;
  HWND serialNumberLabel_ = nullptr;  // lblSerNum
  HWND valueBoxName_ = nullptr;       // undrawn: names the value box for screen readers
  HWND valueBox_ = nullptr;           // txtCurrent
  HWND milliampereLabel_ = nullptr;   // lblMv
  HWND exitButton_ = nullptr;         // cmdExit
  HWND tooltip_ = nullptr;
  HWND focusToRestore_ = nullptr;  // the control that had the focus when the window was left
  DpiFunctions dpiFunctions_;
  int dpi_ = USER_DEFAULT_SCREEN_DPI;  // the DPI the window is laid out at
  UniqueFont font_;                    // the controls' font at dpi_
  UniqueFont tooltipFont_;             // the tooltip's
  UniqueIcon bigIcon_;                 // at dpi_, for the taskbar and Alt+Tab
  UniqueIcon smallIcon_;               // at dpi_, for the caption
  bool fitOnRestore_ = false;          // the DPI changed while the window was minimised
  bool destroying_ = false;            // DestroyTheWindow is under way
  MainForm* form_ = nullptr;  // set once the controls exist, so creating them raises no event
  TextColour valueColour_ = TextColour::Black;
  std::wstring lastValueText_;  // the value box's text when txtCurrent_Change last ran
  std::string serialNumberTag_;
  std::wstring serialNumberCaption_;  // the status line as the panel last set it
  std::wstring announcedStatus_;      // the status line as screen readers last heard of it
  bool statusAnnouncementPending_ = false;
};

}  // namespace quorbel
