// The start guard's system calls on Win32: a named mutex (kernel32) and the running panel's
// window (user32).
#pragma once

#include "app/start/StartGuard.h"

namespace quorbel {

// The guard's name. Global\ puts it in the namespace that every logon session of the machine
// shares (a name without it lives in the session's own), so that another user's or a remote
// session's panel is seen too. The number makes the name the panel's alone.
inline constexpr wchar_t kStartGuardName[] =
    L"Global\\QuorbelTestPanel-9bd7a1e2-7d94-42d2-931d-c1fcde53232d";

class Win32StartGuardSystem final : public StartGuardSystem {
 public:
  // guardName: the mutex's name; panelWindowClass: the class the panel's window registers.
  Win32StartGuardSystem(const wchar_t* guardName, const wchar_t* panelWindowClass)
      : guardName_(guardName), panelWindowClass_(panelWindowClass) {}

  GuardOpening OpenGuard(GuardHandle* guard) override;
  GuardWait WaitForGuard(GuardHandle guard, unsigned timeoutMs) override;
  void Pause(unsigned ms) override;
  void CloseGuard(GuardHandle guard) noexcept override;
  std::vector<WindowRef> FindPanelClassWindows() override;
  WindowState StateOf(WindowRef window) override;
  void Restore(WindowRef window) override;
  void BringToFront(WindowRef window) override;

 private:
  const wchar_t* guardName_;
  const wchar_t* panelWindowClass_;
};

}  // namespace quorbel
