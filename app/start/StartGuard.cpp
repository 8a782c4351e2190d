#include "app/start/StartGuard.h"

namespace quorbel {

StartGuard StartGuard::Take(StartGuardSystem& system) {
  GuardHandle opened = nullptr;
  const GuardOpening opening = system.OpenGuard(&opened);
  UniqueGuardHandle guard(opened, CloseGuardHandle{&system});
  if (opening == GuardOpening::Created) return StartGuard(std::move(guard), kExitHandedOver);
  if (opening != GuardOpening::Existing) {
    // Access denied: only the creator's account (and the system) may open the guard, so another
    // user's panel holds it, or this user's elevated one. Anything else: whether a panel runs
    // cannot be told, and the safe side for one board is not to start.
    ShowRunningPanel(system);
    return StartGuard(UniqueGuardHandle(nullptr, CloseGuardHandle{&system}),
                      opening == GuardOpening::Failed ? kExitGuardFailed : kExitHandedOver);
  }
  // Existing: a panel holds it, or its last holder is ending, or it ended while this start opened
  // it (the object lives on while any start has it open). A panel that shows its window here
  // runs; with none shown, the guard is waited for.
  for (unsigned waited = 0;; waited += kGuardWaitStepMs) {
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
    // A window that is gone right after the hand-over was an ending panel's: wait on.
    if (ShowRunningPanel(system) && FindShownPanelWindow(system) != nullptr) break;
    // Still no window: a panel of another logon session, or one still loading, which shows its
    // window itself.
    if (waited >= kGuardWaitMs) break;
  }
  guard.Reset();
  return StartGuard(std::move(guard), kExitHandedOver);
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
