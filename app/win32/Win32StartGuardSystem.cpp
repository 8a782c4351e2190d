#include "app/win32/Win32StartGuardSystem.h"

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

bool Win32StartGuardSystem::TryOwnGuard(GuardHandle guard) {
  // Abandoned: its owner ended without letting go; the mutex is this thread's now all the same.
  const DWORD result = WaitForSingleObject(static_cast<HANDLE>(guard), 0);
  return result == WAIT_OBJECT_0 || result == WAIT_ABANDONED;
}

void Win32StartGuardSystem::CloseGuard(GuardHandle guard) noexcept {
  // Fails harmlessly when this thread does not own it.
  ReleaseMutex(static_cast<HANDLE>(guard));
  CloseHandle(static_cast<HANDLE>(guard));
}

WindowRef Win32StartGuardSystem::FindPanelWindow() {
  // By the class alone: a caption is any program's to carry.
  return FindWindowW(panelWindowClass_, nullptr);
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
