// A failed stack check in a program linked as the panel is (app/FailFast.cpp): the program ends at
// once with STATUS_STACK_BUFFER_OVERRUN, the fail-fast's status, and none of its exception
// handlers runs. The test starts itself again with "overrun" to overwrite a guarded stack frame
// there, with a vectored handler and an unhandled-exception filter in place that would each end
// that process with a status of their own.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace quorbel {
namespace {

constexpr DWORD kVectoredHandlerRan = 0xE1;
constexpr DWORD kFilterRan = 0xE2;
constexpr DWORD kOverrunMissed = 0xE3;

LONG CALLBACK Vectored(EXCEPTION_POINTERS*) { ExitProcess(kVectoredHandlerRan); }
LONG WINAPI Filter(EXCEPTION_POINTERS*) { ExitProcess(kFilterRan); }

// Writes count bytes into a 16-byte local array. The compiler cannot see where the pointer goes,
// so the write is a plain memset (no checked call) and the stack protector guards the frame.
__attribute__((noinline)) void Overrun(std::size_t count) {
  char buffer[16];
  char* where = buffer;
  __asm__ __volatile__("" : "+r"(where));
  std::memset(where, 'x', count);
  __asm__ __volatile__("" : : "r"(where) : "memory");
}

// Asks a checked C library call to write past a 16-byte buffer.
__attribute__((noinline)) void CheckedOverrun(std::size_t count) {
  char buffer[16];
  __asm__ __volatile__("" : "+r"(count));  // a size only known at run time
  __builtin___memset_chk(buffer, 'x', count, sizeof buffer);
  __asm__ __volatile__("" : : "r"(buffer) : "memory");
}

DWORD RunSelf(const wchar_t* mode) {
  wchar_t path[MAX_PATH] = {};
  if (GetModuleFileNameW(nullptr, path, MAX_PATH) == 0) return 0;
  std::wstring command = L"\"" + std::wstring(path) + L"\" " + mode;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(path, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process)) {
    return 0;
  }
  WaitForSingleObject(process.hProcess, 30000);
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return code;
}

TEST(FailFast, AFailedCheckEndsTheProgramAtOnceWithoutItsHandlers) {
  for (const wchar_t* mode : {L"overrun", L"checked-overrun"}) {
    SCOPED_TRACE(testing::Message() << (mode[0] == L'o' ? "stack guard" : "checked memset"));
    EXPECT_EQ(RunSelf(mode), static_cast<DWORD>(STATUS_STACK_BUFFER_OVERRUN))
        << std::hex << "0xE1: the vectored handler ran, 0xE2: the filter ran, 0xE3: no check";
  }
}

}  // namespace
}  // namespace quorbel

int main(int argc, char** argv) {
  if (argc == 2 &&
      (std::strcmp(argv[1], "overrun") == 0 || std::strcmp(argv[1], "checked-overrun") == 0)) {
    AddVectoredExceptionHandler(1, &quorbel::Vectored);
    SetUnhandledExceptionFilter(&quorbel::Filter);
    const std::size_t count = 64;
    if (argv[1][0] == 'o') {
      quorbel::Overrun(count);
    } else {
      quorbel::CheckedOverrun(count);
    }
    return static_cast<int>(quorbel::kOverrunMissed);
  }
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
