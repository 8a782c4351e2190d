#include "app/start/StartGuard.h"

namespace quorbel {

StartGuard StartGuard::Take(StartGuardSystem& system) {
  GuardHandle opened = nullptr;
  const GuardOpening opening = system.OpenGuard(&opened);
  UniqueGuardHandle guard(opened, CloseGuardHandle{&system});
  // An existing guard that no one owns is one whose panel ended while this start opened it (the
  // object lives on while any start has it open): this start runs in that panel's place.
  if (opening == GuardOpening::Created ||
      (opening == GuardOpening::Existing && system.TryOwnGuard(guard.Get()))) {
    return StartGuard(std::move(guard), kExitHandedOver);
  }
  // Existing and owned: a panel runs, in this logon session or another one. Access denied: only
  // the creator's account (and the system) may open the guard, so another user's panel holds it.
  // Anything else: whether a panel runs cannot be told, and the safe side for one board is not to
  // start.
  guard.Reset();
  ShowRunningPanel(system);
  return StartGuard(std::move(guard),
                    opening == GuardOpening::Failed ? kExitGuardFailed : kExitHandedOver);
}

void ShowRunningPanel(StartGuardSystem& system) {
  const WindowRef window = system.FindPanelWindow();
  if (window == nullptr) return;
  switch (system.StateOf(window)) {
    case WindowState::Hidden:
      return;
    case WindowState::Minimized:
      system.Restore(window);
      break;
    case WindowState::Shown:
      break;
  }
  system.BringToFront(window);
}

}  // namespace quorbel
