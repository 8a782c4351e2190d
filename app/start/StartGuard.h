// One panel at a time on the machine: one board and one registry value leave no sound use for two,
// and two panels would each write their own value to the board on every poll.
//
// A start takes the start guard, a machine-wide named object, before anything else happens: before
// the window exists and before anything reads the registry or opens the board. A start that finds
// the guard held by a panel that shows its window in this logon session hands over to it (the
// window is brought to the front) and ends without a window of its own and without touching the
// board. A guard held with no panel window shown is one whose panel is ending (its window is gone,
// the program not yet) or still loading, or one of another session: the start waits a few seconds
// for it and runs the panel once it is free, hands over to a window shown meanwhile, or ends.
#pragma once

#include <utility>
#include <vector>

#include "common/UniqueHandle.h"

namespace quorbel {

// The guard object's handle and a top-level window, as the platform's HANDLE and HWND: opaque.
using GuardHandle = void*;
using WindowRef = void*;

// What opening the guard found.
enum class GuardOpening {
  Created,       // it did not exist: this start created it and owns it
  Existing,      // it exists (a panel of any logon session holds it, or its last holder is ending)
  AccessDenied,  // it exists and its security keeps this user out: another user's panel holds it
  Failed,        // anything else, such as another kind of object under the guard's name
};

// What waiting for an existing guard came to.
enum class GuardWait {
  Owned,   // it was free, or its owner ended without letting go: this start owns it now
  Held,    // a panel still owns it
  Failed,  // the wait itself failed: whether a panel runs cannot be told
};

// Hidden: a panel that is still loading (its window is created hidden and shown after the load),
// a window that is gone, or another program's window of the panel's class.
enum class WindowState { Hidden, Minimized, Shown };

// The system calls the guard is built on.
class StartGuardSystem {
 public:
  virtual ~StartGuardSystem() = default;

  // Creates the guard, owned by the calling thread, or opens the existing one; *guard receives a
  // handle whenever the result is Created or Existing, and stays empty otherwise.
  virtual GuardOpening OpenGuard(GuardHandle* guard) = 0;
  // Waits up to timeoutMs (0: not at all) for an existing guard to be free, and takes it then.
  virtual GuardWait WaitForGuard(GuardHandle guard, unsigned timeoutMs) = 0;
  // Waits before this start tries to open a guard again that it was refused.
  virtual void Pause(unsigned ms) = 0;
  // Gives up ownership, if this thread owns it, and closes the handle.
  virtual void CloseGuard(GuardHandle guard) noexcept = 0;

  // Every top-level window of the panel's window class on this logon session's desktop, the
  // topmost first: the running panel's, if it has one here, and any other program's of that class.
  virtual std::vector<WindowRef> FindPanelClassWindows() = 0;
  virtual WindowState StateOf(WindowRef window) = 0;
  virtual void Restore(WindowRef window) = 0;
  virtual void BringToFront(WindowRef window) = 0;
};

struct CloseGuardHandle {
  void operator()(GuardHandle guard) const noexcept { System->CloseGuard(guard); }
  StartGuardSystem* System = nullptr;
};
using UniqueGuardHandle = UniqueHandle<GuardHandle, CloseGuardHandle>;

// Exit codes of a start that does not run the panel.
inline constexpr int kExitHandedOver = 0;   // a panel runs here and was brought forward
inline constexpr int kExitGuardFailed = 1;  // whether one runs is unknown: the start gives up
// The guard stayed held for the whole wait with no panel window shown here: a panel of another
// logon session, or one that never showed its window. The start gives up.
inline constexpr int kExitGaveUpWaiting = 2;

// How long a start waits for a guard held with no panel window shown: far longer than a panel
// takes to end or to show its window, short enough for a start beside another session's panel.
inline constexpr unsigned kGuardWaitMs = 5000;
// How often it looks for a shown panel window meanwhile.
inline constexpr unsigned kGuardWaitStepMs = 100;

class StartGuard {
 public:
  // Takes the guard, waiting for it while its panel ends, or, when a panel holds it, brings that
  // panel forward.
  static StartGuard Take(StartGuardSystem& system);

  // True when this start holds the guard and runs the panel; it holds it until this object goes,
  // which is when the program ends.
  bool Held() const { return static_cast<bool>(guard_); }
  // The program's exit code when this start does not run the panel.
  int ExitCode() const { return exitCode_; }

 private:
  StartGuard(UniqueGuardHandle guard, int exitCode)
      : guard_(std::move(guard)), exitCode_(exitCode) {}
  // A start that does not run the panel: it holds no guard.
  explicit StartGuard(int exitCode) : exitCode_(exitCode) {}

  UniqueGuardHandle guard_;
  int exitCode_;
};

// The shown (visible, perhaps minimised) window of the panel's class, or null: a hidden one is a
// panel's that is loading or another program's.
WindowRef FindShownPanelWindow(StartGuardSystem& system);

// Brings the panel's window, when this session shows one, to the front, restored if minimised;
// true when there was one.
bool ShowRunningPanel(StartGuardSystem& system);

}  // namespace quorbel
