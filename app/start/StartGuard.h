// One panel at a time on the machine: one board and one registry value leave no sound use for two,
// and two panels would each write their own value to the board on every poll.
//
// A start takes the start guard, a machine-wide named object, before anything else happens: before
// the window exists and before anything reads the registry or opens the board. A start that finds
// the guard held hands over to the panel that holds it (its window is brought to the front when it
// is in this logon session) and ends without a window of its own and without touching the board.
#pragma once

#include <utility>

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

// Hidden: a panel that is still loading (its window is created hidden and shown after the load).
enum class WindowState { Hidden, Minimized, Shown };

// The system calls the guard is built on.
class StartGuardSystem {
 public:
  virtual ~StartGuardSystem() = default;

  // Creates the guard, owned by the calling thread, or opens the existing one; *guard receives a
  // handle whenever the result is Created or Existing, and stays empty otherwise.
  virtual GuardOpening OpenGuard(GuardHandle* guard) = 0;
  // Takes an existing guard when no one owns it any more (its panel ended while this start
  // opened it); false while a panel owns it.
  virtual bool TryOwnGuard(GuardHandle guard) = 0;
  // Gives up ownership, if this thread owns it, and closes the handle.
  virtual void CloseGuard(GuardHandle guard) noexcept = 0;

  // The running panel's window in this logon session's desktop, found by its window class; null
  // when there is none (the panel runs in another session, or has no window yet).
  virtual WindowRef FindPanelWindow() = 0;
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
inline constexpr int kExitHandedOver = 0;   // a panel runs: nothing is wrong
inline constexpr int kExitGuardFailed = 1;  // whether one runs is unknown: the start gives up

class StartGuard {
 public:
  // Takes the guard, or, when a panel holds it, brings that panel forward.
  static StartGuard Take(StartGuardSystem& system);

  // True when this start holds the guard and runs the panel; it holds it until this object goes,
  // which is when the program ends.
  bool Held() const { return static_cast<bool>(guard_); }
  // The program's exit code when this start does not run the panel.
  int ExitCode() const { return exitCode_; }

 private:
  StartGuard(UniqueGuardHandle guard, int exitCode)
      : guard_(std::move(guard)), exitCode_(exitCode) {}

  UniqueGuardHandle guard_;
  int exitCode_;
};

// Brings the panel's window, when this session shows one, to the front, restored if minimised.
// A window that is still hidden belongs to a panel that is starting: it shows itself.
void ShowRunningPanel(StartGuardSystem& system);

}  // namespace quorbel
