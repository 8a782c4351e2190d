// Holds the panel's start guard name the way something other than a panel of this user can, for
// tests of a start that finds the guard taken:
//
//   holdguard other-user [ms]     a mutex under the name that only lets others wait on it, as
//                                 another user's panel looks to this one (the default security
//                                 of a mutex keeps every other account out)
//   holdguard other-kind [ms]     an event under the name, as another program could create
//
// Prints "held" once the name is taken, then keeps it for ms (default 60000) or until ended.
// Exit codes: 0 done, 1 the name could not be taken, 2 bad arguments.
#include <windows.h>

#include <sddl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/win32/Win32StartGuardSystem.h"

namespace {

HANDLE HoldAsAnotherUser() {
  // Everyone may wait on it (SYNCHRONIZE), no one may open it for all access as CreateMutexW
  // asks: the same refusal another account's mutex gives.
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(
          L"D:P(A;;0x00100000;;;WD)", SDDL_REVISION_1, &descriptor, nullptr)) {
    return nullptr;
  }
  SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
  HANDLE mutex = CreateMutexW(&attributes, TRUE, quorbel::kStartGuardName);
  LocalFree(descriptor);
  return mutex;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: holdguard other-user|other-kind [ms]\n");
    return 2;
  }
  const DWORD holdMs = argc == 3 ? std::strtoul(argv[2], nullptr, 10) : 60000;
  HANDLE held = nullptr;
  if (std::strcmp(argv[1], "other-user") == 0) {
    held = HoldAsAnotherUser();
  } else if (std::strcmp(argv[1], "other-kind") == 0) {
    held = CreateEventW(nullptr, TRUE, FALSE, quorbel::kStartGuardName);
  } else {
    std::fprintf(stderr, "usage: holdguard other-user|other-kind [ms]\n");
    return 2;
  }
  if (held == nullptr || GetLastError() == ERROR_ALREADY_EXISTS) {
    std::fprintf(stderr, "holdguard: the name is taken already (error %lu)\n", GetLastError());
    return 1;
  }
  std::printf("held\n");
  std::fflush(stdout);
  Sleep(holdMs);
  CloseHandle(held);
  return 0;
}
