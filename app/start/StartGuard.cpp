#include "app/start/StartGuard.h"

namespace quorbel {

StartGuard StartGuard::Take(StartGuardSystem& system) {
  UniqueGuardHandle guard(CloseGuardHandle{&system});
  for (unsigned waited = 0;; waited += kGuardWaitStepMs) {
    if (!guard) {
      // Refused (access denied) before: the guard can only be opened again, once its holder has
      // ended and the object is gone.
      if (waited > 0) system.Pause(kGuardWaitStepMs);
      GuardHandle opened = nullptr;
      const GuardOpening opening = system.OpenGuard(&opened);
      guard.Reset(opened);
      if (opening == GuardOpening::Created) return StartGuard(std::move(guard), kExitHandedOver);
      // Another kind of object under the guard's name: whether a panel runs cannot be told, and
      // the safe side for one board is not to start.
      if (opening == GuardOpening::Failed) {
        ShowRunningPanel(system);
        return StartGuard(std::move(guard), kExitGuardFailed);
      }
      // Existing: a panel holds it, or its last holder is ending, or it ended while this start
      // opened it (the object lives on while any start has it open). Access denied: only the
      // creator's account (and the system) may open it, so another user's panel holds it, or
      // this user's elevated one.
    }
    if (guard) {
      switch (system.WaitForGuard(guard.Get(), waited == 0 ? 0 : kGuardWaitStepMs)) {
        case GuardWait::Owned:
          return StartGuard(std::move(guard), kExitHandedOver);
        case GuardWait::Failed:
          guard.Reset();
          ShowRunningPanel(system);
          return StartGuard(std::move(guard), kExitGuardFailed);
        case GuardWait::Held:
          break;
      }
    }
    // A panel that shows its window here runs. A window that is gone right after the hand-over
    // was an ending panel's: wait on.
    if (ShowRunningPanel(system) && FindShownPanelWindow(system) != nullptr) {
      guard.Reset();
      return StartGuard(std::move(guard), kExitHandedOver);
    }
    // Still no window: a panel of another logon session, or one still loading, which shows its
    // window itself.
    if (waited >= kGuardWaitMs) {
      guard.Reset();
      return StartGuard(std::move(guard), kExitGaveUpWaiting);
    }
  }
}

WindowRef FindShownPanelWindow(StartGuardSystem& system) {
  for (WindowRef window : system.FindPanelClassWindows()) {
    if (system.StateOf(window) != WindowState::Hidden) return window;
  }
  return nullptr;
}

bool ShowRunningPanel(StartGuardSystem& system) {
  const WindowRef window = FindShownPanelWindow(system);
  if (window == nullptr) return false;
  if (system.StateOf(window) == WindowState::Minimized) system.Restore(window);
  system.BringToFront(window);
  return true;
}

}  // namespace quorbel
