#include "app/start/win32/Win32StartGuardSystem.h"

#include <windows.h>

namespace quorbel {

static_assert(sizeof(GuardHandle) == sizeof(HANDLE));
static_assert(sizeof(WindowRef) == sizeof(HWND));

GuardOpening Win32StartGuardSystem::OpenGuard(GuardHandle* guard) {
  // The default security descriptor comes from this user's token: only this account (and the
  // system, and administrators for an elevated panel) may open the mutex; another user's start
  // gets ERROR_ACCESS_DENIED, which counts as a panel running.
  SetLastError(ERROR_SUCCESS);
  HANDLE mutex = CreateMutexW(nullptr, TRUE, guardName_);
  const DWORD error = GetLastError();
  *guard = mutex;
  if (mutex != nullptr) {
    // Ownership comes with the creation only: an existing mutex is opened, not owned.
    return error == ERROR_ALREADY_EXISTS ? GuardOpening::Existing : GuardOpening::Created;
  }
  return error == ERROR_ACCESS_DENIED ? GuardOpening::AccessDenied : GuardOpening::Failed;
}

GuardWait Win32StartGuardSystem::WaitForGuard(GuardHandle guard, unsigned timeoutMs) {
  switch (WaitForSingleObject(static_cast<HANDLE>(guard), timeoutMs)) {
    case WAIT_OBJECT_0:
    // Abandoned: its owner ended without letting go; the mutex is this thread's now all the same.
    case WAIT_ABANDONED:
      return GuardWait::Owned;
    case WAIT_TIMEOUT:
      return GuardWait::Held;
    default:  // WAIT_FAILED
      return GuardWait::Failed;
  }
}

void Win32StartGuardSystem::Pause(unsigned ms) { Sleep(ms); }

void Win32StartGuardSystem::CloseGuard(GuardHandle guard) noexcept {
  // Fails harmlessly when this thread does not own it.
  ReleaseMutex(static_cast<HANDLE>(guard));
  CloseHandle(static_cast<HANDLE>(guard));
}

std::vector<WindowRef> Win32StartGuardSystem::FindPanelClassWindows() {
  // By the class alone: a caption is any program's to carry. Each call finds the next top-level
  // window of the class in the z-order, the topmost first; a class is any program's to register
  // too, so the caller looks at each. Bounded, should windows come and go under the search.
  constexpr std::size_t kMostWindows = 64;
  std::vector<WindowRef> windows;
  HWND window = nullptr;
  while (windows.size() < kMostWindows &&
         (window = FindWindowExW(nullptr, window, panelWindowClass_, nullptr)) != nullptr) {
    windows.push_back(window);
  }
  return windows;
}

WindowState Win32StartGuardSystem::StateOf(WindowRef window) {
  HWND panel = static_cast<HWND>(window);
  if (!IsWindowVisible(panel)) return WindowState::Hidden;
  return IsIconic(panel) ? WindowState::Minimized : WindowState::Shown;
}

void Win32StartGuardSystem::Restore(WindowRef window) {
  // Posted to the panel's thread: a panel that hangs does not hang this start.
  ShowWindowAsync(static_cast<HWND>(window), SW_RESTORE);
}

void Win32StartGuardSystem::BringToFront(WindowRef window) {
  // Windows lets a process that the foreground process started (Explorer, for a double-click)
  // set the foreground window; otherwise it flashes the window's taskbar button instead.
  SetForegroundWindow(static_cast<HWND>(window));
}

}  // namespace quorbel
